#include "platform/utf8.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace ombrix::platform {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
// A code point takes at most four bytes, so ICU's macros (which count in int32_t)
// only ever see a window that small, whatever the size of the text.
constexpr size_t kMaxSequence = 4;

// Decodes the code point at `at` and moves `at` past it, or past the maximal
// ill-formed subpart (then the result is negative).
UChar32 decode_at(std::string_view text, size_t& at) {
  const size_t window = std::min(kMaxSequence, text.size() - at);
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data() + at);
  int32_t used = 0;
  UChar32 c = 0;
  U8_NEXT(bytes, used, static_cast<int32_t>(window), c);
  at += static_cast<size_t>(used);
  return c;
}

// Decodes the code point that ends at `end` (not before `begin`) and moves `end`
// back to its start; negative when the bytes there are ill-formed.
UChar32 previous_code_point(std::string_view text, size_t begin, size_t& end) {
  const size_t window = std::min(kMaxSequence, end - begin);
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data() + end - window);
  auto used = static_cast<int32_t>(window);
  UChar32 c = 0;
  U8_PREV(bytes, 0, used, c);
  end -= window - static_cast<size_t>(used);
  return c;
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
  size_t at = 0;
  while (at < bytes.size()) {
    // ASCII is by far the common case in event streams: pass over it eight
    // bytes at a time, and decode only what has a high bit set.
    uint64_t word = 0;
    if (bytes.size() - at >= sizeof word) {
      std::memcpy(&word, bytes.data() + at, sizeof word);
      if ((word & 0x8080808080808080u) == 0) {
        at += sizeof word;
        continue;
      }
    }
    if (static_cast<uint8_t>(bytes[at]) < 0x80) {
      ++at;
    } else if (decode_at(bytes, at) < 0) {
      return false;
    }
  }
  return true;
}

std::string decode_utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  size_t at = 0;
  while (at < bytes.size()) {
    const size_t start = at;
    if (decode_at(bytes, at) < 0) {
      out += kReplacement;
    } else {
      out += bytes.substr(start, at - start);
    }
  }
  return out;
}

std::optional<char32_t> next_code_point(std::string_view text, size_t& at) {
  const UChar32 c = decode_at(text, at);
  if (c < 0) return std::nullopt;
  return static_cast<char32_t>(c);
}

bool is_white_space(char32_t c) { return u_isUWhiteSpace(static_cast<UChar32>(c)); }

std::optional<std::u32string> to_code_points(std::string_view bytes) {
  std::u32string points;
  points.reserve(bytes.size());
  for (size_t at = 0; at < bytes.size();) {
    const UChar32 c = decode_at(bytes, at);
    if (c < 0) return std::nullopt;
    points.push_back(static_cast<char32_t>(c));
  }
  return points;
}

std::string from_code_points(std::u32string_view points) {
  std::string out;
  out.reserve(points.size());
  for (char32_t c : points) {
    uint8_t buffer[U8_MAX_LENGTH];
    int32_t length = 0;
    U8_APPEND_UNSAFE(buffer, length, static_cast<UChar32>(c));
    out.append(reinterpret_cast<const char*>(buffer), static_cast<size_t>(length));
  }
  return out;
}

std::string_view trim_white_space(std::string_view text) {
  size_t begin = 0;
  while (begin < text.size()) {
    size_t next = begin;
    const UChar32 c = decode_at(text, next);
    if (c < 0 || !u_isUWhiteSpace(c)) break;
    begin = next;
  }
  size_t end = text.size();
  while (end > begin) {
    size_t previous = end;
    const UChar32 c = previous_code_point(text, begin, previous);
    if (c < 0 || !u_isUWhiteSpace(c)) break;
    end = previous;
  }
  return text.substr(begin, end - begin);
}

size_t display_width(std::string_view text) {
  size_t width = 0;
  for (size_t at = 0; at < text.size();) {
    const std::optional<char32_t> c = next_code_point(text, at);
    if (!c) {
      ++width;
      continue;
    }
    const auto category = u_charType(static_cast<UChar32>(*c));
    if (category == U_NON_SPACING_MARK || category == U_ENCLOSING_MARK || category == U_FORMAT_CHAR) continue;
    const auto east_asian = u_getIntPropertyValue(static_cast<UChar32>(*c), UCHAR_EAST_ASIAN_WIDTH);
    width += east_asian == U_EA_WIDE || east_asian == U_EA_FULLWIDTH ? 2 : 1;
  }
  return width;
}

}  // namespace ombrix::platform
