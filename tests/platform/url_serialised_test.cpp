// The parser's shortcut for URLs already in their serialised form must give
// exactly what the state machine gives: checked on URLs it takes, on near
// misses that it must leave to the state machine, and on every WPT input.

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "platform/url_parser.h"

namespace ombrix::url {
namespace {

// Every part of a parse result, as one comparable text.
std::string describe(const ParseResult& result) {
  const Url* url = as_url(result);
  if (url == nullptr) return "failure: " + std::string(to_text(std::get<UrlError>(result)));
  return url->href() + " | " + url->scheme() + " | " + url->username() + " | " + url->password() +
         " | " + (url->has_host() ? url->hostname() : "(no host)") + " | " + url->port() + " | " +
         url->pathname() + " | " + url->query().value_or("(no query)") + " | " +
         url->fragment().value_or("(no fragment)") + " | " + (url->has_opaque_path() ? "opaque" : "");
}

void expect_same_as_state_machine(std::string_view input, const Url* base = nullptr) {
  EXPECT_EQ(describe(Url::parse(input, base)), describe(Parser::parse(input, base, false)))
      << "input " << nlohmann::json(std::string(input)).dump();
}

TEST(UrlSerialisedShortcut, AgreesWithTheStateMachine) {
  const char* const inputs[] = {
      // Taken by the shortcut.
      "https://ombrix.app/desktop/agents/pair?token=omdev_abc&device=42",
      "http://example.org:8080/a//b/c.d?e=f&g#h#i",
      "ws://h/", "wss://a-b_c.example./x|y", "ftp://h.example/x?", "https://h/#",
      // Left to the state machine: each differs from its serialisation, or
      // needs a check the shortcut does not make.
      "HTTP://h/", "http://H/", "http://h:80/", "https://h:443/", "http://h:0080/",
      "http://h:65535/", "http://h:65536/", "http://h:123456/", "http://h:/", "http://h",
      "http://h?q", "http://h/./a", "http://h/a/..", "http://h/a/.b", "http://h/%2e/",
      "http://h/%2E%2e", "http://h/a b", "http://h/a^", "http://h/{}", "http://h/a?'",
      "http://h/a?\"", "http://h/a#`", "http://h/a#<", "http://h/a\\b", "http://u@h/",
      "http://u:p@h/", "http://[::1]/", "http://1.2.3.4/", "http://0x7f.1/", "http://h.09/",
      "http://xn--nxasmq6b/", "http://a.XN--nxasmq6b/", "http://xn--/", "http://h%41/",
      "http://h/\xc3\xa9", "http://h\xc3\xa9/", "http://h/a\tb", " http://h/ ", "http://h/\x01",
      "file:///tmp/x", "sc://h/", "http:/h/",
      "http:h/", "http:///h/", "https://h//",
  };
  for (const char* input : inputs) expect_same_as_state_machine(input);
  // A NUL in the fragment, which must be escaped.
  expect_same_as_state_machine(std::string_view("http://h/#a\0b", 13));
  // With a base of the same scheme, and of another.
  for (const char* base_text : {"http://example.org/foo/bar", "https://other/"}) {
    const ParseResult base = Url::parse(base_text);
    ASSERT_NE(as_url(base), nullptr);
    for (const char* input : inputs) expect_same_as_state_machine(input, as_url(base));
  }
}

TEST(UrlSerialisedShortcut, AgreesWithTheStateMachineOnEveryWptInput) {
  std::ifstream file(std::string(OMBRIX_TESTDATA_DIR) + "/wpt-url/urltestdata.json",
                     std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  const auto data = nlohmann::json::parse(text.str(), nullptr, false);
  ASSERT_TRUE(data.is_array());
  size_t compared = 0;
  for (const auto& entry : data) {
    if (!entry.is_object()) continue;
    const std::string input = entry["input"].get<std::string>();
    std::optional<ParseResult> base;
    if (entry["base"].is_string()) {
      const std::string base_text = entry["base"].get<std::string>();
      expect_same_as_state_machine(base_text);
      base = Url::parse(base_text);
    }
    expect_same_as_state_machine(input, base ? as_url(*base) : nullptr);
    ++compared;
  }
  EXPECT_GT(compared, 800u);
}

}  // namespace
}  // namespace ombrix::url
