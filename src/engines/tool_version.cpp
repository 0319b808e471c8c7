/*
 * Cuts the text into tokens and tries them in order until one parses as three numbers. The tokens
 * are views into the caller's text, so they must not outlive it.
 */
#include "engines/tool_version.h"

#include <cstdint>
#include <limits>
#include <vector>

#include "platform/utf8.h"

namespace ombrix::engines {
namespace {

std::optional<uint32_t> parse_u32_digits(std::string_view digits) {
  if (digits.empty()) return std::nullopt;
  uint64_t value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<uint64_t>(c - '0');
    // Checked after each digit, so the 64-bit value cannot overflow however long the input:
    // 4294967295 passes, 4294967296 gives nothing.
    if (value > std::numeric_limits<uint32_t>::max()) return std::nullopt;
  }
  return static_cast<uint32_t>(value);
}

// An unsigned integer as the usual integer parsers take it: digits, optionally led by '+'.
std::optional<uint32_t> parse_u32(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  return parse_u32_digits(text);
}

std::vector<std::string_view> tokens(std::string_view text) {
  std::vector<std::string_view> out;
  size_t start = 0;
  for (size_t at = 0; at < text.size();) {
    const size_t here = at;
    const std::optional<char32_t> c = platform::next_code_point(text, at);
    if (c && (*c == U'v' || *c == U'(' || *c == U')' || platform::is_white_space(*c))) {
      out.push_back(text.substr(start, here - start));
      // The decoder has moved `at` past the separator, which therefore lands in neither token.
      // Neighbouring separators yield empty tokens, which version_of rejects for want of a dot.
      start = at;
    }
  }
  out.push_back(text.substr(start));
  return out;
}

std::optional<Version> version_of(std::string_view token) {
  const size_t first = token.find('.');
  if (first == std::string_view::npos) return std::nullopt;
  const size_t second = token.find('.', first + 1);
  if (second == std::string_view::npos) return std::nullopt;
  const std::optional<uint32_t> major = parse_u32(token.substr(0, first));
  const std::optional<uint32_t> minor = parse_u32(token.substr(first + 1, second - first - 1));
  std::string_view third = token.substr(second + 1);
  third = third.substr(0, third.find('.'));
  // With digits only, the search gives npos and min takes the whole part. "3-beta" gives 1, so the
  // patch is 3; "+3" gives 0, and the empty digits are refused.
  const size_t digits = std::min(third.find_first_not_of("0123456789"), third.size());
  const std::optional<uint32_t> patch = parse_u32_digits(third.substr(0, digits));
  if (!major || !minor || !patch) return std::nullopt;
  return Version{*major, *minor, *patch};
}

}  // namespace

std::optional<Version> parse_version(std::string_view text) {
  for (std::string_view token : tokens(text)) {
    if (std::optional<Version> version = version_of(token)) return version;
  }
  return std::nullopt;
}

}  // namespace ombrix::engines
