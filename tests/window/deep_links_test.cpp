/*
 * Follows deep links from their arrival to the page the window should load. A launch argument or a
 * JSON payload is turned into parsed URLs, and handle_links turns those into navigations on the
 * web application's origin, held by a WindowContext. Open links depend on their target path alone,
 * while auth links also need the pending sign-in stored in the context and use it up. A link that
 * fails its checks yields no navigation, which the tables write as nullptr.
 */
#include "window/deep_links.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/parsed_url.h"

namespace ombrix::window {
namespace {

using testing::parsed_url;

// One fixed instant serves both as the start of the pending sign-in and as the time of handling,
// so the sign-in has age zero and cannot expire in these tests.
const auto kNow = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
constexpr const char* kVerifier = "dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk";

// Comparing text instead of Url objects lets a failed expectation print the addresses.
std::vector<std::string> hrefs(const std::vector<url::Url>& urls) {
  std::vector<std::string> out;
  for (const url::Url& u : urls) out.push_back(u.href());
  return out;
}

// Links pass through the URL parser first, as handle_links takes parsed URLs. A link that does not
// parse throws here and fails the test instead of counting as skipped.
std::vector<std::string> navigations_for(const std::vector<std::string>& links, WindowContext& context) {
  std::vector<url::Url> parsed;
  for (const std::string& link : links) parsed.push_back(parsed_url(link));
  return hrefs(handle_links(parsed, context, kNow));
}

// The target must be /app or /account itself, or continue with a slash or a query, so /apple and
// /accounts are refused although they begin with the same letters.
TEST(HandleLinks, OpenLinkNavigatesOnlyToPagesOfTheWebApplication) {
  struct Case {
    const char* name;
    const char* link;
    const char* navigation;  // nullptr: the link is skipped
  };
  // The value of to is decoded once: %26 becomes an ampersand inside the target, while a bare one
  // would end the value. After that step %252e is still %2e, which the URL parser treats as a dot.
  // So /app/%2e%2e/desktop resolves to /desktop and is refused, while /app/x/%2e%2e/y resolves to
  // /app/y and is allowed. The check therefore has to hold for the resolved path, not just for the
  // decoded text.
  const Case cases[] = {
      {"app", "ombrix://open?to=/app", "https://ombrix.app/app"},
      {"account", "ombrix://open?to=/account", "https://ombrix.app/account"},
      {"page below app", "ombrix://open?to=/app/projects/7", "https://ombrix.app/app/projects/7"},
      {"query on app", "ombrix://open?to=/app?tab=x", "https://ombrix.app/app?tab=x"},
      {"escaped ampersand stays in to", "ombrix://open?to=/app?tab=x%26y=2", "https://ombrix.app/app?tab=x&y=2"},
      {"account with a slash", "ombrix://open?to=/account/", "https://ombrix.app/account/"},
      {"escaped slash is decoded", "ombrix://open?to=%2Fapp", "https://ombrix.app/app"},
      {"a fragment in the link is the link's", "ombrix://open?to=/app#x", "https://ombrix.app/app"},
      {"capital scheme", "OMBRIX://open?to=/app", "https://ombrix.app/app"},
      {"first to wins", "ombrix://open?to=/account&to=/app", "https://ombrix.app/account"},
      {"first to wins when refused", "ombrix://open?to=/apple&to=/app", nullptr},
      {"root", "ombrix://open?to=/", nullptr},
      {"apple", "ombrix://open?to=/apple", nullptr},
      {"accounts", "ombrix://open?to=/accounts", nullptr},
      {"another host", "ombrix://open?to=//evil.example/app", nullptr},
      {"dot dot", "ombrix://open?to=/app/../admin", nullptr},
      {"escaped hash", "ombrix://open?to=/app%23x", nullptr},
      {"backslash", "ombrix://open?to=/app%5Cx", nullptr},
      {"backslash as a host", "ombrix://open?to=/%5Cevil.example", nullptr},
      {"relative value", "ombrix://open?to=app", nullptr},
      {"empty value", "ombrix://open?to=", nullptr},
      {"no to", "ombrix://open?next=/app", nullptr},
      {"no query", "ombrix://open", nullptr},
      {"tab", "ombrix://open?to=/app%09x", nullptr},
      {"delete", "ombrix://open?to=/app%7Fx", nullptr},
      {"C1 control", "ombrix://open?to=/app/%C2%85", nullptr},
      // Dots that the URL parser reads as a step up only after escaping.
      {"escaped dot segment to a reserved path",
       "ombrix://open?to=/app/%252e%252e/desktop/agents/pair?token%3Domdev_x%26device%3D1", nullptr},
      {"half-escaped dot segment", "ombrix://open?to=/account/.%252E/desktop/authorize", nullptr},
      {"escaped dot segment that stays below app", "ombrix://open?to=/app/x/%252e%252e/y",
       "https://ombrix.app/app/y"},
      {"host written Open", "ombrix://Open?to=/app", nullptr},
      {"other host", "ombrix://pair?to=/app", nullptr},
      {"other scheme", "https://open?to=/app", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The context supplies the scheme and host of each expected navigation; the link contributes
    // only what follows them.
    WindowContext context(parsed_url("https://ombrix.app/"));
    const std::vector<std::string> expected =
        c.navigation ? std::vector<std::string>{c.navigation} : std::vector<std::string>{};
    EXPECT_EQ(navigations_for({c.link}, context), expected);
  }
}

TEST(HandleLinks, AuthLinkFinishesTheSigninWithTheFirstCode) {
  struct Case {
    const char* name;
    const char* link;
    const char* navigation;  // nullptr: the link is skipped and the sign-in stays pending
  };
  // Escapes in the code are decoded before it is checked and passed on: first%5Fcode%2D0123456
  // becomes first_code-0123456. A second code is ignored. Each expected address stops at verifier=
  // because the loop appends kVerifier.
  const Case cases[] = {
      {"one code", "ombrix://auth?code=first_code_0123456",
       "https://ombrix.app/desktop/signin#code=first_code_0123456&verifier="},
      {"two codes", "ombrix://auth?code=first_code_0123456&code=second_code_01234",
       "https://ombrix.app/desktop/signin#code=first_code_0123456&verifier="},
      {"escaped allowed characters", "ombrix://auth?code=first%5Fcode%2D0123456",
       "https://ombrix.app/desktop/signin#code=first_code-0123456&verifier="},
      {"no code", "ombrix://auth?state=x", nullptr},
      {"malformed code", "ombrix://auth?code=short", nullptr},
      {"host written Auth", "ombrix://Auth?code=first_code_0123456", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WindowContext context(parsed_url("https://ombrix.app/"));
    // Without a pending sign-in there would be no verifier to send, so each case starts with one
    // of its own.
    context.set_pending_signin(PendingSignin{kVerifier, kNow});
    const std::vector<std::string> expected =
        c.navigation ? std::vector<std::string>{c.navigation + std::string(kVerifier)}
                     : std::vector<std::string>{};
    EXPECT_EQ(navigations_for({c.link}, context), expected);
    // Taking empties the slot, so this shows what handle_links left behind. A finished sign-in
    // must be gone, and a refused link must leave it in place so that a later valid link can still
    // finish it.
    EXPECT_EQ(context.take_pending_signin().has_value(), c.navigation == nullptr);
  }
}

// Two of the four links are refused, /apple for its path and the auth link for lacking a code, and
// neither stops the ones after it. The origin here has a port, which the navigations must keep.
TEST(HandleLinks, HandlesEachLinkOfAListOnItsOwnInOrder) {
  WindowContext context(parsed_url("http://localhost:3000/"));
  EXPECT_EQ(navigations_for({"ombrix://open?to=/apple", "ombrix://open?to=/account/x", "ombrix://auth",
                             "ombrix://open?to=/app"},
                            context),
            (std::vector<std::string>{"http://localhost:3000/account/x", "http://localhost:3000/app"}));
}

// The command line includes the program's own name, so a link is accepted only when there are
// exactly two elements. Any further argument means no link, even if the first one is valid.
TEST(LaunchLink, IsTheOnlyArgumentWhenItIsADeepLink) {
  struct Case {
    const char* name;
    std::vector<std::string> argv;
    const char* link;  // nullptr: none
  };
  const Case cases[] = {
      {"no argument", {"/usr/bin/ombrix-desktop"}, nullptr},
      {"one deep link", {"/usr/bin/ombrix-desktop", "ombrix://open?to=/app"}, "ombrix://open?to=/app"},
      {"scheme in capitals", {"ombrix-desktop", "OMBRIX://auth?code=x"}, "ombrix://auth?code=x"},
      {"a second argument", {"ombrix-desktop", "ombrix://open?to=/app", "--x"}, nullptr},
      {"a web URL", {"ombrix-desktop", "https://ombrix.app/app"}, nullptr},
      {"not a URL", {"ombrix-desktop", "open?to=/app"}, nullptr},
      {"empty command line", {}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<url::Url> link = launch_link(c.argv);
    // Stops the test on a mismatch, since the comparison below would otherwise read a null
    // expected link.
    ASSERT_EQ(link.has_value(), c.link != nullptr);
    if (link) {
      EXPECT_EQ(link->href(), c.link);
    }
  }
}

TEST(LinksFromPayload, ReadsAJsonArrayOfUrlsAndIgnoresAnythingElse) {
  struct Case {
    const char* name;
    const char* payload;
    std::vector<std::string> links;
  };
  const Case cases[] = {
      {"one link", R"(["ombrix://open?to=/app"])", {"ombrix://open?to=/app"}},
      {"two links in order", R"(["ombrix://auth?code=x", "https://ombrix.app/"])",
       {"ombrix://auth?code=x", "https://ombrix.app/"}},
      {"empty array", "[]", {}},
      {"not JSON", "ombrix://open?to=/app", {}},
      {"an object", R"({"url": "ombrix://open"})", {}},
      {"a number in the array", R"(["ombrix://open", 3])", {}},
      {"a text that is no URL", R"(["ombrix://open", "no url"])", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(hrefs(links_from_payload(c.payload)), c.links);
  }
}

}  // namespace
}  // namespace ombrix::window
