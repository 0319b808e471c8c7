/*
 * Builds the three sign-in addresses for several origins and compares each with its complete
 * expected string, so a doubled slash or a lost port shows up. Every origin in the table already
 * ends in a slash, and the fixed path must follow it without a second one. The challenge travels
 * in the query, while code and verifier sit in the fragment, which browsers do not send to the
 * server.
 */
#include "window/service_urls.h"

#include <gtest/gtest.h>

#include "support/parsed_url.h"

namespace ombrix::window {
namespace {

using testing::parsed_url;

TEST(ServiceUrls, JoinTheFixedPathsOntoTheOrigin) {
  struct Case {
    const char* name;
    const char* origin;
    const char* authorize;
    const char* signin_page;
    const char* signin_error;
  };
  // The rows differ only in the origin: no port, an explicit port, and a bracketed IPv6 host whose
  // own colons must not be confused with the port's.
  const Case cases[] = {
      {"default https origin", "https://ombrix.app/",
       "https://ombrix.app/desktop/authorize?challenge=E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM",
       "https://ombrix.app/desktop/signin#code=abcdefghijklmnop&verifier=dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk",
       "https://ombrix.app/signin?error=1"},
      {"local service with a port", "http://localhost:3000/",
       "http://localhost:3000/desktop/authorize?challenge=E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM",
       "http://localhost:3000/desktop/signin#code=abcdefghijklmnop&verifier=dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk",
       "http://localhost:3000/signin?error=1"},
      {"IPv6 loopback", "http://[::1]:8080/",
       "http://[::1]:8080/desktop/authorize?challenge=E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM",
       "http://[::1]:8080/desktop/signin#code=abcdefghijklmnop&verifier=dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk",
       "http://[::1]:8080/signin?error=1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const url::Url origin = parsed_url(c.origin);
    EXPECT_EQ(authorize_url(origin, "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM").href(), c.authorize);
    EXPECT_EQ(signin_page_url(origin, "abcdefghijklmnop", "dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk").href(),
              c.signin_page);
    EXPECT_EQ(signin_error_url(origin).href(), c.signin_error);
  }
}

}  // namespace
}  // namespace ombrix::window
