/*
 * Checks what the window does with a navigation, from the target URL, the service origin and the
 * sign-in pass held in a WindowContext. decide_navigation returns a variant, and describe turns it
 * into a short phrase so that a table can list targets beside results. Local pages, about:blank
 * and ordinary web pages load, mail and telephone links go outside, and a few exact paths on the
 * service origin trigger an action instead of loading. The sign-in page is the one result here
 * that depends on state: it loads once after a pass is granted and is cancelled otherwise.
 */
#include "window/navigation.h"

#include <gtest/gtest.h>

#include <string>

#include "support/parsed_url.h"

namespace ombrix::window {
namespace {

using testing::parsed_url;

// Carries the URL along for the two results that have one, so the table also checks that query
// text survives.
std::string describe(const NavigationDecision& decision) {
  if (std::holds_alternative<AllowNavigation>(decision)) return "allow";
  if (std::holds_alternative<CancelNavigation>(decision)) return "cancel";
  if (const auto* open = std::get_if<OpenOutside>(&decision)) return "open outside " + open->url;
  if (std::holds_alternative<StartSignin>(decision)) return "start sign-in";
  if (const auto* pair = std::get_if<AcceptPairing>(&decision)) return "accept pairing " + pair->pairing_url.href();
  // An alternative not tested above ends up here, so a new kind of decision needs its own branch
  // or it reads as waking the agents.
  return "wake agents";
}

// Most cases use this origin through the default in Case; the local service cases name their own.
constexpr const char* kServiceOrigin = "https://ombrix.app/";

TEST(DecideNavigation, FollowsTheDecisionTable) {
  struct Case {
    const char* name;
    const char* target;
    std::string expected;
    const char* origin = kServiceOrigin;
  };
  const Case cases[] = {
      // Local pages and about:blank.
      {"splash page under the local scheme", "ombrix-local://localhost/index.html", "allow"},
      {"local pages in their http .localhost form", "http://ombrix-local.localhost/splash.js", "allow"},
      {"local pages over https on any port", "https://ombrix-local.localhost:8443/index.html", "allow"},
      {"about:blank", "about:blank", "allow"},
      {"about:blank with query and fragment", "about:blank?x=1#top", "allow"},
      {"about:srcdoc", "about:srcdoc", "cancel"},
      {"other about page", "about:config", "cancel"},
      // Mail and telephone go to their applications with the full text.
      {"mailto", "mailto:help@example.com?subject=Hi%20there",
       "open outside mailto:help@example.com?subject=Hi%20there"},
      {"tel", "tel:+1-555-0100", "open outside tel:+1-555-0100"},
      // Every other scheme is cancelled with no effect.
      {"file", "file:///etc/passwd", "cancel"},
      {"data", "data:text/html,<p>hi", "cancel"},
      {"blob", "blob:https://ombrix.app/5f1c", "cancel"},
      {"javascript", "javascript:alert(1)", "cancel"},
      {"ftp", "ftp://example.com/file", "cancel"},
      {"websocket", "wss://ombrix.app/desktop/authorize", "cancel"},
      {"our own deep link", "ombrix://open?to=/app", "cancel"},
      // Other origins load in the window, reserved path or not.
      {"another site", "https://example.com/page", "allow"},
      {"another site's pairing path", "https://example.com/desktop/agents/pair?token=omdev_x&device=1",
       "allow"},
      {"another site's authorize path", "https://example.com/desktop/authorize", "allow"},
      {"http on the service host is another origin", "http://ombrix.app/desktop/authorize", "allow"},
      {"another port on the service host", "https://ombrix.app:8443/desktop/authorize", "allow"},
      // Reserved paths on the service origin.
      {"authorize starts the sign-in", "https://ombrix.app/desktop/authorize", "start sign-in"},
      {"authorize with a query", "https://ombrix.app/desktop/authorize?next=%2Fapp", "start sign-in"},
      {"the default port is the same origin", "https://ombrix.app:443/desktop/authorize", "start sign-in"},
      {"the host's case does not matter", "https://OMBRIX.app/desktop/authorize", "start sign-in"},
      {"dot segments are resolved before the comparison", "https://ombrix.app/desktop/x/../authorize",
       "start sign-in"},
      {"connect start opens outside with its query", "https://ombrix.app/api/connect/start?provider=gh&s=1",
       "open outside https://ombrix.app/api/connect/start?provider=gh&s=1"},
      {"pairing", "https://ombrix.app/desktop/agents/pair?token=omdev_a&device=7",
       "accept pairing https://ombrix.app/desktop/agents/pair?token=omdev_a&device=7"},
      {"detect wakes the worker", "https://ombrix.app/desktop/agents/detect", "wake agents"},
      {"detect with query and fragment", "https://ombrix.app/desktop/agents/detect?all=1#x", "wake agents"},
      {"sign-in page without a pass", "https://ombrix.app/desktop/signin#code=x", "cancel"},
      // Byte-for-byte comparison: near misses are ordinary pages.
      {"trailing slash", "https://ombrix.app/desktop/signin/", "allow"},
      {"capital letters", "https://ombrix.app/Desktop/Signin", "allow"},
      {"percent-encoded letter", "https://ombrix.app/desktop/%61uthorize", "allow"},
      {"authorize with a trailing slash", "https://ombrix.app/desktop/authorize/", "allow"},
      {"app", "https://ombrix.app/app", "allow"},
      {"sign-in error page", "https://ombrix.app/signin?error=1", "allow"},
      {"service root", "https://ombrix.app/", "allow"},
      // A local service with a port.
      {"local service, same port", "http://localhost:3000/desktop/agents/detect", "wake agents",
       "http://localhost:3000/"},
      {"local service, default port", "http://localhost/desktop/agents/detect", "allow",
       "http://localhost:3000/"},
      {"local service, loopback address is another host", "http://127.0.0.1:3000/desktop/agents/detect",
       "allow", "http://localhost:3000/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new context for each case means that no pass is present, which the case "sign-in page
    // without a pass" depends on.
    WindowContext context(parsed_url(c.origin));
    EXPECT_EQ(describe(decide_navigation(parsed_url(c.target), context)), c.expected);
  }
}

TEST(DecideNavigation, SigninPassLetsExactlyOneNavigationToTheSigninPageThrough) {
  WindowContext context(parsed_url(kServiceOrigin));
  // The code and verifier sit in the fragment, which is not part of the path, so the path still
  // matches the sign-in page.
  const url::Url signin = parsed_url("https://ombrix.app/desktop/signin#code=c&verifier=v");
  // The pass must be granted before the navigation it is meant for; without it the first visit
  // below would be cancelled too.
  context.grant_signin_pass();

  // Other pages, and the same path on other origins, leave the pass alone.
  for (const char* other : {"https://ombrix.app/app", "https://example.com/desktop/signin",
                            "https://ombrix.app/desktop/signin/", "https://ombrix.app/desktop/authorize"}) {
    // The last of these URLs starts a sign-in of its own, and even that must not use up the pass.
    SCOPED_TRACE(other);
    (void)decide_navigation(parsed_url(other), context);
  }
  EXPECT_EQ(describe(decide_navigation(signin, context)), "allow");
  // The same URL is now cancelled because the visit before it spent the pass. A reload or a second
  // link therefore needs a new grant.
  EXPECT_EQ(describe(decide_navigation(signin, context)), "cancel");
  EXPECT_FALSE(context.use_signin_pass());
}

}  // namespace
}  // namespace ombrix::window
