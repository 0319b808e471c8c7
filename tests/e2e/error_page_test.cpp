// The window's own error page, in the splash page's light or dark style,
// stands in for WebKit's bare line of text when a page cannot be loaded.

#include <gtest/gtest.h>

#include "harness.h"

namespace e2e {
namespace {

TEST(ErrorPage, APageThatCannotLoadShowsTheWindowsOwnPageWhoseButtonTriesAgain) {
  GuiHarness harness;
  Child program = harness.launch();
  auto window = harness.main_window(program);
  ASSERT_TRUE(window);
  ASSERT_TRUE(harness.wait_reports("load", 1)) << program.stderr_text();

  harness.stop_service();
  harness.press(*window, "ctrl+r");
  ASSERT_TRUE(eventually([&] {
    const auto status = harness.a11y(program, {"text", "document web:", "status bar:"});
    return status.status == 0 && status.out.starts_with("This page couldn't be loaded: ");
  })) << harness.a11y(program, {"tree"}).out;
  harness.restart_service();
  // WebKit names a button's action "press", where the toolkit says "click".
  ASSERT_EQ(harness.a11y(program, {"do", "press", "push button:Try again"}).status, 0);
  EXPECT_TRUE(harness.wait_reports("load", 1)) << "the page that failed, loaded again";
}

}  // namespace
}  // namespace e2e
