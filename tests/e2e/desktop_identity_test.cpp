// How the desktop knows the window: docks and window switchers tie it to its
// desktop entry and icon by its class, which must be the desktop id.

#include <gtest/gtest.h>

#include "harness.h"

namespace e2e {
namespace {

TEST(DesktopIdentity, TheWindowsClassIsTheDesktopId) {
  if (display_server() == DisplayServer::wayland) {
    GTEST_SKIP() << "the Wayland app id is only visible inside the compositor; GTK takes it from the same "
                    "program name as the X11 class checked here";
  }
  GuiHarness harness;
  Child program = harness.launch();
  auto window = harness.main_window(program);
  ASSERT_TRUE(window) << program.stderr_text();
  // The instance name, then the class name; the desktop compares them as they are.
  EXPECT_EQ(harness.xprop({"-id", *window, "WM_CLASS"}),
            "WM_CLASS(STRING) = \"app.ombrix.desktop\", \"app.ombrix.desktop\"\n");
}

}  // namespace
}  // namespace e2e
