#pragma once
// The worker loop's memory between passes, and how the outcome of each step of
// a pass changes it: whether the next pass waits idle, whether the service lets
// this computer claim work, and how long the next back-off lasts. One pure
// function, so the whole table is tested without a service or a clock.

#include <chrono>

#include "worker/worker_timing.h"

namespace ombrix::worker {

struct LoopState {
  bool idle = false;     // the next pass first waits up to the idle wait, unless woken
  bool allowed = true;   // the last report's answer lets this computer claim work
  std::chrono::milliseconds backoff{0};  // how long the next failed call waits
};

enum class LoopEvent {
  nothing_to_claim,  // no engine is ready, or the service does not allow work now
  report_allowed,    // the report went through and its answer allows claiming
  report_forbidden,  // the report went through and its answer says "allowed": false
  report_failed,     // the report did not reach the service or the service failed
  claim_failed,      // the claim did not reach the service or the service failed
  token_refused,     // the service refused the device token; the pairing is forgotten
  claim_refused,     // the claim's answer carried a refusal
  no_job,            // the claim came back without a job, or with one that cannot be read
  job_answered,      // a job ran and its answer went out
  call_abandoned,    // a report or claim was dropped for retry_now (a resume, the network)
  retry_now,         // the computer resumed or the network changed: try at once, from the start
};

struct LoopStep {
  LoopState state;
  std::chrono::milliseconds back_off{0};  // wait this long before the next pass
};

// Not idle, allowed, the back-off at its first step.
[[nodiscard]] LoopState initial_loop_state(const WorkerTiming& timing);

// The back-off after `current`: twice as long, up to `timing.backoff_max`.
[[nodiscard]] std::chrono::milliseconds next_backoff(std::chrono::milliseconds current,
                                                     const WorkerTiming& timing);

// The state after `event`, and the back-off it calls for. A failed call waits
// the current back-off and makes the next one next_backoff(); any answer from
// the service starts the back-off over.
[[nodiscard]] LoopStep advance(LoopState state, LoopEvent event, const WorkerTiming& timing);

// The wait taken for a scheduled back-off `scheduled`: uniformly in
// [scheduled/2, scheduled] as `unit` goes over [0, 1). Workers that failed
// together (the service went down for all of them) spread out instead of
// retrying in lock-step and knocking it over again as it comes back.
[[nodiscard]] std::chrono::milliseconds jittered(std::chrono::milliseconds scheduled, double unit);

// Whether the engines are scanned (and reported) in this pass: woken, never
// scanned, or at least `timing.rescan_after` since the last scan.
[[nodiscard]] bool scan_due(bool woken, bool scanned_before, std::chrono::steady_clock::duration since_scan,
                            const WorkerTiming& timing);

}  // namespace ombrix::worker
