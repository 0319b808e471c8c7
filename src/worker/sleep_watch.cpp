#include "worker/sleep_watch.h"

#include <time.h>

namespace ombrix::worker {

namespace {

std::chrono::nanoseconds read_clock(clockid_t clock) {
  timespec now{};
  if (clock_gettime(clock, &now) != 0) return std::chrono::nanoseconds::zero();
  return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

}  // namespace

ClockReading read_system_clocks() { return {read_clock(CLOCK_MONOTONIC), read_clock(CLOCK_BOOTTIME)}; }

std::optional<std::chrono::milliseconds> slept_between(const ClockReading& before, const ClockReading& after,
                                                       std::chrono::milliseconds threshold) {
  const std::chrono::nanoseconds grown = (after.boottime - after.monotonic) - (before.boottime - before.monotonic);
  if (grown <= threshold) return std::nullopt;
  return std::chrono::duration_cast<std::chrono::milliseconds>(grown);
}

SleepWatch::SleepWatch(std::function<ClockReading()> read) : read_(std::move(read)), last_(read_()) {}

std::optional<std::chrono::milliseconds> SleepWatch::look() {
  const ClockReading now = read_();
  const std::optional<std::chrono::milliseconds> slept = slept_between(last_, now, kThreshold);
  last_ = now;
  return slept;
}

}  // namespace ombrix::worker
