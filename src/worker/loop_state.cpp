#include "worker/loop_state.h"

#include <algorithm>
#include <cstdint>

namespace ombrix::worker {

LoopState initial_loop_state(const WorkerTiming& timing) { return LoopState{false, true, timing.backoff_first}; }

std::chrono::milliseconds next_backoff(std::chrono::milliseconds current, const WorkerTiming& timing) {
  // With a maximum of 5 s, waits go 1, 2, 4, 5 s; zero would stay zero.
  return std::min(current * 2, timing.backoff_max);
}

LoopStep advance(LoopState state, LoopEvent event, const WorkerTiming& timing) {
  std::chrono::milliseconds back_off{0};
  auto failed = [&] {
    back_off = state.backoff;
    state.backoff = next_backoff(state.backoff, timing);
  };
  switch (event) {
    case LoopEvent::nothing_to_claim:
      state.idle = true;
      break;
    case LoopEvent::report_allowed:
      state.allowed = true;
      break;
    case LoopEvent::report_forbidden:
      state.allowed = false;
      break;
    case LoopEvent::report_failed:
      failed();
      break;
    case LoopEvent::claim_failed:
      failed();
      state.allowed = true;
      state.idle = false;
      break;
    case LoopEvent::token_refused:
      // The next pass waits for a new pairing, which is looked at afresh.
      state.allowed = true;
      state.idle = false;
      break;
    case LoopEvent::claim_refused:
      state.allowed = false;
      state.idle = true;
      state.backoff = timing.backoff_first;
      break;
    case LoopEvent::no_job:
      state.idle = false;
      state.backoff = timing.backoff_first;
      break;
    case LoopEvent::call_abandoned:
      // Not the service's failure: no back-off; retry_now starts it over.
      state.idle = false;
      break;
    case LoopEvent::retry_now:
      state.idle = false;
      state.backoff = timing.backoff_first;
      break;
    case LoopEvent::job_answered:
      state.allowed = true;
      state.idle = false;
      state.backoff = timing.backoff_first;
      break;
  }
  return {state, back_off};
}

std::chrono::milliseconds jittered(std::chrono::milliseconds scheduled, double unit) {
  const double half = static_cast<double>(scheduled.count()) / 2;
  // For 1000 ms, units 0, 0.5 and 1 give 500, 750 and 1000 ms.
  const auto wait = std::chrono::milliseconds(static_cast<std::int64_t>(half + std::clamp(unit, 0.0, 1.0) * half));
  return std::clamp(wait, scheduled / 2, scheduled);
}

bool scan_due(bool woken, bool scanned_before, std::chrono::steady_clock::duration since_scan,
              const WorkerTiming& timing) {
  return woken || !scanned_before || since_scan >= timing.rescan_after;
}

}  // namespace ombrix::worker
