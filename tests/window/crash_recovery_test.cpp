/*
 * Feeds CrashRecovery a series of moments at which the web process ended and compares its answers,
 * reload or give up. The moments are passed in, so a minute passes without waiting.
 */
#include "window/crash_recovery.h"

#include <gtest/gtest.h>

#include <vector>

namespace ombrix::window {
namespace {

TEST(CrashRecovery, ReloadsUntilThreeEndsFallWithinAMinute) {
  using R = CrashResponse;
  struct Case {
    const char* name;
    std::vector<int> seconds;  // when the web process ended, from the first end
    std::vector<R> expected;
  };
  // With ends at 0, 30 and 60 the first is exactly a minute old at the third, leaving two that
  // count, so it reloads. At 100 the ends at 0, 1 and 2 have all expired.
  const Case cases[] = {
      {"a single crash reloads", {0}, {R::reload}},
      {"the third within a minute gives up", {0, 10, 20}, {R::reload, R::reload, R::give_up}},
      {"ends spread over more than a minute keep reloading", {0, 30, 61}, {R::reload, R::reload, R::reload}},
      {"an end a full minute old no longer counts", {0, 30, 60}, {R::reload, R::reload, R::reload}},
      {"a crash after giving up still gives up", {0, 1, 2, 3}, {R::reload, R::reload, R::give_up, R::give_up}},
      {"a quiet minute later it reloads again", {0, 1, 2, 100}, {R::reload, R::reload, R::give_up, R::reload}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Earlier ends are remembered, so each case needs a fresh object.
    CrashRecovery recovery;
    const auto start = std::chrono::steady_clock::now();
    std::vector<R> responses;
    for (int s : c.seconds) responses.push_back(recovery.web_process_ended(start + std::chrono::seconds(s)));
    EXPECT_EQ(responses, c.expected);
  }
}

}  // namespace
}  // namespace ombrix::window
