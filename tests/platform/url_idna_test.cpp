// Domain to ASCII through URL parsing, as the Web Platform Tests check it:
// testdata/wpt-url/toascii.json and IdnaTestV2.json, each input parsed as the
// host of https://<input>/x.

#include <gtest/gtest.h>

#include <fstream>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <unicode/uversion.h>

#include "platform/url.h"

namespace ombrix::url {
namespace {

using nlohmann::json;

// Stands in for a JSON escape of a lone surrogate, which nlohmann/json refuses.
constexpr std::string_view kLoneSurrogate = "<lone surrogate>";

std::string read_file(const std::string& name) {
  std::ifstream file(std::string(OMBRIX_TESTDATA_DIR) + "/" + name, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// Replaces every \uXXXX escape of a surrogate that is not part of a pair with
// kLoneSurrogate, so that the file parses and those entries can be skipped by name.
std::string mark_lone_surrogates(const std::string& text) {
  auto escape_at = [&text](size_t i) -> int {
    if (i + 6 > text.size() || text[i] != '\\' || text[i + 1] != 'u') return -1;
    return std::stoi(text.substr(i + 2, 4), nullptr, 16);
  };
  auto is_high = [](int u) { return u >= 0xd800 && u <= 0xdbff; };
  auto is_low = [](int u) { return u >= 0xdc00 && u <= 0xdfff; };
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    if (text[i] != '\\') {
      out.push_back(text[i++]);
      continue;
    }
    const int unit = escape_at(i);
    if (unit < 0) {  // Some other escape: copy it whole.
      out.append(text, i, 2);
      i += 2;
      continue;
    }
    if (is_high(unit) && is_low(escape_at(i + 6))) {
      out.append(text, i, 12);
      i += 12;
    } else if (is_high(unit) || is_low(unit)) {
      out.append(kLoneSurrogate);
      i += 6;
    } else {
      out.append(text, i, 6);
      i += 6;
    }
  }
  return out;
}

json load_json(const std::string& name) {
  json data = json::parse(mark_lone_surrogates(read_file(name)), nullptr, false);
  EXPECT_FALSE(data.is_discarded()) << name << " is not JSON";
  EXPECT_TRUE(data.is_array()) << name << " is not an array";
  return data;
}

// encodeHostEndingCodePoints of IdnaTestV2.window.js: the code points that would
// end the host are percent-encoded, so that they reach the host parser.
std::string encode_host_ending(std::string_view input) {
  std::string out;
  for (char c : input) {
    switch (c) {
      case ':': out += "%3A"; break;
      case '/': out += "%2F"; break;
      case '?': out += "%3F"; break;
      case '#': out += "%23"; break;
      case '\\': out += "%5C"; break;
      default: out.push_back(c);
    }
  }
  return out;
}

// Entries where ICU's UTS #46 data and the one behind the WPT data (Unicode
// 16.0) disagree, each with the reason and the ICU versions that disagree:
// older ones where a later Unicode version changed the entry (ICU 74 brought
// Unicode 15.1, ICU 76 Unicode 16.0), newer ones where Unicode 17.0 (ICU 78)
// assigned a code point that the data still holds unassigned. Seen on ICU 72
// (Debian 12), 76 (Debian 13) and 78 (Debian unstable). Within its versions
// an entry must still differ, outside them it must match, so that a wrong
// entry or version fails the test either way.
struct KnownDifference {
  std::string_view reason;
  int agreeing_icu;         // U_ICU_VERSION_MAJOR_NUM from which the entry matches again
  int differing_icu = 0;    // ... and from which it differs
};
constexpr int kNoIcuYet = std::numeric_limits<int>::max();

constexpr KnownDifference kCapitalSharpS = {
    "ICU before 74 maps U+1E9E LATIN CAPITAL LETTER SHARP S to \"ss\"; "
    "Unicode 15.1's UTS #46 maps it to U+00DF",
    74};
constexpr KnownDifference kGeorgianCapitals = {
    "ICU before 76 disallows the Georgian capital letters U+10A0..U+10C5; "
    "Unicode 16's UTS #46 maps them to U+2D00..U+2D25",
    76};
constexpr KnownDifference kPalochka = {
    "ICU before 76 disallows U+04C0 CYRILLIC LETTER PALOCHKA; "
    "Unicode 16's UTS #46 maps it to U+04CF",
    76};
constexpr KnownDifference kTurnedCapitals = {
    "ICU before 76 disallows U+2132 TURNED CAPITAL F and U+2183 REVERSED ONE HUNDRED; "
    "Unicode 16's UTS #46 maps them to U+214E and U+2184",
    76};
constexpr KnownDifference kHangulFillers = {
    "ICU before 76 disallows the Hangul fillers U+115F, U+1160, U+FFA0; "
    "Unicode 16's UTS #46 ignores them",
    76};
constexpr KnownDifference kKhmerInherentVowels = {
    "ICU before 76 disallows U+17B4 KHMER VOWEL INHERENT AQ; "
    "Unicode 16's UTS #46 ignores it",
    76};
constexpr KnownDifference kMusicalFormatCharacters = {
    "ICU before 76 disallows the musical format characters U+1D173..U+1D17A; "
    "Unicode 16's UTS #46 ignores them",
    76};
constexpr KnownDifference kCjkCompatibilityIdeographs = {
    "ICU before 76 disallows CJK compatibility ideographs U+2F868, U+2F874, U+2F91F, "
    "U+2F95F, U+2F9BF; "
    "Unicode 16's UTS #46 maps them to their canonical decompositions",
    76};
// Not a question of Unicode data: ICU 72, 76 and 78 alike apply the rule.
constexpr KnownDifference kBidiDigitLabel = {
    "ICU holds the all-digit label before an RTL label to RFC 5893's first Bidi condition; "
    "the newer UTS #46 behind the data accepts the name",
    kNoIcuYet};
constexpr KnownDifference kCjkExtensionJ = {
    "ICU 78 (Unicode 17) assigns the CJK Extension J ideographs U+32931 and U+32B9A; "
    "the Unicode 16 data behind the WPT data holds them unassigned (V7)",
    kNoIcuYet, 78};

const std::map<std::string, KnownDifference> kKnownDifferences = {
    {"1.\u064A", kBidiDigitLabel},
    {"\U00032931" "20.\u97F3.\uA8661.", kCjkExtensionJ},
    {"xn--20-9802c.xn--0w5a.xn--1-eg4e.", kCjkExtensionJ},
    {"xn--9-i0j5967eg3qz.ss", kCjkExtensionJ},
    {"FA\u1E9E.de", kCapitalSharpS},
    {"FA\u1E9E.DE", kCapitalSharpS},
    {"\uF951\U0002F868\U0002F874\U0002F91F\U0002F95F\U0002F9BF", kCjkCompatibilityIdeographs},
    {"=\u0338\u1899>\u0338.\u1109\u1169\u11BE-\u1874\u10A0", kGeorgianCapitals},
    {"\u2260\u1899\u226F.\uC1A3-\u1874\u10A0", kGeorgianCapitals},
    {"\U0001E925\U000E016E\uFF0E\u1844\u10AE", kGeorgianCapitals},
    {"\U0001E925\U000E016E.\u1844\u10AE", kGeorgianCapitals},
    {"\U0001E903\U000E016E.\u1844\u10AE", kGeorgianCapitals},
    {"\U0001E903.\u1844\u10AE", kGeorgianCapitals},
    {"\U0001E903\U000E016E\uFF0E\u1844\u10AE", kGeorgianCapitals},
    {"\U0001E925.\u1844\u10AE", kGeorgianCapitals},
    {"\u00DF\uFF61\U000102F3\u10AC\u0FB8", kGeorgianCapitals},
    {"\u00DF\u3002\U000102F3\u10AC\u0FB8", kGeorgianCapitals},
    {"SS\u3002\U000102F3\u10AC\u0FB8", kGeorgianCapitals},
    {"Ss\u3002\U000102F3\u10AC\u0FB8", kGeorgianCapitals},
    {"SS.\U000102F3\u10AC\u0FB8", kGeorgianCapitals},
    {"Ss.\U000102F3\u10AC\u0FB8", kGeorgianCapitals},
    {"SS\uFF61\U000102F3\u10AC\u0FB8", kGeorgianCapitals},
    {"Ss\uFF61\U000102F3\u10AC\u0FB8", kGeorgianCapitals},
    {"\u10BA\U000102F8\U000E0104\u3002\U0001D7DD\uD7F6\u103A", kGeorgianCapitals},
    {"\u10BA\U000102F8\U000E0104\u30025\uD7F6\u103A", kGeorgianCapitals},
    {"\u10BA\U000102F8.5\uD7F6\u103A", kGeorgianCapitals},
    {"\uA846\u3002\u2183\u0FB5\uB1AE-", kTurnedCapitals},
    {"\uA846\u3002\u2183\u0FB5\u1102\u116A\u11C1-", kTurnedCapitals},
    {"\u2132\u17D2.=\u0338", kTurnedCapitals},
    {"\u2132\u17D2.\u2260", kTurnedCapitals},
    {"\uA9D0\u04C0\u1BAA\u08F6\uFF0E\uB235", kPalochka},
    {"\uA9D0\u04C0\u1BAA\u08F6\uFF0E\u1102\u116F\u11BC", kPalochka},
    {"\uA9D0\u04C0\u1BAA\u08F6.\uB235", kPalochka},
    {"\uA9D0\u04C0\u1BAA\u08F6.\u1102\u116F\u11BC", kPalochka},
    {"\u3002\u3002\u10A3\u226F", kGeorgianCapitals},
    {"\u3002\u3002\u10A3>\u0338", kGeorgianCapitals},
    {"\u06B9\uFF0E\u1873\u115F", kHangulFillers},
    {"\u06B9.\u1873\u115F", kHangulFillers},
    {"SS\uAAF6\u18A5.\u22B6\u10C1\u10B6", kGeorgianCapitals},
    {"Ss\uAAF6\u18A5.\u22B6\u10C1\u2D16", kGeorgianCapitals},
    {"\u10BA.\u03A3", kGeorgianCapitals},
    {"\u10BA.\u03C2", kGeorgianCapitals},
    {"\u10BA.\u03C3", kGeorgianCapitals},
    {"\u10A1\u755D.<\u0338", kGeorgianCapitals},
    {"\u10A1\u755D.\u226E", kGeorgianCapitals},
    {"\U0001F57C\uFF0E\uFFA0", kHangulFillers},
    {"\U0001F57C.\u1160", kHangulFillers},
    {"\u03C2\u10C5\u3002\u075A", kGeorgianCapitals},
    {"\u03A3\u10C5\u3002\u075A", kGeorgianCapitals},
    {"\u03A3\u10C5.\u075A", kGeorgianCapitals},
    {"\U00010A57.\u10A9\u10B5", kGeorgianCapitals},
    {"\U00010A57.\u10A9\u2D15", kGeorgianCapitals},
    {"\u10B5\u3002\u06F0\u226E\u00DF\u0745", kGeorgianCapitals},
    {"\u10B5\u3002\u06F0<\u0338\u00DF\u0745", kGeorgianCapitals},
    {"\u10B5\u3002\u06F0\u226ESS\u0745", kGeorgianCapitals},
    {"\u10B5\u3002\u06F0<\u0338SS\u0745", kGeorgianCapitals},
    {"\u10B5\u3002\u06F0\u226ESs\u0745", kGeorgianCapitals},
    {"\u10B5\u3002\u06F0<\u0338Ss\u0745", kGeorgianCapitals},
    {"\u10B5.\u06F0<\u0338SS\u0745", kGeorgianCapitals},
    {"\u10B5.\u06F0\u226ESS\u0745", kGeorgianCapitals},
    {"\u10B5.\u06F0\u226ESs\u0745", kGeorgianCapitals},
    {"\u10B5.\u06F0<\u0338Ss\u0745", kGeorgianCapitals},
    {"\u10B6\u0366.", kGeorgianCapitals},
    {"\u08BB.\u10A3\U0001E012", kGeorgianCapitals},
    {"\u650C\uABED.\u1896-\u10B8", kGeorgianCapitals},
    {"\U0001F0B4\u10AB.\u226E", kGeorgianCapitals},
    {"\U0001F0B4\u10AB.<\u0338", kGeorgianCapitals},
    {"\U0001D175\u30029\U0001E008\u4B3A1.", kMusicalFormatCharacters},
    {"\u17B4.\uCB87-", kKhmerInherentVowels},
    {"\u17B4.\u110D\u1170\u11AE-", kKhmerInherentVowels},
    {"\u10C1\u10B16\u0318\u3002\u00DF\u1B03", kGeorgianCapitals},
    {"\u10C1\u10B16\u0318\u3002SS\u1B03", kGeorgianCapitals},
    {"\u10C1\u2D116\u0318\u3002Ss\u1B03", kGeorgianCapitals},
    {"\u10C1\u10B16\u0318.SS\u1B03", kGeorgianCapitals},
    {"\u10C1\u2D116\u0318.Ss\u1B03", kGeorgianCapitals},
};

// Checks https://<input>/x; returns the differences, empty when none.
std::string check(const std::string& input, const json& output) {
  const ParseResult result = Url::parse("https://" + input + "/x");
  const Url* url = as_url(result);
  if (output.is_null()) return url ? "parsed as " + url->href() + " but should fail" : "";
  if (!url) return "failed with \"" + std::string(to_text(std::get<UrlError>(result))) + "\"";
  const std::string want = output.get<std::string>();
  std::string diff;
  if (url->host() != want) diff += "host " + json(url->host()).dump() + "; ";
  if (url->hostname() != want) diff += "hostname " + json(url->hostname()).dump() + "; ";
  if (url->pathname() != "/x") diff += "pathname " + json(url->pathname()).dump() + "; ";
  if (url->href() != "https://" + want + "/x") diff += "href " + json(url->href()).dump() + "; ";
  return diff.empty() ? diff : diff + "want " + want;
}

void check_file(const std::string& name, bool encode) {
  const json data = load_json(name);
  int checked = 0;
  for (const auto& entry : data) {
    if (!entry.is_object()) continue;
    const std::string input = entry["input"];
    const std::string shown = "input " + json(input).dump();
    if (input.find(kLoneSurrogate) != std::string::npos) {
      std::printf("skipped: %s: holds a lone surrogate, which a UTF-8 string cannot\n",
                  shown.c_str());
      continue;
    }
    // IdnaTestV2.window.js: "cannot test empty string input through new URL()".
    if (input.empty()) continue;
    ++checked;
    const std::string diff = check(encode ? encode_host_ending(input) : input, entry["output"]);
    const auto known = kKnownDifferences.find(input);
    if (known != kKnownDifferences.end() && U_ICU_VERSION_MAJOR_NUM >= known->second.differing_icu &&
        U_ICU_VERSION_MAJOR_NUM < known->second.agreeing_icu) {
      EXPECT_FALSE(diff.empty()) << shown << " passes on ICU " << U_ICU_VERSION_MAJOR_NUM
                                 << "; correct the ICU versions on which it differs";
      std::printf("known difference: %s: %s\n", shown.c_str(), std::string(known->second.reason).c_str());
      continue;
    }
    EXPECT_TRUE(diff.empty()) << shown << ": " << diff
                              << (known != kKnownDifferences.end() ? " (a known difference, but not on this ICU)" : "");
  }
  EXPECT_GT(checked, 0);
  std::printf("%s: %d entries checked\n", name.c_str(), checked);
}

// However long the domain, a label that decodes to one starting with "xn--"
// fails, and a long result comes back whole.
TEST(UrlIdna, LongDomainsAreCheckedAsShortOnes) {
  auto repeat = [](const std::string& part, size_t times) {
    std::string out;
    for (size_t i = 0; i < times; ++i) out += part;
    return out;
  };
  struct Case {
    const char* name;
    std::string input;
    json output;  // the host, or null for a failure
  };
  const Case cases[] = {
      {"short domain, label decoding to xn--", "a.xn--xn---ooa", nullptr},
      {"505 letters before that label", repeat("a", 505) + ".xn--xn---ooa", nullptr},
      {"506 letters before that label", repeat("a", 506) + ".xn--xn---ooa", nullptr},
      {"far past any fixed buffer", repeat("a", 100000) + ".xn--xn---ooa", nullptr},
      {"long domain, valid encoded label", repeat("a", 600) + ".xn--nxasmq6b", repeat("a", 600) + ".xn--nxasmq6b"},
      {"many non-ASCII labels", repeat("\u00fc.", 400) + "com", repeat("xn--tda.", 400) + "com"},
      {"many non-ASCII labels, one decoding to xn--", repeat("\u00fc.", 400) + "xn--xn---ooa", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(check(c.input, c.output), "");
  }
}

TEST(UrlIdna, EveryToAsciiEntryMatches) { check_file("wpt-url/toascii.json", false); }

TEST(UrlIdna, EveryIdnaTestV2EntryMatches) { check_file("wpt-url/IdnaTestV2.json", true); }

}  // namespace
}  // namespace ombrix::url
