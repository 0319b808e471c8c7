// Page zoom: its keys and Ctrl+wheel step through the ladder for every page
// of the window, and the level is kept with the window's geometry.

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "app_area.h"
#include "harness.h"

namespace e2e {
namespace {

// The page's CSS width, as its last "size" report gave it.
double page_width(const GuiHarness& harness) {
  const auto sizes = harness.reports("size");
  return sizes.empty() ? 0 : sizes.back()["innerWidth"].get<double>();
}

// Whether the page's width is `unzoomed` divided by `zoom`, give or take the
// rounding to a whole CSS pixel.
bool zoomed_to(const GuiHarness& harness, double unzoomed, double zoom) {
  return eventually([&] { return std::abs(page_width(harness) - unzoomed / zoom) <= 1; });
}

TEST(Zoom, KeysAndTheWheelStepThroughTheLadderAndTheLevelIsKeptWithTheWindow) {
  GuiHarness harness;
  harness.service().app().redirect_app("/test/zoom");
  const auto state_file = harness.config_dir() / ".window-state.json";
  double unzoomed = 0;
  {
    Child program = harness.launch();
    auto window = harness.main_window(program);
    ASSERT_TRUE(window);
    ASSERT_TRUE(harness.wait_reports("size", 1)) << program.stderr_text();
    unzoomed = page_width(harness);
    ASSERT_GT(unzoomed, 0);

    struct Step {
      const char* keys;
      double zoom;
    };
    const Step steps[] = {
        {"ctrl+plus", 1.1}, {"ctrl+equal", 1.25}, {"ctrl+minus", 1.1}, {"ctrl+0", 1.0},
        {"ctrl+minus", 0.9}, {"ctrl+minus", 0.8}, {"ctrl+0", 1.0},
    };
    for (const Step& step : steps) {
      SCOPED_TRACE(step.keys);
      harness.press(*window, step.keys);
      EXPECT_TRUE(zoomed_to(harness, unzoomed, step.zoom)) << page_width(harness);
    }

    if (display_server() == DisplayServer::x11) {
      // The wheel turns where the pointer is: in the middle of the window,
      // which the page fills.
      auto g = harness.geometry(*window);
      ASSERT_TRUE(g);
      (void)harness.xdotool({"mousemove", "--window", *window, std::to_string(g->width / 2),
                             std::to_string(g->height / 2)});
      (void)harness.xdotool({"keydown", "ctrl", "click", "4", "click", "4", "keyup", "ctrl"});
      EXPECT_TRUE(zoomed_to(harness, unzoomed, 1.25)) << "two notches up, two steps in";
      (void)harness.xdotool({"keydown", "ctrl", "click", "5", "keyup", "ctrl"});
      EXPECT_TRUE(zoomed_to(harness, unzoomed, 1.1)) << "a notch down, a step out";
      harness.press(*window, "ctrl+plus");
    } else {
      harness.press(*window, "ctrl+plus ctrl+plus");
    }
    ASSERT_TRUE(zoomed_to(harness, unzoomed, 1.25)) << page_width(harness);
    harness.close(*window);
    ASSERT_EQ(program.wait_exit(kPatience), 0);
  }
  EXPECT_NE(read_file(state_file).find("\"zoom\":1.25"), std::string::npos) << read_file(state_file);

  harness.service().clear_requests();
  {
    Child program = harness.launch();
    ASSERT_TRUE(harness.wait_reports("size", 1)) << program.stderr_text();
    EXPECT_NEAR(harness.reports("size").front()["innerWidth"].get<double>(), unzoomed / 1.25, 1)
        << "the saved level is applied before the first page";
    auto window = harness.main_window(program);
    ASSERT_TRUE(window);
    harness.close(*window);
    ASSERT_EQ(program.wait_exit(kPatience), 0);
  }

  // A file from a build that kept no zoom: 100 %, and the key stays out.
  const std::string old_file = read_file(state_file);
  const size_t zoom_key = old_file.find(",\"zoom\":1.25");
  ASSERT_NE(zoom_key, std::string::npos);
  std::ofstream(state_file, std::ios::trunc) << old_file.substr(0, zoom_key) + old_file.substr(zoom_key + 12);
  harness.service().clear_requests();
  Child program = harness.launch();
  ASSERT_TRUE(harness.wait_reports("size", 1)) << program.stderr_text();
  EXPECT_NEAR(harness.reports("size").front()["innerWidth"].get<double>(), unzoomed, 1);
  auto window = harness.main_window(program);
  ASSERT_TRUE(window);
  harness.close(*window);
  ASSERT_EQ(program.wait_exit(kPatience), 0);
  EXPECT_EQ(read_file(state_file).find("zoom"), std::string::npos) << read_file(state_file);
}

}  // namespace
}  // namespace e2e
