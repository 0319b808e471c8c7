/*
 * Each change of activity is stored under the mutex and announced by changed() once the lock is
 * released. Pausing and holding only set flags that the next try_begin_claim() reads, and they
 * call no observer.
 */
#include "worker/work_gate.h"

namespace ombrix::worker {

void WorkGate::set_paused(bool paused) {
  std::lock_guard lock(mu_);
  paused_ = paused;
}

bool WorkGate::paused() const {
  std::lock_guard lock(mu_);
  return paused_;
}

void WorkGate::set_held(bool held) {
  std::lock_guard lock(mu_);
  held_ = held;
}

void WorkGate::set_observer(std::function<void()> observer) {
  std::lock_guard lock(mu_);
  observer_ = std::move(observer);
}

WorkGate::Activity WorkGate::activity() const {
  std::lock_guard lock(mu_);
  return activity_;
}

bool WorkGate::try_begin_claim() {
  {
    std::lock_guard lock(mu_);
    // A refusal leaves the activity as it was and tells nobody, so the caller owes no end_work()
    // for it.
    if (paused_ || held_) return false;
    activity_ = Activity{.busy = true, .engine = std::nullopt, .job_started = {}};
  }
  changed();
  return true;
}

void WorkGate::begin_job(std::string engine) {
  {
    std::lock_guard lock(mu_);
    activity_ = Activity{.busy = true, .engine = std::move(engine), .job_started = std::chrono::system_clock::now()};
  }
  changed();
}

void WorkGate::end_work() {
  {
    std::lock_guard lock(mu_);
    activity_ = Activity{};
  }
  changed();
}

void WorkGate::changed() {
  std::function<void()> observer;
  {
    std::lock_guard lock(mu_);
    // Copied out because mu_ is not recursive: an observer that calls activity() would deadlock if
    // it ran under the lock.
    observer = observer_;
  }
  if (observer) observer();
}

}  // namespace ombrix::worker
