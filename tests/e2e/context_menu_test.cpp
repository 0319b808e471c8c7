// The context menu fits an app window: on a link it offers Open Link in
// Browser and Copy Link Address, never a new window, and Inspect Element only
// for developers (OMBRIX_DEVTOOLS=1), where the inspector then opens.

#include <gtest/gtest.h>

#include <functional>

#include "app_area.h"
#include "harness.h"

namespace e2e {
namespace {

TEST(ContextMenu, ALinkOffersTheBrowserAndItsAddressAndNoNewWindow) {
  GuiHarness harness;
  harness.service().app().redirect_app("/test/link");
  const std::string link = "https://example.com/elsewhere?from=ombrix";
  // One start for each entry, each with the page's focus on the link.
  const auto choose_on_link = [&](const std::string& entry, const std::function<void(const std::string&)>& then) {
    harness.service().clear_requests();
    Child program = harness.launch();
    auto window = harness.main_window(program);
    ASSERT_TRUE(window);
    ASSERT_TRUE(harness.wait_reports("load", 1)) << program.stderr_text();
    // The page gives the link the focus, so the menu key opens the link's menu.
    EXPECT_EQ(harness.open_context_menu(program, *window),
              (std::vector<std::string>{"Open Link", "Open Link in Browser", "Download Linked File",
                                        "Copy Link Address"}));
    ASSERT_EQ(harness.a11y(program, {"do", "click", "menu item:" + entry}).status, 0);
    then(*window);
    EXPECT_EQ(harness.reports("load").size(), 1u) << "the window stayed on its page";
  };

  choose_on_link("Open Link in Browser", [&](const std::string&) {
    EXPECT_TRUE(eventually([&] { return harness.tool_calls("xdg-open") == std::vector<std::string>{link}; }));
  });
  choose_on_link("Copy Link Address", [&](const std::string& window) {
    harness.press(window, "F2 ctrl+v");  // F2: the page's text field takes the focus
    ASSERT_TRUE(harness.wait_reports("paste", 1));
    EXPECT_EQ(harness.reports("paste").front()["value"], link);
  });
}

TEST(ContextMenu, InspectElementOnlyForDevelopersAndThenTheInspectorOpens) {
  GuiHarness harness;
  harness.service().app().redirect_app("/test/zoom");
  {
    Child program = harness.launch();
    auto window = harness.main_window(program);
    ASSERT_TRUE(window);
    ASSERT_TRUE(harness.wait_reports("size", 1)) << program.stderr_text();
    const auto entries = harness.open_context_menu(program, *window);
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ(std::count(entries.begin(), entries.end(), "Inspect Element"), 0) << entries.size();
  }
  harness.service().clear_requests();
  Child program = harness.launch({}, {{"OMBRIX_DEVTOOLS", "1"}});
  auto window = harness.main_window(program);
  ASSERT_TRUE(window);
  ASSERT_TRUE(harness.wait_reports("size", 1)) << program.stderr_text();
  const int height = harness.reports("size").front()["innerHeight"].get<int>();
  const auto entries = harness.open_context_menu(program, *window);
  ASSERT_EQ(std::count(entries.begin(), entries.end(), "Inspect Element"), 1);
  ASSERT_EQ(harness.a11y(program, {"do", "click", "menu item:Inspect Element"}).status, 0);
  // WebKit shows the inspector below the page, in the window.
  EXPECT_TRUE(eventually([&] { return harness.reports("size").back()["innerHeight"].get<int>() < height; }))
      << program.stderr_text();
}

}  // namespace
}  // namespace e2e
