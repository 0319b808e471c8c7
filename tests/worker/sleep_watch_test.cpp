// The clocks tell a sleep that nobody announced: CLOCK_BOOTTIME runs on while
// the computer is suspended, CLOCK_MONOTONIC does not.

#include "worker/sleep_watch.h"

#include <gtest/gtest.h>

#include <deque>
#include <optional>

namespace ombrix::worker {
namespace {

using namespace std::chrono_literals;
using std::chrono::milliseconds;

ClockReading at(std::chrono::nanoseconds monotonic, std::chrono::nanoseconds boottime) { return {monotonic, boottime}; }

TEST(SleepWatch, TheGapBetweenTheClocksGrowingPastTheThresholdIsASleep) {
  struct Case {
    const char* name;
    ClockReading before;
    ClockReading after;
    std::optional<milliseconds> slept;
  };
  const ClockReading start = at(100s, 130s);  // slept 30 s before the program started
  const Case cases[] = {
      {"both clocks ran alike", start, at(160s, 190s), std::nullopt},
      {"the same reading twice", start, start, std::nullopt},
      {"a drift of a few milliseconds", start, at(160s, 190s + 3ms), std::nullopt},
      {"exactly the threshold is not yet a sleep", start, at(160s, 195s), std::nullopt},
      {"just past the threshold", start, at(160s, 195s + 1ms), 5001ms},
      {"an hour asleep while the loop waited a minute", start, at(160s, 3790s), 3600s},
      {"asleep between two looks a moment apart", start, at(100s + 2ms, 730s + 2ms), 600s},
      {"the gap shrinking is no sleep", start, at(160s, 170s), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(slept_between(c.before, c.after, SleepWatch::kThreshold), c.slept);
  }
}

TEST(SleepWatch, TellsEachSleepOnceFromTheLastLook) {
  std::deque<ClockReading> readings = {at(10s, 10s), at(20s, 20s), at(21s, 621s), at(22s, 622s), at(30s, 640s)};
  SleepWatch watch([&] {
    const ClockReading next = readings.front();
    readings.pop_front();
    return next;
  });
  EXPECT_EQ(watch.look(), std::nullopt) << "awake since the watch was made";
  EXPECT_EQ(watch.look(), milliseconds(600s)) << "ten minutes asleep";
  EXPECT_EQ(watch.look(), std::nullopt) << "the same sleep is not told again";
  EXPECT_EQ(watch.look(), milliseconds(10s));
}

TEST(SleepWatch, TheSystemsClocksRunAlikeWhileAwake) {
  const ClockReading first = read_system_clocks();
  const ClockReading second = read_system_clocks();
  EXPECT_GT(first.monotonic.count(), 0);
  EXPECT_GE(first.boottime, first.monotonic) << "the boot clock counts the time asleep too";
  EXPECT_EQ(slept_between(first, second, SleepWatch::kThreshold), std::nullopt);
}

}  // namespace
}  // namespace ombrix::worker
