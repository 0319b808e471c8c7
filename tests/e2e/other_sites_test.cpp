// What the window gives a page and lets it do depends on whose page it is: the
// service's pages and the local pages get the desktop object and may start the
// user's applications; other sites loaded in the window get no object and
// start an application only when the user asked for it.

#include <gtest/gtest.h>

#include "app_area.h"
#include "dev_service.h"
#include "harness.h"

namespace e2e {
namespace {

// The same service on another origin: the host name instead of the address.
std::string other_site(GuiHarness& harness) { return "http://localhost:" + std::to_string(harness.service().port()); }

TEST(OtherSites, ADocumentOfAnotherSiteGetsNoDesktopObject) {
  GuiHarness harness;
  const std::string elsewhere = other_site(harness) + "/account";
  harness.service().app().redirect_app(elsewhere);
  Child program = harness.launch();
  ASSERT_TRUE(harness.wait_reports("load", 1)) << program.stderr_text();
  const auto load = harness.reports("load").front();
  EXPECT_EQ(load["href"], elsewhere);
  EXPECT_EQ(load["desktop"], nullptr);
}

TEST(OtherSites, StartOutsideApplicationsOnlyFromAUserGesture) {
  struct Case {
    const char* name;
    const char* page;  // "go" asks from script, "go-on-key" on each press of g
    bool opened;
  };
  const Case cases[] = {
      {"from script", "go", false},
      {"from a key press", "go-on-key", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GuiHarness harness;
    harness.service().app().redirect_app(other_site(harness) + "/test/desktop/" + c.page +
                                         "?to=mailto%3Ahelp%40example.com&to=tel%3A%2B15551234");
    Child program = harness.launch();
    auto window = harness.main_window(program);
    ASSERT_TRUE(window);
    ASSERT_TRUE(harness.wait_reports("load", 1)) << program.stderr_text();
    if (std::string(c.page) == "go-on-key") {
      for (size_t i = 1; i <= 2; ++i) {
        harness.press(*window, "g");
        ASSERT_TRUE(harness.wait_reports("attempt", i)) << program.stderr_text();
      }
    } else {
      ASSERT_TRUE(harness.wait_reports("stayed", 1)) << program.stderr_text();
    }
    const std::vector<std::string> expected =
        c.opened ? std::vector<std::string>{"mailto:help@example.com", "tel:+15551234"} : std::vector<std::string>{};
    EXPECT_TRUE(eventually([&] { return harness.tool_calls("xdg-open").size() >= expected.size(); }));
    EXPECT_EQ(harness.tool_calls("xdg-open"), expected);
    EXPECT_EQ(harness.reports("load").size(), 1u) << "the window stayed on its page";
  }
}

TEST(OtherSites, NewWindowsFromScriptOpenNothing) {
  GuiHarness harness;
  harness.service().app().redirect_app(other_site(harness) +
                                       "/test/desktop/new-window-from-script?to=mailto%3Ahelp%40example.com"
                                       "&to=https%3A%2F%2Fexample.com%2F");
  Child program = harness.launch();
  ASSERT_TRUE(harness.wait_reports("stayed", 1)) << program.stderr_text();
  EXPECT_EQ(harness.tool_calls("xdg-open"), std::vector<std::string>{});
}

TEST(OtherSites, ASplashPageOnTheIpv6LoopbackReachesItsService) {
  GuiHarness harness;
  devservice::DevService ipv6;
  if (!ipv6.start("::1")) GTEST_SKIP() << "no IPv6 loopback here";
  Child program = harness.launch({}, {{"OMBRIX_URL", ipv6.origin()}});
  EXPECT_TRUE(ipv6.wait_for_requests("/api/health", 1, kPatience)) << program.stderr_text();
  EXPECT_TRUE(ipv6.wait_for_requests("/app", 1, kPatience)) << program.stderr_text();
  ipv6.stop();
}

}  // namespace
}  // namespace e2e
