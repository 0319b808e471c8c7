// Permissions: a service page that asks to show notifications gets an info
// bar with Allow and Block, whose answer is kept and given to the page at the
// next start without a question; allowed notifications reach the desktop and
// choosing one brings the window back. Other sites, and every other kind of
// permission, are refused at once.

#include <gtest/gtest.h>

#include "app_area.h"
#include "harness.h"
#include "notification_recorder.h"
#include "window_manager.h"

namespace e2e {
namespace {

// Reads the newest report of `kind`, so after several reports only the latest answer counts. No
// report at all and a report without `key` both give an empty string, so compare the result with a
// non-empty value.
std::string last_value(const GuiHarness& harness, const std::string& kind, const std::string& key) {
  const auto reports = harness.reports(kind);
  return reports.empty() ? std::string() : reports.back().value(key, "");
}

// Needs both a successful lookup of the Allow button and "showing" among its states, as a button
// can exist while hidden. A failed lookup also counts as no question, so a false result means
// something only once the page has had its answer or the bar was seen before.
bool question_showing(GuiHarness& harness, const Child& program) {
  const auto allow = harness.a11y(program, {"states", "push button:Allow"});
  return allow.status == 0 && allow.out.find("showing") != std::string::npos;
}

TEST(Permissions, AnAllowedServicePageNotifiesAndIsNotAskedAgain) {
  GuiHarness harness;
  NotificationRecorder recorder(harness.bus_address());
  const bool x11 = display_server() == DisplayServer::x11;
  // Declared outside the block below, so the window manager outlives the first program and still
  // serves the second launch. Elsewhere an empty Child stands in its place.
  Child wm = x11 ? start_window_manager(harness) : Child();
  harness.service().app().redirect_app("/test/notify");
  {
    Child program = harness.launch();
    auto window = harness.main_window(program);
    ASSERT_TRUE(window);
    ASSERT_TRUE(harness.wait_reports("notifications", 1)) << program.stderr_text();
    EXPECT_EQ(last_value(harness, "notifications", "permission"), "default");

    harness.press(*window, "n");
    ASSERT_TRUE(eventually([&] { return question_showing(harness, program); })) << harness.a11y(program, {"tree"}).out;
    // Checked only once the question is up: before that, an empty list could just mean that the
    // key press had not reached the page yet.
    EXPECT_TRUE(harness.reports("asked").empty()) << "the page waits for the answer";
    ASSERT_EQ(harness.a11y(program, {"do", "click", "push button:Allow"}).status, 0);
    ASSERT_TRUE(harness.wait_reports("asked", 1));
    EXPECT_EQ(last_value(harness, "asked", "permission"), "granted");
    // The page's report and the bar's closing are separate events, so the bar may still show for a
    // moment after the answer arrives.
    EXPECT_TRUE(eventually([&] { return !question_showing(harness, program); }));

    harness.press(*window, "s");
    ASSERT_TRUE(recorder.wait_for(1, kPatience)) << program.stderr_text();
    const RecordedNotification shown = recorder.notifications().front();
    EXPECT_EQ(shown.summary, "Build finished");
    EXPECT_EQ(shown.body, "Your agent is done.");
    // Weston offers a client no way to raise its window, so there the page
    // alone hears of the choice.
    if (x11) {
      // The window has to be gone before the choice is made; otherwise the later wait for it to be
      // visible would pass at once and prove nothing.
      harness.choose(program, {"Window", "Minimize"});
      ASSERT_TRUE(eventually([&] { return !visible(harness, program); }));
    }
    recorder.choose(shown.id, "default");
    EXPECT_TRUE(harness.wait_reports("clicked", 1)) << "the page hears of the choice";
    if (x11) {
      EXPECT_TRUE(eventually([&] { return visible(harness, program); })) << "and the window comes back";
    }
  }
  // Compares the whole file, so a second entry, other spacing or a trailing newline fails too. The
  // block above has ended the first program by now, so the next launch can learn the answer only
  // from what was kept.
  EXPECT_EQ(read_file(harness.config_dir() / "notification-permissions.json"),
            "{\"" + harness.service().origin() + "\":\"allow\"}");

  // Drops the first run's reports, so that the waits for one report below are met by the second
  // run alone.
  harness.service().clear_requests();
  Child program = harness.launch();
  auto window = harness.main_window(program);
  ASSERT_TRUE(window);
  ASSERT_TRUE(harness.wait_reports("notifications", 1)) << program.stderr_text();
  EXPECT_EQ(last_value(harness, "notifications", "permission"), "granted") << "known before the page asks";
  harness.press(*window, "n");
  ASSERT_TRUE(harness.wait_reports("asked", 1));
  EXPECT_EQ(last_value(harness, "asked", "permission"), "granted");
  EXPECT_FALSE(question_showing(harness, program));
}

// One harness serves all three launches, so the Block given in the first is still stored for the
// later ones.
TEST(Permissions, ABlockedServicePageAndOtherSitesAreRefusedWithoutAQuestionLater) {
  GuiHarness harness;
  harness.service().app().redirect_app("/test/notify");
  {
    Child program = harness.launch();
    auto window = harness.main_window(program);
    ASSERT_TRUE(window);
    ASSERT_TRUE(harness.wait_reports("notifications", 1)) << program.stderr_text();
    harness.press(*window, "n");
    ASSERT_TRUE(eventually([&] { return question_showing(harness, program); }));
    ASSERT_EQ(harness.a11y(program, {"do", "click", "push button:Block"}).status, 0);
    ASSERT_TRUE(harness.wait_reports("asked", 1));
    EXPECT_EQ(last_value(harness, "asked", "permission"), "denied");
  }
  struct Case {
    const char* name;
    std::string page;
  };
  // The second case has the same port but another host name, hence another origin with no stored
  // answer: its refusal cannot come from the earlier Block.
  const Case cases[] = {
      {"the service page that was blocked", "/test/notify"},
      {"another site", "http://localhost:" + std::to_string(harness.service().port()) + "/test/notify"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    harness.service().clear_requests();
    harness.service().app().redirect_app(c.page);
    Child program = harness.launch();
    auto window = harness.main_window(program);
    ASSERT_TRUE(window);
    ASSERT_TRUE(harness.wait_reports("notifications", 1)) << program.stderr_text();
    harness.press(*window, "n");
    ASSERT_TRUE(harness.wait_reports("asked", 1)) << program.stderr_text();
    EXPECT_EQ(last_value(harness, "asked", "permission"), "denied");
    EXPECT_FALSE(question_showing(harness, program));
  }
}

TEST(Permissions, EveryOtherRequestIsRefusedAtOnceWithOneTraceLine) {
  GuiHarness harness;
  harness.service().app().redirect_app("/test/permissions");
  Child program = harness.launch({}, {{"G_MESSAGES_DEBUG", "ombrix"}});
  auto window = harness.main_window(program);
  ASSERT_TRUE(window);
  ASSERT_TRUE(harness.wait_reports("load", 1)) << program.stderr_text();
  // The clipboard (c) is asked about: see the file handover's tests.
  harness.press(*window, "l p");
  ASSERT_TRUE(harness.wait_reports("outcome", 2)) << program.stderr_text();
  for (const auto& outcome : harness.reports("outcome")) {
    EXPECT_EQ(outcome["result"], "refused") << outcome.dump();
  }
  const std::string trace = program.stderr_text();
  for (const char* name : {"location", "pointer lock"}) {
    // The closing newline is part of the match, so a line with more text after the origin does not
    // count.
    const std::string line = std::string("permission: ") + name + " refused for " + harness.service().origin() + "\n";
    const size_t at = trace.find(line);
    EXPECT_NE(at, std::string::npos) << line << trace;
    // Searches again from one past the first match. If there was none, `at` is npos and `at + 1`
    // wraps to 0, so this repeats the whole search, finds nothing and passes, leaving the check
    // above to report the missing line.
    EXPECT_EQ(trace.find(line, at + 1), std::string::npos) << "one line: " << line;
  }
  EXPECT_FALSE(question_showing(harness, program));
}

}  // namespace
}  // namespace e2e
