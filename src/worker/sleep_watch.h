#pragma once
// Notices that the computer slept without being told: CLOCK_MONOTONIC stands
// still while the computer is suspended or hibernated and CLOCK_BOOTTIME does
// not, so the gap between them grows by the time asleep. logind announces most
// resumes, but not all (after hibernation, with some kernels); this is the
// worker's own look at the clocks, taken whenever its loop wakes up.
// Thread contract: one watch per thread.

#include <chrono>
#include <functional>
#include <optional>

namespace ombrix::worker {

// Both clocks read at one moment, as durations since their own starts.
struct ClockReading {
  std::chrono::nanoseconds monotonic{0};
  std::chrono::nanoseconds boottime{0};
};

// The system's two clocks, now.
[[nodiscard]] ClockReading read_system_clocks();

// How long the computer slept between two readings, if the gap between the
// clocks grew by more than `threshold`; nothing otherwise (a drift of a few
// milliseconds from reading the clocks one after the other, a clock read
// backwards, the same reading twice).
[[nodiscard]] std::optional<std::chrono::milliseconds> slept_between(const ClockReading& before,
                                                                     const ClockReading& after,
                                                                     std::chrono::milliseconds threshold);

class SleepWatch {
 public:
  // More than this counts as a sleep: far above what reading two clocks can
  // drift, far below the shortest sleep that breaks a connection.
  static constexpr std::chrono::milliseconds kThreshold{5'000};

  // `read` is the clock (the system's in the program, a script in tests).
  explicit SleepWatch(std::function<ClockReading()> read = read_system_clocks);

  // How long the computer slept since the last look (or since the watch was
  // made), if it did; each sleep is told once.
  [[nodiscard]] std::optional<std::chrono::milliseconds> look();

 private:
  std::function<ClockReading()> read_;
  ClockReading last_;
};

}  // namespace ombrix::worker
