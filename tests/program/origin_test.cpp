// resolve_origin and its edge cases.

#include "program/origin.h"

#include <gtest/gtest.h>

#include "product/identity.h"

namespace ombrix::program {
namespace {

constexpr std::string_view kHttpsMessage = "OMBRIX_URL must be https (or http on localhost)";
constexpr std::string_view kNotUrl = "OMBRIX_URL is not a URL: ";

struct Case {
  const char* name;
  std::optional<std::string_view> value;
  std::string want;  // The origin's href, or the error message.
  bool error;
};

const std::string kDefault = std::string(product::kDefaultOrigin) + "/";

const Case kCases[] = {
    {"UnsetGivesDefault", std::nullopt, kDefault, false},
    {"EmptyGivesDefault", "", kDefault, false},
    {"OnlyWhiteSpaceGivesDefault", " \t\n ", kDefault, false},
    {"OnlyUnicodeWhiteSpaceGivesDefault", "\u00a0\u3000\u2028", kDefault, false},
    {"InvalidUtf8GivesDefault", "https://a\xff.example", kDefault, false},
    {"NormalisesCaseDropsDefaultPortPathQueryAndFragment",
     "  HTTPS://Example.COM:443/some/path?x=1#top  ", "https://example.com/", false},
    {"TrimsUnicodeWhiteSpaceAtBothEnds", "\u3000\u00a0https://example.com\u2003\u0085",
     "https://example.com/", false},
    {"KeepsNonDefaultHttpsPort", "https://example.com:8443/x", "https://example.com:8443/", false},
    {"HttpLocalhostWithPort", "http://localhost:3000", "http://localhost:3000/", false},
    {"HttpUpperCaseLocalhost", "http://LOCALHOST:3000", "http://localhost:3000/", false},
    {"HttpLoopbackIpv4", "http://127.0.0.1", "http://127.0.0.1/", false},
    {"HttpLoopbackIpv6WithPort", "http://[::1]:8080", "http://[::1]:8080/", false},
    {"HttpLongIpv6LoopbackNormalises", "http://[0:0:0:0:0:0:0:1]", "http://[::1]/", false},
    {"HttpDropsDefaultPortOnLocalhost", "http://localhost:80/", "http://localhost/", false},
    {"DropsUserNameAndPassword", "https://user:secret@example.com/", "https://example.com/", false},
    {"AppliesIdnaToHost", "https://B\u00fccher.example/", "https://xn--bcher-kva.example/", false},
    {"HttpOtherLoopbackRefused", "http://127.0.0.2", std::string(kHttpsMessage), true},
    {"HttpLocalhostLocaldomainRefused", "http://localhost.localdomain",
     std::string(kHttpsMessage), true},
    {"HttpRemoteHostRefused", "http://example.com", std::string(kHttpsMessage), true},
    {"FtpRefused", "ftp://example.com", std::string(kHttpsMessage), true},
    {"SchemeLessHostAndPortIsSchemeLocalhost", "localhost:3000", std::string(kHttpsMessage), true},
    {"NotAUrl", "not a url", std::string(kNotUrl) + "relative URL without a base", true},
    {"EmptyHost", "https://", std::string(kNotUrl) + "empty host", true},
    {"InvalidPort", "https://example.com:99999", std::string(kNotUrl) + "invalid port number",
     true},
    {"InvalidIpv4", "https://1.2.3.256", std::string(kNotUrl) + "invalid IPv4 address", true},
    {"InvalidIpv6", "https://[::1", std::string(kNotUrl) + "invalid IPv6 address", true},
    {"InvalidDomainCharacter", "https://exa<mple.com",
     std::string(kNotUrl) + "invalid domain character", true},
    {"InvalidInternationalDomainName", "https://xn--a.example",
     std::string(kNotUrl) + "invalid international domain name", true},
};

TEST(ResolveOrigin, EdgeCases) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const auto result = resolve_origin(c.value);
    if (c.error) {
      const auto* message = std::get_if<std::string>(&result);
      ASSERT_NE(message, nullptr) << "resolved to " << std::get<url::Url>(result).href();
      EXPECT_EQ(*message, c.want);
    } else {
      const auto* origin = std::get_if<url::Url>(&result);
      ASSERT_NE(origin, nullptr) << std::get<std::string>(result);
      EXPECT_EQ(origin->href(), c.want);
      EXPECT_EQ(origin->pathname(), "/");
      EXPECT_TRUE(origin->username().empty());
      EXPECT_FALSE(origin->query().has_value());
      EXPECT_FALSE(origin->fragment().has_value());
    }
  }
}

}  // namespace
}  // namespace ombrix::program
