// Every entry of the menu does what it says when chosen: the Edit entries run
// the web view's editing commands, the View and Window entries act on the
// window (under a real window manager, which carries those out).

#include <gtest/gtest.h>

#include "app_area.h"
#include "harness.h"
#include "window_manager.h"

namespace e2e {
namespace {

// The last report of `kind` once there are `count` of them.
nlohmann::json nth_report(GuiHarness& harness, const std::string& kind, size_t count) {
  if (!harness.wait_reports(kind, count)) return nullptr;
  return harness.reports(kind)[count - 1];
}

TEST(Menu, EditEntriesRunTheWebViewsEditingCommands) {
  if (display_server() == DisplayServer::wayland) {
    GTEST_SKIP() << "the menu is driven and the window's state read through X (xdotool's focus and typing, "
                    "the X window's size and mapping), which cannot reach a Wayland client's window from "
                    "outside the compositor";
  }
  GuiHarness harness;
  harness.service().app().redirect_app("/test/edit");
  Child program = harness.launch();
  auto window = harness.main_window(program);
  ASSERT_TRUE(window);
  ASSERT_TRUE(harness.wait_reports("load", 1)) << program.stderr_text();
  (void)harness.xdotool({"windowfocus", "--sync", *window, "type", "--delay", "30", "hello world"});
  ASSERT_TRUE(eventually([&] {
    auto inputs = harness.reports("input");
    return !inputs.empty() && inputs.back()["value"] == "hello world";
  })) << "typing reaches the field";
  const size_t typed = harness.reports("input").size();

  choose_from_menu(harness, *window, {"Down", "Down", "Down", "Down", "Down", "Down", "Return"});  // Select All
  choose_from_menu(harness, *window, {"Down", "Down", "Down", "Down", "Return"});  // Copy
  auto copied = nth_report(harness, "copy", 1);
  EXPECT_EQ(copied["selected"], "hello world") << "Select All selected the text, Copy copied it";

  choose_from_menu(harness, *window, {"Down", "Down", "Down", "Return"});  // Cut
  auto cut = nth_report(harness, "cut", 1);
  EXPECT_EQ(cut["value"], "") << "Cut took the selection out";

  choose_from_menu(harness, *window, {"Down", "Down", "Down", "Down", "Down", "Return"});  // Paste
  auto pasted = nth_report(harness, "paste", 1);
  EXPECT_EQ(pasted["value"], "hello world") << "Paste put it back";

  const size_t before_undo = harness.reports("input").size();
  ASSERT_GT(before_undo, typed);
  choose_from_menu(harness, *window, {"Down", "Return"});  // Undo
  auto undone = nth_report(harness, "input", before_undo + 1);
  EXPECT_EQ(undone["inputType"], "historyUndo");
  EXPECT_EQ(undone["value"], "") << "Undo took the paste back";

  choose_from_menu(harness, *window, {"Down", "Down", "Return"});  // Redo
  auto redone = nth_report(harness, "input", before_undo + 2);
  EXPECT_EQ(redone["inputType"], "historyRedo");
  EXPECT_EQ(redone["value"], "hello world");
  EXPECT_EQ(program.stderr_text().find("ombrix-DEBUG"), std::string::npos) << "no trace unless asked for";
}

TEST(Menu, ViewAndWindowEntriesActOnTheWindow) {
  if (display_server() == DisplayServer::wayland) {
    GTEST_SKIP() << "the menu is driven and the window's state read through X (xdotool's focus and typing, "
                    "the X window's size and mapping), which cannot reach a Wayland client's window from "
                    "outside the compositor";
  }
  GuiHarness harness;
  Child wm = start_window_manager(harness);
  Child program = harness.launch();
  auto window = harness.main_window(program);
  ASSERT_TRUE(window);
  const auto size_is = [&](auto test) {
    return eventually([&] {
      auto g = harness.geometry(*window);
      return g && test(*g);
    }, 10s);
  };
  ASSERT_TRUE(size_is([](auto g) { return g.width == 1280 && g.height == 820; }));

  choose_from_menu(harness, *window, {"Right", "Down", "Down", "Return"});  // View > Toggle Full Screen
  EXPECT_TRUE(size_is([](auto g) { return g.x == 0 && g.y == 0 && g.width == 1600 && g.height == 1000; }))
      << "full screen";
  harness.press(*window, "F11");
  EXPECT_TRUE(size_is([](auto g) { return g.width == 1280 && g.height == 820; })) << "F11 leaves full screen";
  harness.press(*window, "F11");
  EXPECT_TRUE(size_is([](auto g) { return g.width == 1600 && g.height == 1000; })) << "and enters it";
  choose_from_menu(harness, *window, {"Right", "Down", "Down", "Return"});
  EXPECT_TRUE(size_is([](auto g) { return g.width == 1280 && g.height == 820; })) << "the entry toggles back";

  choose_from_menu(harness, *window, {"Right", "Right", "Down", "Down", "Return"});  // Window > Maximize
  EXPECT_TRUE(size_is([](auto g) { return g.width == 1600 && g.height > 820 && g.height < 1000; })) << "maximised";
  choose_from_menu(harness, *window, {"Right", "Right", "Down", "Down", "Return"});
  EXPECT_TRUE(size_is([](auto g) { return g.width == 1280 && g.height == 820; })) << "Maximize toggles back";

  choose_from_menu(harness, *window, {"Right", "Right", "Down", "Return"});  // Window > Minimize
  EXPECT_TRUE(eventually([&] { return !visible(harness, program); }, 10s)) << "minimised";
  (void)harness.xdotool({"windowactivate", "--sync", *window});
  ASSERT_TRUE(eventually([&] { return visible(harness, program); }, 10s));

  choose_from_menu(harness, *window, {"Right", "Right", "Down", "Down", "Down", "Return"});  // Window > Close Window
  EXPECT_EQ(program.wait_exit(20s), 0) << "Close Window closes it as the user does";
}

}  // namespace
}  // namespace e2e
