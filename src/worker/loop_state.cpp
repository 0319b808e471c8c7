#include "worker/loop_state.h"

#include <algorithm>

namespace ombrix::worker {

LoopState initial_loop_state(const WorkerTiming& timing) { return LoopState{false, true, timing.backoff_first}; }

LoopStep advance(LoopState state, LoopEvent event, const WorkerTiming& timing) {
  std::chrono::milliseconds back_off{0};
  auto failed = [&] {
    back_off = state.backoff;
    state.backoff = std::min(state.backoff * 2, timing.backoff_max);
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
    case LoopEvent::job_answered:
      state.allowed = true;
      state.idle = false;
      state.backoff = timing.backoff_first;
      break;
  }
  return {state, back_off};
}

bool scan_due(bool woken, bool scanned_before, std::chrono::steady_clock::duration since_scan,
              const WorkerTiming& timing) {
  return woken || !scanned_before || since_scan >= timing.rescan_after;
}

}  // namespace ombrix::worker
