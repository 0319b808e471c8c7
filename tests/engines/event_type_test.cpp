/*
 * Runs single lines through peek_event_type and checks each result twice: against the text
 * expected in the table, and against a full nlohmann parse of the same line. Three outcomes are
 * kept apart: a type text, an empty text for valid JSON without a usable string type, and nullopt
 * where the peek leaves the line to the parser. The second check runs only when both sides gave an
 * answer, so a deferred line is judged by the table alone.
 */
#include "engines/event_type.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace ombrix::engines {
namespace {

// What a parser makes of the line's top-level "type": its text, or the empty
// text when the value is no object or the member is missing or not a string.
std::optional<std::string> parsed_type(const std::string& line) {
  // With exceptions turned off, the parser reports malformed text as a discarded value instead of
  // throwing.
  const auto value = nlohmann::json::parse(line, nullptr, false);
  if (value.is_discarded()) return std::nullopt;
  if (!value.is_object()) return "";
  // The parser keeps the last of two equal keys, which is why the peek must also give "assistant"
  // for a line with type "user" followed by type "assistant".
  const auto it = value.find("type");
  return it != value.end() && it->is_string() ? it->get<std::string>() : "";
}

TEST(PeekEventType, AgreesWithTheParserOrDefersToIt) {
  struct Case {
    const char* name;
    std::string line;
    std::optional<std::string> expected;
  } cases[] = {
      {"plain event", R"({"type":"assistant","message":{"content":[]}})", "assistant"},
      {"white space around the tokens", "{ \"type\" :\t\"result\" , \"x\" : 1 }", "result"},
      {"nested type members do not count", R"({"message":{"type":"result"},"type":"user"})", "user"},
      {"quotes escaped inside strings", R"({"x":"a \"type\":\"result\" b","type":"user"})", "user"},
      {"a string ending in an escaped backslash", R"({"x":"ends in \\","type":"user"})", "user"},
      {"brackets inside nested strings", R"({"a":[{"b":"]}"},[]],"type":"result"})", "result"},
      {"numbers and literals between members", R"({"n":-1.5e3,"b":true,"z":null,"type":"result"})", "result"},
      {"the last of two type members wins", R"({"type":"user","type":"assistant"})", "assistant"},
      {"a later type that is not a string", R"({"type":"assistant","type":3})", ""},
      {"type that is not a string", R"({"type":["assistant"]})", ""},
      {"no type member", R"({"result":"x"})", ""},
      {"empty object", "{}", ""},
      {"array", R"(["type","assistant"])", ""},
      {"string", R"("assistant")", ""},
      {"number", "42", ""},
      {"escaped key is left to the parser", R"({"typ\u0065":"assistant"})", std::nullopt},
      {"escaped value is left to the parser", R"({"type":"assist\u0061nt"})", std::nullopt},
      {"unterminated line is left to the parser", R"({"type":"res)", std::nullopt},
      {"missing colon is left to the parser", R"({"type" "result"})", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<std::string_view> peeked = peek_event_type(c.line);
    // An empty text and nullopt are different results here: "{}" must give the first, an
    // unterminated line the second.
    EXPECT_EQ(peeked ? std::optional<std::string>(*peeked) : std::nullopt, c.expected);
    // Whatever it tells of a JSON line must be what the parser finds.
    if (const auto parsed = parsed_type(c.line); parsed && peeked) {
      EXPECT_EQ(*peeked, *parsed);
    }
  }
}

}  // namespace
}  // namespace ombrix::engines
