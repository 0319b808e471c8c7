#include "worker/loop_state.h"

#include <gtest/gtest.h>

#include <vector>

namespace ombrix::worker {
namespace {

using namespace std::chrono_literals;

// Doubling from 2 s gives 2, 4, 8, 16 and 32 s; the next step would be 64 s, so the 60 s maximum
// cuts it.
constexpr WorkerTiming kTiming{.idle_wait = 60s, .rescan_after = 600s, .backoff_first = 2s, .backoff_max = 60s};

TEST(LoopState, EachOutcomeMovesTheLoopAsTheTableSays) {
  struct Case {
    const char* name;
    LoopState before;
    LoopEvent event;
    LoopState after;
    std::chrono::milliseconds back_off;
  };
  const LoopState fresh{false, true, 2s};
  const LoopState idle_refused{true, false, 2s};
  const LoopState backing_off{false, true, 16s};
  const Case cases[] = {
      {"nothing to claim makes the next pass wait", fresh, LoopEvent::nothing_to_claim, {true, true, 2s}, 0s},
      {"a report that allows claiming", idle_refused, LoopEvent::report_allowed, {true, true, 2s}, 0s},
      {"a report that forbids claiming", fresh, LoopEvent::report_forbidden, {false, false, 2s}, 0s},
      {"a failed report waits and doubles the next wait", backing_off, LoopEvent::report_failed,
       {false, true, 32s}, 16s},
      {"the back-off stops growing at its limit", {false, true, 60s}, LoopEvent::report_failed, {false, true, 60s},
       60s},
      {"a failed claim waits, then claims again without idling", {true, false, 4s}, LoopEvent::claim_failed,
       {false, true, 8s}, 4s},
      {"a refused token starts afresh for the next pairing", idle_refused, LoopEvent::token_refused,
       {false, true, 2s}, 0s},
      {"a refusal idles and forbids until the next report", backing_off, LoopEvent::claim_refused,
       {true, false, 2s}, 0s},
      {"no job claims again at once", {true, true, 16s}, LoopEvent::no_job, {false, true, 2s}, 0s},
      {"an answered job claims again at once", {true, false, 16s}, LoopEvent::job_answered, {false, true, 2s}, 0s},
      {"an abandoned call neither waits nor counts as a failure", {true, false, 16s}, LoopEvent::call_abandoned,
       {false, false, 16s}, 0s},
      {"a resume or a new network starts the back-off over", {true, true, 60s}, LoopEvent::retry_now,
       {false, true, 2s}, 0s},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const LoopStep step = advance(c.before, c.event, kTiming);
    EXPECT_EQ(step.state.idle, c.after.idle);
    EXPECT_EQ(step.state.allowed, c.after.allowed);
    EXPECT_EQ(step.state.backoff, c.after.backoff);
    EXPECT_EQ(step.back_off, c.back_off);
  }
}

TEST(LoopState, AnOutageBacksOffTwoFourEightUpToAMinuteAndAnAnswerStartsOver) {
  LoopState state = initial_loop_state(kTiming);
  std::vector<std::chrono::milliseconds> waits;
  for (int i = 0; i < 7; ++i) {
    // Alternating the two failures shows that they share one back-off; separate ones would give 2
    // s, 2 s, 4 s, 4 s.
    const LoopStep step = advance(state, i % 2 == 0 ? LoopEvent::report_failed : LoopEvent::claim_failed, kTiming);
    waits.push_back(step.back_off);
    state = step.state;
  }
  EXPECT_EQ(waits, (std::vector<std::chrono::milliseconds>{2s, 4s, 8s, 16s, 32s, 60s, 60s}));
  state = advance(state, LoopEvent::no_job, kTiming).state;
  EXPECT_EQ(advance(state, LoopEvent::claim_failed, kTiming).back_off, 2s);
}

TEST(LoopState, JitterDrawsEachWaitFromTheUpperHalfOfItsSchedule) {
  using std::chrono::milliseconds;
  struct Case {
    milliseconds scheduled;
    double unit;
    milliseconds wait;
  };
  // Half the schedule is fixed and unit scales the other half: 60000 ms at 0.25 gives 30000 +
  // 7500. Fractions of a millisecond are cut off, so 3 ms at 0 gives 1, and a unit outside 0 to 1
  // is clamped.
  const Case cases[] = {
      {milliseconds(2000), 0.0, milliseconds(1000)},   {milliseconds(2000), 0.5, milliseconds(1500)},
      {milliseconds(2000), 0.9999, milliseconds(1999)}, {milliseconds(60000), 0.25, milliseconds(37500)},
      {milliseconds(3), 0.0, milliseconds(1)},          {milliseconds(60000), 7.0, milliseconds(60000)},
      {milliseconds(60000), -1.0, milliseconds(30000)},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(std::to_string(tc.scheduled.count()) + " ms at " + std::to_string(tc.unit));
    EXPECT_EQ(jittered(tc.scheduled, tc.unit), tc.wait);
  }
}

TEST(LoopState, ScanIsDueWhenWokenNeverScannedOrStale) {
  // The 600 s limit is inclusive, and a wake-up or a missing first scan overrides the age.
  EXPECT_TRUE(scan_due(false, false, 0s, kTiming));
  EXPECT_TRUE(scan_due(true, true, 1s, kTiming));
  EXPECT_TRUE(scan_due(false, true, 600s, kTiming));
  EXPECT_FALSE(scan_due(false, true, 599s, kTiming));
}

}  // namespace
}  // namespace ombrix::worker
