// The URL module's functions beyond parsing: the percent-encode sets, decoding,
// the form-urlencoded parser on bytes no URL carries, origins built by hand,
// error texts, and parsing from several threads at once.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/url.h"

namespace ombrix::url {
namespace {

// Every printable ASCII character, and one non-ASCII character.
constexpr std::string_view kPrintable =
    " !\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`"
    "abcdefghijklmnopqrstuvwxyz{|}~";

// The input holds every printable character, so a set fails both for escaping one too many and for
// missing one. Only the component and form sets escape the percent sign itself; with the others,
// escapes already in the text stay as they are. SpecialQuery differs from Query in the apostrophe
// alone, which becomes %27.
TEST(UrlPercentEncode, EachSetEncodesExactlyItsCharacters) {
  struct Case {
    const char* name;
    PercentEncodeSet set;
    std::string_view want;
  };
  const Case cases[] = {
      {"C0Control", PercentEncodeSet::c0_control, kPrintable},
      {"Fragment", PercentEncodeSet::fragment,
       "%20!%22#$%&'()*+,-./0123456789:;%3C=%3E?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_%60"
       "abcdefghijklmnopqrstuvwxyz{|}~"},
      {"Query", PercentEncodeSet::query,
       "%20!%22%23$%&'()*+,-./0123456789:;%3C=%3E?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`"
       "abcdefghijklmnopqrstuvwxyz{|}~"},
      {"SpecialQuery", PercentEncodeSet::special_query,
       "%20!%22%23$%&%27()*+,-./0123456789:;%3C=%3E?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`"
       "abcdefghijklmnopqrstuvwxyz{|}~"},
      {"Path", PercentEncodeSet::path,
       "%20!%22%23$%&'()*+,-./0123456789:;%3C=%3E%3F@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]%5E_%60"
       "abcdefghijklmnopqrstuvwxyz%7B|%7D~"},
      {"Userinfo", PercentEncodeSet::userinfo,
       "%20!%22%23$%&'()*+,-.%2F0123456789%3A%3B%3C%3D%3E%3F%40ABCDEFGHIJKLMNOPQRSTUVWXYZ"
       "%5B%5C%5D%5E_%60abcdefghijklmnopqrstuvwxyz%7B%7C%7D~"},
      {"Component", PercentEncodeSet::component,
       "%20!%22%23%24%25%26'()*%2B%2C-.%2F0123456789%3A%3B%3C%3D%3E%3F%40"
       "ABCDEFGHIJKLMNOPQRSTUVWXYZ%5B%5C%5D%5E_%60abcdefghijklmnopqrstuvwxyz%7B%7C%7D~"},
      {"FormUrlencodedTurnsSpaceIntoPlus", PercentEncodeSet::application_x_www_form_urlencoded,
       "+%21%22%23%24%25%26%27%28%29*%2B%2C-.%2F0123456789%3A%3B%3C%3D%3E%3F%40"
       "ABCDEFGHIJKLMNOPQRSTUVWXYZ%5B%5C%5D%5E_%60abcdefghijklmnopqrstuvwxyz%7B%7C%7D%7E"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(percent_encode(kPrintable, c.set), c.want);
    // Controls, DEL and every non-ASCII byte are in every set.
    EXPECT_EQ(percent_encode("\x01\x1f\x7f\xc3\xa9", c.set), "%01%1F%7F%C3%A9");
  }
}

// Only a percent sign followed by two hexadecimal digits is decoded, so "%zz%4" comes back
// unchanged.
TEST(UrlPercentDecode, DecodesValidEscapesAndKeepsTheRest) {
  struct Case {
    const char* name;
    std::string_view input;
    std::string_view want;
  };
  // The last row gives its length of 2, because a view made from the literal alone would stop at
  // the NUL. It also shows that the result is plain bytes, which need not be UTF-8.
  const Case cases[] = {
      {"Plain", "abc", "abc"},
      {"UpperAndLowerHex", "%41%6a%2F", "Aj/"},
      {"Utf8Bytes", "%C3%A9", "\xc3\xa9"},
      {"InvalidEscapeKept", "%zz%4", "%zz%4"},
      {"LonePercentAtEnd", "a%", "a%"},
      {"PlusIsNotSpace", "a+b", "a+b"},
      {"BytesNotUtf8", "%FF%00", std::string_view("\xff\0", 2)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(percent_decode(c.input), c.want);
  }
}

TEST(UrlFormUrlencoded, ParsesPairsInOrder) {
  using Pairs = std::vector<std::pair<std::string, std::string>>;
  struct Case {
    const char* name;
    std::string_view input;
    Pairs want;
  };
  // Empty pieces between separators give no pair, and the first equals sign splits a piece, so
  // "a=b=c" has the value "b=c". A plus becomes a space before escapes are decoded: "%2B+" gives a
  // plus and a space, where the other order would give two spaces. "a" and "b=" both get an empty
  // value, so the result does not tell the two forms apart.
  const Case cases[] = {
      {"Empty", "", {}},
      {"OnlySeparators", "&&&", {}},
      {"RepeatedNamesKeepOrder", "a=1&b=2&a=3", {{"a", "1"}, {"b", "2"}, {"a", "3"}}},
      {"NameWithoutValue", "a&b=", {{"a", ""}, {"b", ""}}},
      {"ValueKeepsLaterEquals", "a=b=c", {{"a", "b=c"}}},
      {"PlusIsSpaceButEncodedPlusIsNot", "a+b=%2B+", {{"a b", "+ "}}},
      {"InvalidUtf8BecomesReplacementCharacter", "%FF=%C3", {{"\xef\xbf\xbd", "\xef\xbf\xbd"}}},
      {"RawUtf8PassesThrough", "\xc3\xa9=\xe2\x82\xac", {{"\xc3\xa9", "\xe2\x82\xac"}}},
      {"QuestionMarkIsPartOfTheName", "?a=b", {{"?a", "b"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(parse_form_urlencoded(c.input), c.want);
  }
}

// The loop checks just the pairs listed, so a new UrlError needs a row of its own here.
TEST(UrlErrors, EveryKindHasItsText) {
  const std::pair<UrlError, std::string_view> cases[] = {
      {UrlError::empty_host, "empty host"},
      {UrlError::invalid_idn, "invalid international domain name"},
      {UrlError::invalid_port, "invalid port number"},
      {UrlError::invalid_ipv4, "invalid IPv4 address"},
      {UrlError::invalid_ipv6, "invalid IPv6 address"},
      {UrlError::invalid_domain_character, "invalid domain character"},
      {UrlError::relative_without_base, "relative URL without a base"},
      {UrlError::relative_with_cannot_be_base, "relative URL with a cannot-be-a-base base"},
  };
  for (const auto& [error, text] : cases) EXPECT_EQ(to_text(error), text);
}

// An absent port stands for the scheme's default, 443 for https and 80 for http, so https with 443
// equals https without a port, while 8443 does not. Two default-constructed origins are opaque and
// do not match, although their fields are the same.
TEST(UrlOrigin, SameOriginTreatsAnAbsentPortAsTheDefault) {
  struct Case {
    const char* name;
    Origin a;
    Origin b;
    bool same;
  };
  const Case cases[] = {
      {"ExplicitDefaultPortMatchesAbsentPort", {false, "https", "example.com", 443},
       {false, "https", "example.com", std::nullopt}, true},
      {"OtherPortDiffers", {false, "https", "example.com", 8443},
       {false, "https", "example.com", std::nullopt}, false},
      {"HttpDefaultIs80", {false, "http", "example.com", 80},
       {false, "http", "example.com", std::nullopt}, true},
      {"SchemeDiffers", {false, "http", "example.com", std::nullopt},
       {false, "https", "example.com", std::nullopt}, false},
      {"HostDiffers", {false, "https", "a.example", std::nullopt},
       {false, "https", "b.example", std::nullopt}, false},
      {"OpaqueNeverMatches", {}, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Asked both ways round, since the absent port may be on either side.
    EXPECT_EQ(c.a.same_origin(c.b), c.same);
    EXPECT_EQ(c.b.same_origin(c.a), c.same);
  }
}

// The brackets of an IPv6 address are part of the host field, and a port is written only when
// there is one.
TEST(UrlOrigin, SerializesTupleAndOpaqueOrigins) {
  EXPECT_EQ((Origin{false, "https", "example.com", std::nullopt}).serialize(),
            "https://example.com");
  EXPECT_EQ((Origin{false, "http", "[::1]", 8080}).serialize(), "http://[::1]:8080");
  EXPECT_EQ(Origin{}.serialize(), "null");
}

TEST(UrlParse, IllFormedUtf8BecomesReplacementCharacter) {
  // The literal is split after \xff because a hexadecimal escape takes in all the hexadecimal
  // digits that follow, and the b is one.
  const ParseResult result = Url::parse("https://example.com/a\xff" "b?\xc3#\xe2\x82");
  const Url* url = as_url(result);
  ASSERT_NE(url, nullptr);
  // Each ill-formed sequence becomes U+FFFD, whose UTF-8 bytes EF BF BD are then escaped. The
  // unfinished e2 82 in the fragment counts as one sequence and gives one replacement, not two.
  EXPECT_EQ(url->href(), "https://example.com/a%EF%BF%BDb?%EF%BF%BD#%EF%BF%BD");
  // The same byte in a host makes the whole parse fail instead of being replaced and kept.
  EXPECT_EQ(std::get<UrlError>(Url::parse("https://a\xff/")), UrlError::invalid_idn);
}

// The scheme and host are lowercased, the port 443 is dropped as the default of https, and
// "/a/../b" shrinks to "/b", so both inputs end up as the same text.
TEST(UrlParse, EqualUrlsCompareEqualByHref) {
  const ParseResult a = Url::parse("HTTPS://Example.COM:443/a/../b");
  const ParseResult b = Url::parse("https://example.com/b");
  ASSERT_NE(as_url(a), nullptr);
  ASSERT_NE(as_url(b), nullptr);
  EXPECT_EQ(*as_url(a), *as_url(b));
}

TEST(UrlParse, ManyThreadsParseInternationalHostsAtOnce) {
  // The UTS #46 object is shared by every thread; results must not mix.
  std::vector<std::thread> threads;
  std::atomic<int> wrong{0};
  // Odd and even threads parse different hosts, so a result that crossed over from another thread
  // shows up as a wrong href.
  for (int t = 0; t < 8; ++t) {
    // t is copied because the loop changes it while the threads run. wrong is shared by reference,
    // which works because it is atomic and outlives the threads joined below.
    threads.emplace_back([t, &wrong] {
      // "cher" is a literal of its own because its c would otherwise be read as part of the escape
      // before it.
      const std::string input =
          t % 2 ? "https://B\xc3\xbc" "cher.example/" : "https://fa\xc3\x9f.de/";
      // The capital B is lowercased before encoding, and the sharp s is kept as a character of its
      // own: the second host becomes "xn--fa-hia.de" and not "fass.de".
      const std::string want =
          t % 2 ? "https://xn--bcher-kva.example/" : "https://xn--fa-hia.de/";
      for (int i = 0; i < 2000; ++i) {
        const ParseResult result = Url::parse(input);
        const Url* url = as_url(result);
        // Failures are only counted here and checked once after the joins, so 16000 parses give a
        // single report.
        if (!url || url->href() != want) ++wrong;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
}  // namespace ombrix::url
