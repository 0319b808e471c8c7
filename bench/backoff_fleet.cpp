// What a fleet of workers does to the service when it comes back from an
// outage: 10,000 workers whose calls all fail at the same moment (the service
// went down under their long polls) back off with the worker's own schedule
// (advance() and jittered() from the worker loop) until the service answers
// again five minutes later. Prints the busiest second after recovery, with the
// jitter and without it (every wait exactly as scheduled).
//
//   build/bench/bench_backoff_fleet [workers] [outage seconds]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <vector>

#include "worker/loop_state.h"
#include "worker/worker_timing.h"

namespace {

using ombrix::worker::LoopEvent;
using std::chrono::milliseconds;

struct Load {
  long peak_per_second = 0;   // the most calls in any one second after recovery
  double spread_seconds = 0;  // from the first to the last worker's first successful call
  long calls_during_outage = 0;
};

// Every worker's calls from the moment the outage starts (time 0) until its
// first call after `outage` succeeds.
Load simulate(int workers, milliseconds outage, bool jitter, std::mt19937_64& random) {
  const ombrix::worker::WorkerTiming timing;
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::map<long, long> after_recovery;  // second -> calls
  Load load;
  long first_ms = -1, last_ms = 0;
  for (int w = 0; w < workers; ++w) {
    ombrix::worker::LoopState state = ombrix::worker::initial_loop_state(timing);
    milliseconds now{0};
    for (;;) {
      const ombrix::worker::LoopStep step = ombrix::worker::advance(state, LoopEvent::claim_failed, timing);
      state = step.state;
      now += jitter ? ombrix::worker::jittered(step.back_off, unit(random)) : step.back_off;
      if (now < outage) {
        ++load.calls_during_outage;
        continue;
      }
      ++after_recovery[static_cast<long>(now.count() / 1000)];
      first_ms = first_ms < 0 ? now.count() : std::min<long>(first_ms, now.count());
      last_ms = std::max<long>(last_ms, now.count());
      break;
    }
  }
  for (const auto& [second, calls] : after_recovery) load.peak_per_second = std::max(load.peak_per_second, calls);
  load.spread_seconds = static_cast<double>(last_ms - first_ms) / 1000.0;
  return load;
}

}  // namespace

int main(int argc, char** argv) {
  const int workers = argc > 1 ? std::atoi(argv[1]) : 10'000;
  const milliseconds outage{(argc > 2 ? std::atol(argv[2]) : 300) * 1000};
  std::mt19937_64 random(20261214);
  const Load steady = simulate(workers, outage, false, random);
  const Load spread = simulate(workers, outage, true, random);
  std::printf("%d workers, %ld s outage\n", workers, static_cast<long>(outage.count() / 1000));
  std::printf("%-16s %22s %22s %20s\n", "", "peak calls/s after", "first answers spread", "calls in the outage");
  std::printf("%-16s %22ld %20.1f s %20ld\n", "without jitter", steady.peak_per_second, steady.spread_seconds,
              steady.calls_during_outage);
  std::printf("%-16s %22ld %20.1f s %20ld\n", "with jitter", spread.peak_per_second, spread.spread_seconds,
              spread.calls_during_outage);
  std::printf("peak ratio: %.1fx lower with jitter\n",
              static_cast<double>(steady.peak_per_second) / static_cast<double>(std::max(1L, spread.peak_per_second)));
  return 0;
}
