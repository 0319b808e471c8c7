// The main window: its menu's keys, its size limits and its saved geometry.

#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include "app_area.h"
#include "harness.h"

namespace e2e {
namespace {

TEST(Window, CtrlRReloadsThePageAndTheDesktopObjectSurvives) {
  GuiHarness harness;
  Child program = harness.launch();
  auto window = harness.main_window(program);
  ASSERT_TRUE(window);
  ASSERT_TRUE(harness.wait_reports("load", 1)) << program.stderr_text();

  harness.press(*window, "ctrl+r");
  // Reports pile up, so the count of 2 takes in the first load; index 0 below is that load and
  // index 1 the reload.
  ASSERT_TRUE(harness.wait_reports("load", 2)) << "Ctrl+R reloads the page";
  const auto loads = harness.reports("load");
  EXPECT_EQ(loads[1]["href"], loads[0]["href"]);
  EXPECT_EQ(loads[1]["desktop"], loads[0]["desktop"]);
  // Both desktop values from the reload are held against the first load's, so a reload that
  // changed the object cannot pass by agreeing with itself.
  EXPECT_EQ(loads[1]["desktopAfterAssignments"], loads[0]["desktop"]);
}

TEST(Window, CtrlCReachesTheWebContentAndCopiesTheSelection) {
  GuiHarness harness;
  // Set before the launch, because the first page the program loads has to be the one with the
  // selection.
  harness.service().app().redirect_app("/test/select");
  Child program = harness.launch();
  auto window = harness.main_window(program);
  ASSERT_TRUE(window);
  ASSERT_TRUE(harness.wait_reports("load", 1)) << program.stderr_text();

  harness.press(*window, "ctrl+c");
  ASSERT_TRUE(harness.wait_reports("copy", 1)) << "the menu's Copy entry must not take the key";
  EXPECT_EQ(harness.reports("copy").front()["copied"], "Selectable words for the clipboard");
}

TEST(Window, OpensAtDefaultSizeThenRestoresSavedGeometryAndKeepsItsMinimum) {
  if (display_server() == DisplayServer::wayland) {
    GTEST_SKIP() << "a Wayland client can neither read nor set its position, and nothing outside the "
                    "compositor can resize its window; SavedGeometryRestoresWhatTheDisplayServerAllows "
                    "checks what holds there";
  }
  GuiHarness harness;
  {
    // This scope closes the first program before the second launch; both share one harness and so
    // one config directory, which carries the geometry across.
    Child program = harness.launch();
    auto window = harness.main_window(program);
    ASSERT_TRUE(window);
    ASSERT_TRUE(eventually([&] {
      auto g = harness.geometry(*window);
      return g && g->width == 1280 && g->height == 820;
    })) << "first start opens at 1280 x 820";

    (void)harness.xdotool({"windowsize", *window, "1000", "700"});
    (void)harness.xdotool({"windowmove", *window, "40", "50"});
    // The new geometry must have taken effect before the close, or the program could save 1280 x
    // 820 instead.
    ASSERT_TRUE(eventually([&] {
      auto g = harness.geometry(*window);
      return g && g->width == 1000 && g->height == 700 && g->x == 40 && g->y == 50;
    }));
    harness.close(*window);
    EXPECT_EQ(program.wait_exit(kPatience), 0) << "closing the window ends the program normally";
  }
  ASSERT_TRUE(std::filesystem::exists(harness.config_dir() / ".window-state.json"));

  Child program = harness.launch();
  auto window = harness.main_window(program);
  ASSERT_TRUE(window);
  ASSERT_TRUE(eventually([&] {
    auto g = harness.geometry(*window);
    return g && g->width == 1000 && g->height == 700 && g->x == 40 && g->y == 50;
  })) << "the saved size and position are restored";

  (void)harness.xdotool({"windowsize", *window, "300", "200"});
  ASSERT_TRUE(eventually([&] {
    auto g = harness.geometry(*window);
    return g && g->width == 880 && g->height == 600;
  })) << "the window does not stay smaller than 880 x 600";
}

TEST(Window, SavedGeometryRestoresWhatTheDisplayServerAllowsAndKeepsTheRest) {
  GuiHarness harness;
  const bool wayland = display_server() == DisplayServer::wayland;
  const auto state_file = harness.config_dir() / ".window-state.json";
  // Writes a state file, starts the program on it and checks the geometry it shows. A failed
  // ASSERT in here returns from the lambda alone, so the test still goes on to compare the file.
  // The exit is awaited so that the caller reads what the program left behind.
  const auto run = [&](const std::string& saved, const std::function<bool(const GuiHarness::Geometry&)>& shown) {
    std::filesystem::create_directories(harness.config_dir());
    // The temporary stream closes at the end of the statement, so the whole text is in the file
    // before the launch.
    std::ofstream(state_file) << saved;
    Child program = harness.launch();
    auto window = harness.main_window(program);
    ASSERT_TRUE(window);
    EXPECT_TRUE(eventually([&] {
      auto g = harness.geometry(*window);
      return g && shown(*g);
    })) << "restored from " << saved;
    harness.close(*window);
    EXPECT_EQ(program.wait_exit(kPatience), 0);
  };

  // As an X11 run writes it. Under Weston the window's own title bar adds to
  // its height, and it goes wherever the compositor puts it.
  const std::string normal = R"({"main":{"height":700,"maximized":false,"width":1000,"x":40,"y":50}})";
  run(normal, [&](const GuiHarness::Geometry& g) {
    // A saved height of 700 plus the title bar must land between 701 and 799; the position is not
    // checked.
    if (wayland) return g.width == 1000 && g.height > 700 && g.height < 800;
    return g.width == 1000 && g.height == 700 && g.x == 40 && g.y == 50;
  });
  // Compared byte for byte, so even under Wayland x 40 and y 50 must come through unchanged.
  EXPECT_EQ(read_file(state_file), normal) << "the size is kept and the position is not replaced by a guess";

  // Without a window manager nothing maximizes an X11 window; Weston does.
  if (!wayland) return;
  const std::string maximized = R"({"main":{"height":700,"maximized":true,"width":1000,"x":40,"y":50}})";
  // The saved normal width is 1000, so a width of 1600 shows that the maximized flag was applied.
  run(maximized, [](const GuiHarness::Geometry& g) { return g.width == 1600; });
  EXPECT_EQ(read_file(state_file), maximized) << "the normal size stays saved under the maximized flag";
}

}  // namespace
}  // namespace e2e
