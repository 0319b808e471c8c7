#pragma once
// The worker loop's waits. The program uses the defaults; tests shorten them so
// that the same behaviour runs in milliseconds.

#include <chrono>

namespace ombrix::worker {

struct WorkerTiming {
  // An idle worker (no ready engine, not allowed, refused) looks again this often.
  std::chrono::milliseconds idle_wait{60'000};
  // Engines are probed again after this long, so a tool installed or signed in
  // meanwhile is noticed without a restart.
  std::chrono::milliseconds rescan_after{600'000};
  // The first back-off after a failed report or claim; it doubles each time.
  std::chrono::milliseconds backoff_first{2'000};
  // The back-off never exceeds this, so a service that comes back is found
  // within a minute.
  std::chrono::milliseconds backoff_max{60'000};
};

// The back-off after `current`: twice as long, at most `timing.backoff_max`.
[[nodiscard]] constexpr std::chrono::milliseconds next_backoff(std::chrono::milliseconds current,
                                                               const WorkerTiming& timing) {
  return current * 2 < timing.backoff_max ? current * 2 : timing.backoff_max;
}

// Whether a scan is due: woken, never scanned, or at least `rescan_after` passed.
[[nodiscard]] constexpr bool scan_due(bool woken, bool scanned_before,
                                      std::chrono::steady_clock::duration since_scan,
                                      const WorkerTiming& timing) {
  return woken || !scanned_before || since_scan >= timing.rescan_after;
}

}  // namespace ombrix::worker
