// How the desktop knows the window: docks and window switchers tie it to its
// desktop entry and icon by its X11 class or Wayland app id, which must be the
// desktop id.

#include <gtest/gtest.h>

#include "harness.h"

namespace e2e {
namespace {

TEST(DesktopIdentity, TheWindowsClassOrAppIdIsTheDesktopId) {
  GuiHarness harness;
  Child program = harness.launch();
  auto window = harness.main_window(program);
  ASSERT_TRUE(window) << program.stderr_text();
  if (display_server() == DisplayServer::wayland) {
    EXPECT_EQ(harness.wayland_app_id(program), "app.ombrix.desktop");
    return;
  }
  // The instance name, then the class name; the desktop compares them as they are.
  EXPECT_EQ(harness.xprop({"-id", *window, "WM_CLASS"}),
            "WM_CLASS(STRING) = \"app.ombrix.desktop\", \"app.ombrix.desktop\"\n");
}

}  // namespace
}  // namespace e2e
