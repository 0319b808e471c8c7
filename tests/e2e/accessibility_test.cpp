// The window as a screen reader meets it, through the accessibility
// interface (AT-SPI), in English and in German: the program in the
// accessible tree, its menus by name, the splash page's status line and
// retry button by role and name, Reload through the Action interface; and
// the keyboard: F10 to the menu bar, Escape out of the find bar and the
// notification question.

#include <gtest/gtest.h>

#include "app_area.h"
#include "harness.h"

namespace e2e {
namespace {

struct Language {
  const char* name;
  std::map<std::string, std::optional<std::string>> env;
  std::vector<std::string> menus;  // the menu bar's, in order
  std::string reload;              // View's entry
  std::string not_answering;       // the splash page's status once the service does not answer
  std::string try_again;
  std::string find_in_page;  // the find bar's field
  std::string no_matches;
};

void PrintTo(const Language& language, std::ostream* out) { *out << language.name; }

const Language kEnglish = {
    "English", {},
    {"ombrix", "Edit", "View", "Window"}, "Reload",
    "ombrix isn't answering right now. Check your connection, or try again in a minute.", "Try again",
    "Find in page", "No matches"};

const Language kGerman = {
    "German", in_language("de"),
    {"ombrix", "Bearbeiten", "Ansicht", "Fenster"}, "Neu laden",
    "ombrix antwortet gerade nicht. Prüfen Sie Ihre Verbindung, oder versuchen Sie es in einer Minute erneut.",
    "Erneut versuchen", "Auf der Seite suchen", "Keine Treffer"};

std::string states(GuiHarness& harness, const Child& program, const std::vector<std::string>& steps) {
  std::vector<std::string> args = {"states"};
  args.insert(args.end(), steps.begin(), steps.end());
  const auto found = harness.a11y(program, args);
  return found.status == 0 ? found.out : "(none)";
}

bool showing(GuiHarness& harness, const Child& program, const std::vector<std::string>& steps) {
  return states(harness, program, steps).find("showing") != std::string::npos;
}

class ScreenReader : public ::testing::TestWithParam<Language> {};

TEST_P(ScreenReader, FindsTheMenusAndTheRetryButtonByNameAndReloadsThroughTheActionInterface) {
  const Language& language = GetParam();
  GuiHarness harness;
  auto& app = harness.service().app();
  app.hold_health(true);
  Child program = harness.launch({}, language.env);
  ASSERT_TRUE(harness.main_window(program));

  const auto tree = harness.a11y(program, {"tree"});
  ASSERT_EQ(tree.status, 0) << "the program is in the accessible tree";
  EXPECT_TRUE(tree.out.starts_with("application ")) << tree.out;
  for (const std::string& menu : language.menus) {
    EXPECT_EQ(harness.a11y(program, {"states", "menu bar:", "menu:" + menu}).status, 0) << menu << "\n" << tree.out;
  }
  EXPECT_EQ(harness.a11y(program, {"states", "menu bar:", "menu:" + language.menus[2], "menu item:" + language.reload})
                .status,
            0)
      << tree.out;

  // The health check hangs: after its time the status line, a live region,
  // says so, and the retry button appears.
  ASSERT_TRUE(eventually([&] { return showing(harness, program, {"push button:" + language.try_again}); }))
      << harness.a11y(program, {"tree"}).out;
  EXPECT_EQ(harness.a11y(program, {"text", "document web:", "status bar:"}).out, language.not_answering + "\n");
  ASSERT_EQ(app.health_requests_received(), 1);

  // View > Reload loads the splash page again, which checks the health again.
  harness.choose(program, {language.menus[2], language.reload});
  ASSERT_TRUE(eventually([&] { return app.health_requests_received() == 2; })) << program.stderr_text();
  app.hold_health(false);
  ASSERT_TRUE(harness.wait_reports("load", 1)) << program.stderr_text();

  // The find bar's field and status in the same language.
  auto window = harness.main_window(program);
  ASSERT_TRUE(window);
  harness.press(*window, "ctrl+f");
  ASSERT_TRUE(eventually([&] { return showing(harness, program, {"tool bar:", ":" + language.find_in_page}); }))
      << harness.a11y(program, {"tree"}).out;
  harness.press(*window, "q z x q");
  EXPECT_TRUE(eventually([&] { return showing(harness, program, {"status bar:" + language.no_matches}); }))
      << harness.a11y(program, {"tree"}).out;
}

TEST(Keyboard, F10ReachesTheMenuBarFromThePageAndEscapeLeavesTheFindBarFromItsButtons) {
  GuiHarness harness;
  harness.service().app().redirect_app("/test/find");
  Child program = harness.launch();
  auto window = harness.main_window(program);
  ASSERT_TRUE(window);
  ASSERT_TRUE(harness.wait_reports("load", 1)) << program.stderr_text();

  harness.press(*window, "F10");
  EXPECT_TRUE(eventually([&] { return states(harness, program, {"menu bar:", "menu:ombrix"}).find("selected") != std::string::npos; }))
      << states(harness, program, {"menu bar:", "menu:ombrix"});
  harness.press(*window, "Escape");
  EXPECT_TRUE(eventually([&] { return states(harness, program, {"menu bar:", "menu:ombrix"}).find("selected") == std::string::npos; }));

  harness.press(*window, "ctrl+f");
  ASSERT_TRUE(eventually([&] { return showing(harness, program, {"tool bar:Find bar"}); }));
  harness.press(*window, "Tab");
  ASSERT_TRUE(eventually([&] { return states(harness, program, {"push button:Previous match"}).find("focused") != std::string::npos; }))
      << harness.a11y(program, {"tree"}).out;
  harness.press(*window, "Escape");
  EXPECT_TRUE(eventually([&] { return !showing(harness, program, {"tool bar:Find bar"}); }));
}

TEST(Keyboard, EscapePutsTheNotificationQuestionAwayUnansweredInGerman) {
  GuiHarness harness;
  harness.service().app().redirect_app("/test/notify");
  Child program = harness.launch({}, kGerman.env);
  auto window = harness.main_window(program);
  ASSERT_TRUE(window);
  ASSERT_TRUE(harness.wait_reports("notifications", 1)) << program.stderr_text();
  harness.press(*window, "n");
  ASSERT_TRUE(eventually([&] { return showing(harness, program, {"info bar:ombrix möchte Benachrichtigungen anzeigen."}); }))
      << harness.a11y(program, {"tree"}).out;
  EXPECT_TRUE(showing(harness, program, {"info bar:", "push button:Erlauben"}));
  EXPECT_TRUE(showing(harness, program, {"info bar:", "push button:Blockieren"}));

  // Tab leaves the page for the bar; Escape there answers nothing.
  harness.press(*window, "Tab");
  ASSERT_TRUE(eventually([&] {
    return states(harness, program, {"info bar:", "push button:Erlauben"}).find("focused") != std::string::npos;
  })) << harness.a11y(program, {"tree"}).out;
  harness.press(*window, "Escape");
  ASSERT_TRUE(harness.wait_reports("asked", 1));
  EXPECT_EQ(harness.reports("asked").back()["permission"], "denied") << "refused this time";
  EXPECT_FALSE(showing(harness, program, {"info bar:", "push button:Erlauben"}));
  EXPECT_FALSE(std::filesystem::exists(harness.config_dir() / "notification-permissions.json")) << "nothing kept";

  // The page has the keyboard again, and asking again asks the person again.
  harness.press(*window, "n");
  EXPECT_TRUE(eventually([&] { return showing(harness, program, {"info bar:", "push button:Erlauben"}); }))
      << harness.a11y(program, {"tree"}).out;
}

INSTANTIATE_TEST_SUITE_P(Languages, ScreenReader, ::testing::Values(kEnglish, kGerman),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace e2e
