#include "engines/event_type.h"

#include <cstring>

namespace ombrix::engines {

namespace {

constexpr size_t kNone = std::string_view::npos;

bool is_json_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

size_t skip_space(std::string_view s, size_t at) {
  while (at < s.size() && is_json_space(s[at])) ++at;
  return at;
}

// `at` is at an opening quote: the position after the closing one, or kNone.
// A quote counts as closing when an even number of backslashes precede it.
size_t skip_string(std::string_view s, size_t at) {
  size_t from = at + 1;
  for (;;) {
    const void* found = std::memchr(s.data() + from, '"', s.size() - from);
    if (found == nullptr) return kNone;
    const size_t quote = static_cast<size_t>(static_cast<const char*>(found) - s.data());
    size_t backslashes = 0;
    while (quote - backslashes > at + 1 && s[quote - backslashes - 1] == '\\') ++backslashes;
    if (backslashes % 2 == 0) return quote + 1;
    from = quote + 1;
  }
}

// The contents of the string at `at` when it holds no escape, so that its
// bytes are its text; nothing otherwise. `end` becomes the position after it.
std::optional<std::string_view> plain_string(std::string_view s, size_t at, size_t& end) {
  end = skip_string(s, at);
  if (end == kNone) return std::nullopt;
  const std::string_view contents = s.substr(at + 1, end - at - 2);
  if (contents.find('\\') != std::string_view::npos) return std::nullopt;
  return contents;
}

// The position after the value at `at`, or kNone.
size_t skip_value(std::string_view s, size_t at) {
  if (at >= s.size()) return kNone;
  if (s[at] == '"') return skip_string(s, at);
  if (s[at] != '{' && s[at] != '[') {
    while (at < s.size() && s[at] != ',' && s[at] != '}' && !is_json_space(s[at])) ++at;
    return at;
  }
  int depth = 0;
  while (at < s.size()) {
    const char c = s[at];
    if (c == '"') {
      at = skip_string(s, at);
      if (at == kNone) return kNone;
      continue;
    }
    if (c == '{' || c == '[') {
      ++depth;
    } else if ((c == '}' || c == ']') && --depth == 0) {
      return at + 1;
    }
    ++at;
  }
  return kNone;
}

}  // namespace

std::optional<std::string_view> peek_event_type(std::string_view line) {
  if (line.empty() || line.front() != '{') return std::string_view();
  std::string_view type;
  size_t at = skip_space(line, 1);
  if (at < line.size() && line[at] == '}') return type;
  for (;;) {
    if (at >= line.size() || line[at] != '"') return std::nullopt;
    size_t end = 0;
    const std::optional<std::string_view> key = plain_string(line, at, end);
    if (!key) return std::nullopt;
    at = skip_space(line, end);
    if (at >= line.size() || line[at] != ':') return std::nullopt;
    at = skip_space(line, at + 1);
    if (*key == "type" && at < line.size() && line[at] == '"') {
      const std::optional<std::string_view> value = plain_string(line, at, end);
      if (!value) return std::nullopt;
      type = *value;
      at = end;
    } else {
      if (*key == "type") type = {};
      at = skip_value(line, at);
      if (at == kNone) return std::nullopt;
    }
    at = skip_space(line, at);
    if (at < line.size() && line[at] == ',') {
      at = skip_space(line, at + 1);
    } else if (at < line.size() && line[at] == '}') {
      return type;
    } else {
      return std::nullopt;
    }
  }
}

}  // namespace ombrix::engines
