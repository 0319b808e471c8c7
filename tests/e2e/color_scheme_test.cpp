// Dark mode follows the desktop: the Settings portal's colour scheme reaches
// the page as prefers-color-scheme, at start and when it changes, from a
// portal that answers ReadOne and from an older one that only has Read.

#include <gtest/gtest.h>

#include "app_area.h"
#include "harness.h"
#include "settings_portal.h"

namespace e2e {
namespace {

TEST(ColorScheme, ThePortalsPreferenceReachesThePageAtStartAndWhenItChanges) {
  struct Case {
    const char* name;
    bool read_one;
  };
  const Case cases[] = {{"a portal with ReadOne", true}, {"an older portal with Read only", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GuiHarness harness;
    SettingsPortal portal(harness.bus_address(), 1, c.read_one);
    harness.service().app().redirect_app("/test/scheme");
    Child program = harness.launch();
    ASSERT_TRUE(harness.main_window(program));
    ASSERT_TRUE(harness.wait_reports("scheme", 1)) << program.stderr_text();
    // The first page may load before the portal answered; the change follows.
    EXPECT_TRUE(eventually([&] { return harness.reports("scheme").back()["dark"] == true; }));
    EXPECT_GE(portal.reads(), 1);

    const size_t seen = harness.reports("scheme").size();
    portal.set_color_scheme(2);
    ASSERT_TRUE(harness.wait_reports("scheme", seen + 1)) << "a light desktop";
    EXPECT_EQ(harness.reports("scheme").back()["dark"], false);
    portal.set_color_scheme(1);
    ASSERT_TRUE(harness.wait_reports("scheme", seen + 2)) << "dark again";
    EXPECT_EQ(harness.reports("scheme").back()["dark"], true);
    portal.set_color_scheme(0);
    ASSERT_TRUE(harness.wait_reports("scheme", seen + 3)) << "no preference: the toolkit's own, light here";
    EXPECT_EQ(harness.reports("scheme").back()["dark"], false);
  }
}

TEST(ColorScheme, WithoutAPortalThePageIsLight) {
  GuiHarness harness;
  harness.service().app().redirect_app("/test/scheme");
  Child program = harness.launch();
  ASSERT_TRUE(harness.wait_reports("scheme", 1)) << program.stderr_text();
  EXPECT_EQ(harness.reports("scheme").front()["dark"], false);
  EXPECT_EQ(program.stderr_text(), "") << "a missing portal is not worth a line";
}

}  // namespace
}  // namespace e2e
