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

}  // namespace ombrix::worker
