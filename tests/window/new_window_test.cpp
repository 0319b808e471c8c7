/*
 * Checks which targets leave the program when a page asks for a new window. handle_new_window
 * returns the URL to open outside for http, https and mailto, and nothing for the other schemes
 * listed.
 */
#include "window/new_window.h"

#include <gtest/gtest.h>

#include "support/parsed_url.h"

namespace ombrix::window {
namespace {

using testing::parsed_url;

TEST(HandleNewWindow, SendsWebAndMailLinksOutsideAndDropsTheRest) {
  struct Case {
    const char* name;
    const char* target;
    bool opened_outside;
  };
  // The service's own pages go outside too. Telephone links are dropped here, although
  // decide_navigation sends them outside when the window itself navigates to them.
  const Case cases[] = {
      {"another site", "https://example.com/page?q=1#top", true},
      {"the service itself", "https://ombrix.app/app", true},
      {"plain http", "http://example.com/", true},
      {"mail", "mailto:help@example.com?subject=Hi", true},
      {"telephone", "tel:+1-555-0100", false},
      {"about:blank", "about:blank", false},
      {"data", "data:text/html,hi", false},
      {"blob", "blob:https://ombrix.app/5f1c", false},
      {"javascript", "javascript:alert(1)", false},
      {"file", "file:///etc/passwd", false},
      {"our own deep link", "ombrix://open?to=/app", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const url::Url target = parsed_url(c.target);
    const std::optional<OpenOutside> open = handle_new_window(target);
    // Comparing with href checks that query and fragment are passed on.
    EXPECT_EQ(open, c.opened_outside ? std::optional<OpenOutside>(OpenOutside{target.href()}) : std::nullopt);
  }
}

}  // namespace
}  // namespace ombrix::window
