// Back and forward through the window's own history: Alt+Left and Alt+Right,
// and the mouse's back and forward buttons, only where there is somewhere to go.

#include <gtest/gtest.h>

#include "app_area.h"
#include "harness.h"

namespace e2e {
namespace {

// The page shown last, once `count` pages were shown.
std::string shown_after(GuiHarness& harness, size_t count) {
  if (!harness.wait_reports("shown", count)) return "(no page " + std::to_string(count) + ")";
  return harness.reports("shown")[count - 1].value("href", "");
}

// The page on which `key` was pressed last; a key waits behind the navigation
// that an earlier key started, so this is where the window was by then.
std::string key_pressed_on(GuiHarness& harness, const std::string& key) {
  std::string where;
  eventually([&] {
    for (const auto& report : harness.reports("key")) {
      if (report["key"] == key) where = report.value("href", "");
    }
    return !where.empty();
  });
  return where;
}

TEST(History, AltArrowsAndTheMouseButtonsGoBackAndForwardOnlyWhereThereIsAPage) {
  GuiHarness harness;
  harness.service().app().redirect_app("/test/history/one");
  Child program = harness.launch();
  auto window = harness.main_window(program);
  ASSERT_TRUE(window);
  const std::string one = harness.service().origin() + "/test/history/one";
  const std::string two = harness.service().origin() + "/test/history/two";
  ASSERT_EQ(shown_after(harness, 1), one) << program.stderr_text();

  harness.press(*window, "alt+Left a");
  EXPECT_EQ(key_pressed_on(harness, "a"), one) << "nothing to go back to: the first page stays";

  harness.press(*window, "g");
  EXPECT_EQ(shown_after(harness, 2), two);
  harness.press(*window, "alt+Left");
  EXPECT_EQ(shown_after(harness, 3), one);
  harness.press(*window, "alt+Right");
  EXPECT_EQ(shown_after(harness, 4), two);
  harness.press(*window, "alt+Right b");
  EXPECT_EQ(key_pressed_on(harness, "b"), two) << "nothing to go forward to: the page stays";

  // The buttons press where the pointer is: in the middle of the window,
  // which the page fills. Under Weston the pointer is the compositor's.
  if (display_server() == DisplayServer::wayland) return;
  auto g = harness.geometry(*window);
  ASSERT_TRUE(g);
  (void)harness.xdotool({"mousemove", "--window", *window, std::to_string(g->width / 2),
                         std::to_string(g->height / 2)});
  (void)harness.xdotool({"click", "8"});
  EXPECT_EQ(shown_after(harness, 5), one) << "the back button";
  (void)harness.xdotool({"click", "9"});
  EXPECT_EQ(shown_after(harness, 6), two) << "the forward button";
}

}  // namespace
}  // namespace e2e
