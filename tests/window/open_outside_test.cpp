/*
 * Checks the rule for when a page may open something outside the window: after a click or key
 * press, or when the page shown belongs to the service origin.
 */
#include "window/open_outside.h"

#include <gtest/gtest.h>

#include "support/parsed_url.h"

namespace ombrix::window {
namespace {

using testing::parsed_url;

TEST(MayOpenOutside, AGestureOrAServicePageMay) {
  struct Case {
    const char* name;
    bool gesture;
    std::optional<const char*> page;  // what the window shows
    bool allowed;
  };
  // Without a gesture, scheme, host and port must all match the service. Port 443 written out is
  // the https default and still matches, while port 8443 does not.
  const Case cases[] = {
      {"service page, from script", false, "https://ombrix.app/app", true},
      {"service page on the default port written out", false, "https://ombrix.app:443/account", true},
      {"another site, from script", false, "https://example.com/", false},
      {"the service's host over http", false, "http://ombrix.app/app", false},
      {"the service's host on another port", false, "https://ombrix.app:8443/app", false},
      {"a local page, from script", false, "ombrix-local://localhost/index.html", false},
      {"nothing shown yet", false, std::nullopt, false},
      {"another site, on a click or key", true, "https://example.com/", true},
      {"nothing shown yet, on a click or key", true, std::nullopt, true},
  };
  const url::Url origin = parsed_url("https://ombrix.app");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Stays empty when the window shows nothing yet. That refuses a script but not a gesture,
    // which needs no page.
    std::optional<url::Url> page;
    if (c.page) page = parsed_url(*c.page);
    EXPECT_EQ(may_open_outside(c.gesture, page, origin), c.allowed);
  }
}

}  // namespace
}  // namespace ombrix::window
