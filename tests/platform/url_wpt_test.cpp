// Conformance of the URL parser with the Web Platform Tests data
// (testdata/wpt-url/urltestdata.json, percent-encoding.json) and with our own
// cases in the same format (testdata/url-extra.json).

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>

#include "platform/url.h"

namespace ombrix::url {
namespace {

using nlohmann::json;

json load_json(const std::string& name) {
  std::ifstream file(std::string(OMBRIX_TESTDATA_DIR) + "/" + name, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  json data = json::parse(text.str(), nullptr, false);
  EXPECT_FALSE(data.is_discarded()) << name << " is not JSON";
  EXPECT_TRUE(data.is_array()) << name << " is not an array";
  return data;
}

// The application/x-www-form-urlencoded serializer, to compare with the
// "searchParams" member (the URLSearchParams of the URL's query).
std::string serialize_form(const std::vector<std::pair<std::string, std::string>>& pairs) {
  std::string out;
  for (const auto& [name, value] : pairs) {
    if (!out.empty()) out.push_back('&');
    out += percent_encode(name, PercentEncodeSet::application_x_www_form_urlencoded);
    out.push_back('=');
    out += percent_encode(value, PercentEncodeSet::application_x_www_form_urlencoded);
  }
  return out;
}

std::string describe(const json& entry) {
  std::string text = "input " + json(entry["input"]).dump();
  if (entry.contains("base") && entry["base"].is_string()) text += " base " + entry["base"].dump();
  return text;
}

// Checks one entry of the urltestdata format; returns the differences, empty
// when the parser meets every expectation of the entry.
std::string check_url_entry(const json& entry) {
  std::string diff;
  auto expect = [&diff](std::string_view what, const std::string& got, const json& want) {
    if (!want.is_string() || got != want.get<std::string>()) {
      diff += std::string(what) + ": got " + json(got).dump() + ", want " + want.dump() + "; ";
    }
  };
  std::optional<ParseResult> base_result;
  const Url* base = nullptr;
  if (entry.contains("base") && entry["base"].is_string()) {
    base_result = Url::parse(entry["base"].get<std::string>());
    base = as_url(*base_result);
  }
  const bool want_failure = entry.value("failure", false);
  if (base_result && !base) {
    // new URL(input, base) throws when the base does not parse.
    if (!want_failure) diff += "base does not parse; ";
    return diff;
  }
  const ParseResult result = Url::parse(entry["input"].get<std::string>(), base);
  const Url* url = as_url(result);
  if (want_failure) {
    if (url) return "parsed as " + url->href() + " but should fail; ";
    if (entry.contains("error")) {
      expect("error", std::string(to_text(std::get<UrlError>(result))), entry["error"]);
    }
    return diff;
  }
  if (!url) return "failed with \"" + std::string(to_text(std::get<UrlError>(result))) + "\"; ";
  expect("href", url->href(), entry["href"]);
  expect("protocol", url->protocol(), entry["protocol"]);
  expect("username", url->username(), entry["username"]);
  expect("password", url->password(), entry["password"]);
  expect("host", url->host(), entry["host"]);
  expect("hostname", url->hostname(), entry["hostname"]);
  expect("port", url->port(), entry["port"]);
  expect("pathname", url->pathname(), entry["pathname"]);
  expect("search", url->search(), entry["search"]);
  expect("hash", url->hash(), entry["hash"]);
  if (entry.contains("origin")) expect("origin", url->origin().serialize(), entry["origin"]);
  if (entry.contains("searchParams")) {
    expect("searchParams", serialize_form(parse_form_urlencoded(url->query().value_or(""))),
           entry["searchParams"]);
  }
  // Our own members (testdata/url-extra.json).
  if (entry.contains("queryPairs")) {
    const json got = parse_form_urlencoded(url->query().value_or(""));
    if (got != entry["queryPairs"]) {
      diff += "queryPairs: got " + got.dump() + ", want " + entry["queryPairs"].dump() + "; ";
    }
  }
  for (const char* key : {"sameOriginAs", "notSameOriginAs"}) {
    if (!entry.contains(key)) continue;
    const bool want_same = std::string_view(key) == "sameOriginAs";
    for (const auto& other_text : entry[key]) {
      const ParseResult other = Url::parse(other_text.get<std::string>());
      const Url* other_url = as_url(other);
      if (!other_url) {
        diff += other_text.dump() + " does not parse; ";
      } else if (url->origin().same_origin(other_url->origin()) != want_same ||
                 other_url->origin().same_origin(url->origin()) != want_same) {
        diff += std::string(want_same ? "not " : "") + "same origin as " + other_text.dump() + "; ";
      }
    }
  }
  // The serialisation parses again to itself (the Standard's idempotence goal).
  const ParseResult again = Url::parse(url->href());
  if (!as_url(again) || as_url(again)->href() != url->href()) diff += "href does not round-trip; ";
  return diff;
}

// Entries that cannot pass, by input, with the reason. Each must still differ;
// one that passes makes the test fail so that the list stays true.
const std::map<std::string, std::string> kKnownUrlDifferences = {};

void check_url_file(const std::string& name) {
  const json data = load_json(name);
  int checked = 0;
  for (const auto& entry : data) {
    if (!entry.is_object()) continue;  // Comments.
    ++checked;
    const std::string diff = check_url_entry(entry);
    const auto known = kKnownUrlDifferences.find(entry["input"].get<std::string>());
    if (known != kKnownUrlDifferences.end()) {
      EXPECT_FALSE(diff.empty()) << describe(entry)
                                 << " passes; remove it from the known differences";
      std::printf("known difference: %s: %s\n", describe(entry).c_str(), known->second.c_str());
      continue;
    }
    EXPECT_TRUE(diff.empty()) << describe(entry) << ": " << diff;
  }
  EXPECT_GT(checked, 0);
  std::printf("%s: %d entries checked\n", name.c_str(), checked);
}

TEST(UrlWpt, EveryUrlTestDataEntryMatches) { check_url_file("wpt-url/urltestdata.json"); }

TEST(UrlWpt, EveryExtraEntryMatches) { check_url_file("url-extra.json"); }

TEST(UrlWpt, EveryPercentEncodingEntryMatchesInUtf8) {
  // The parser only encodes to UTF-8 (the URL API always does); the other
  // encodings of the file apply to documents in legacy encodings.
  const json data = load_json("wpt-url/percent-encoding.json");
  int checked = 0;
  for (const auto& entry : data) {
    if (!entry.is_object()) continue;
    ++checked;
    const std::string input = entry["input"];
    const std::string want = entry["output"]["utf-8"];
    SCOPED_TRACE("input " + json(input).dump());
    const ParseResult result = Url::parse("https://doesnotmatter.invalid/?" + input + "#" + input);
    const Url* url = as_url(result);
    ASSERT_NE(url, nullptr);
    EXPECT_EQ(url->search(), "?" + want);
    EXPECT_EQ(url->hash(), "#" + want);
  }
  EXPECT_GT(checked, 0);
}

}  // namespace
}  // namespace ombrix::url
