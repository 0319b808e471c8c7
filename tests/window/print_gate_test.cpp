/*
 * Checks when PrintGate lets a print dialog open. admit takes whether the page is the service's,
 * the time of the last input and the present time; closed reports the end of the dialog, with true
 * for a cancel. Times are passed in as offsets from one t0, so the tests need no waiting.
 */
#include "window/print_gate.h"

#include <gtest/gtest.h>

namespace ombrix::window {
namespace {

using namespace std::chrono_literals;
using Clock = PrintGate::Clock;

TEST(PrintGate, TheServicePrintsAnotherSiteOnlyFromAGestureAndNeverTwoDialogsAtOnce) {
  const Clock::time_point t0 = Clock::now();
  struct Case {
    const char* name;
    bool service_page;
    std::optional<Clock::time_point> last_input;
    bool admitted;
  };
  const Case cases[] = {
      {"the service's page", true, std::nullopt, true},
      {"another site without input", false, std::nullopt, false},
      {"another site, input long ago", false, t0 - 5s, false},
      {"another site right after a key", false, t0 - 100ms, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each row needs a fresh gate, because an admitted dialog counts as open until closed is
    // called and would refuse the next row.
    PrintGate gate;
    EXPECT_EQ(gate.admit(c.service_page, c.last_input, t0), c.admitted);
  }
  PrintGate gate;
  ASSERT_TRUE(gate.admit(true, std::nullopt, t0));
  EXPECT_FALSE(gate.admit(true, t0, t0)) << "one dialog at a time";
  gate.closed(false, t0 + 1s);
  EXPECT_TRUE(gate.admit(true, std::nullopt, t0 + 1s)) << "printed: the next may come at once";
}

TEST(PrintGate, AfterACancelNoneForAMomentUnlessThePersonActsAgain) {
  const Clock::time_point t0 = Clock::now();
  PrintGate gate;
  ASSERT_TRUE(gate.admit(true, std::nullopt, t0));
  gate.closed(true, t0 + 1s);
  EXPECT_FALSE(gate.admit(true, std::nullopt, t0 + 1s + 10ms)) << "a page that calls print() again at once";
  // The input at t0 precedes the cancel at t0 + 1s, so it does not lift the pause; the one at t0 +
  // 2s does.
  EXPECT_FALSE(gate.admit(true, t0, t0 + 2s)) << "input before the cancel is no new request";
  EXPECT_TRUE(gate.admit(true, t0 + 2s, t0 + 2s + 10ms)) << "a key after the cancel";
  gate.closed(true, t0 + 3s);
  // Exactly the full pause has passed since the second cancel, so the boundary itself counts as
  // over.
  EXPECT_TRUE(gate.admit(true, std::nullopt, t0 + 3s + kPrintPauseAfterCancel)) << "after the pause";
}

}  // namespace
}  // namespace ombrix::window
