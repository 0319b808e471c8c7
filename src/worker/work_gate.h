#pragma once
// Whether the worker may start a claim, and what work it has under way. Two
// things close the gate: the person's pause, and the agent host's own hold
// (a window that closes waits for the worker to be idle before the program
// turns into its background self). Either way a claim already under way is let
// finish, and a job it brings runs to its end and is answered: only the next
// claim does not start. What is under way is read by the host for the status
// (`--status`, the status icon) and for knowing when the worker is idle.
// Thread contract: every method may be called from any thread; one mutex
// guards the state, and the observer runs without it, on the thread that made
// the change.

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

namespace ombrix::worker {

class WorkGate {
 public:
  struct Activity {
    bool busy = false;  // a claim is under way, or the job it brought (until answered)
    std::optional<std::string> engine;  // the running job's engine id
    std::chrono::system_clock::time_point job_started;  // when that job started
    friend bool operator==(const Activity&, const Activity&) = default;
  };

  void set_paused(bool paused);
  [[nodiscard]] bool paused() const;
  void set_held(bool held);

  // Called when the activity changes (set once, before the worker starts).
  void set_observer(std::function<void()> observer);
  [[nodiscard]] Activity activity() const;

  // The worker: whether a claim may start now. If so the worker is busy until
  // end_work(); decided under the lock, so that no claim starts after
  // set_paused(true) or set_held(true) has returned.
  [[nodiscard]] bool try_begin_claim();
  // The claim brought a job for `engine`, which runs now.
  void begin_job(std::string engine);
  // The claim, and the job it brought with its answer, are over.
  void end_work();

 private:
  void changed();

  mutable std::mutex mu_;
  // guarded by mu_:
  bool paused_ = false;
  bool held_ = false;
  Activity activity_;
  std::function<void()> observer_;  // set before the worker starts, then only read
};

}  // namespace ombrix::worker
