// Find in page: Ctrl+F opens the find bar above the page, which searches as
// one types, ignores case, wraps around and says how many matches there are;
// Enter, Shift+Enter, F3 and Shift+F3 move between them; Escape closes it.

#include <gtest/gtest.h>

#include "app_area.h"
#include "harness.h"

namespace e2e {
namespace {

// The paragraph the find bar selected last, once `count` selections came.
std::string selected_after(GuiHarness& harness, size_t count) {
  if (!harness.wait_reports("selection", count)) return "(no selection " + std::to_string(count) + ")";
  return harness.reports("selection")[count - 1].value("id", "");
}

TEST(FindBar, SearchesAsOneTypesCountsTheMatchesWrapsAroundAndClosesWithEscape) {
  GuiHarness harness;
  harness.service().app().redirect_app("/test/find");
  Child program = harness.launch();
  auto window = harness.main_window(program);
  ASSERT_TRUE(window);
  ASSERT_TRUE(harness.wait_reports("load", 1)) << program.stderr_text();
  const auto status_shows = [&](const std::string& text) {
    return eventually([&] { return harness.a11y(program, {"states", "status bar:" + text}).status == 0; });
  };

  harness.press(*window, "ctrl+f");
  harness.press(*window, "a p p l e");
  EXPECT_TRUE(status_shows("3 matches")) << harness.a11y(program, {"tree"}).out;
  EXPECT_EQ(selected_after(harness, 1), "first");

  struct Move {
    const char* keys;
    const char* lands_on;
  };
  const Move moves[] = {
      {"Return", "second"},        {"Return", "third"},      {"Return", "first"},  // around the end
      {"shift+Return", "third"},                                                    // and back over it
      {"F3", "first"},             {"shift+F3", "third"},    {"shift+F3", "second"},
  };
  size_t selections = harness.reports("selection").size();
  for (const Move& move : moves) {
    SCOPED_TRACE(move.keys);
    harness.press(*window, move.keys);
    EXPECT_EQ(selected_after(harness, ++selections), move.lands_on);
  }

  harness.press(*window, "BackSpace BackSpace BackSpace BackSpace BackSpace k i w i");
  EXPECT_TRUE(status_shows("No matches"));

  harness.press(*window, "Escape");
  EXPECT_TRUE(eventually([&] {
    auto field = harness.a11y(program, {"states", ":Find in page"});
    return field.status == 0 && field.out.find("showing") == std::string::npos;
  })) << "the bar is closed";
  harness.press(*window, "x");
  EXPECT_TRUE(eventually([&] {
    auto keys = harness.reports("key");
    return !keys.empty() && keys.back()["key"] == "x";
  })) << "the page has the keyboard again";
  // The page sees Ctrl go down before Ctrl+F opens the bar, and then only x.
  std::vector<std::string> keys;
  for (const auto& key : harness.reports("key")) keys.push_back(key.value("key", ""));
  EXPECT_EQ(keys, (std::vector<std::string>{"Control", "x"})) << "no key typed into the bar reached the page";
}

}  // namespace
}  // namespace e2e
