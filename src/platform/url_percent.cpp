// Percent-encoding and percent-decoding (URL Standard, section 1.3), and the
// UTF-8 decoding that the parser needs around them.

#include <array>

#include "platform/url_internal.h"

namespace ombrix::url {
namespace detail {
namespace {

constexpr uint8_t bit(PercentEncodeSet set) { return uint8_t{1} << static_cast<int>(set); }

// One byte per input byte, one bit per encode set. Each set includes the one
// before it in the enum's order, except that the fragment and query sets both
// extend the C0 control set, and the path set extends the query set rather
// than the special-query set.
constexpr std::array<uint8_t, 256> make_encode_table() {
  std::array<uint8_t, 256> table{};
  constexpr uint8_t all = 0xff;
  for (int c = 0; c < 256; ++c) {
    // "The C0 control percent-encode set are the C0 controls and all code
    // points greater than U+007E (~)."
    if (c < 0x20 || c > 0x7e) table[c] = all;
  }
  auto add = [&table](std::string_view chars, uint8_t bits) {
    for (char ch : chars) table[static_cast<unsigned char>(ch)] |= bits;
  };
  constexpr uint8_t from_query = all & ~bit(PercentEncodeSet::c0_control) &
                                 ~bit(PercentEncodeSet::fragment);
  constexpr uint8_t from_path =
      from_query & ~bit(PercentEncodeSet::query) & ~bit(PercentEncodeSet::special_query);
  constexpr uint8_t from_userinfo = from_path & ~bit(PercentEncodeSet::path);
  constexpr uint8_t from_component = from_userinfo & ~bit(PercentEncodeSet::userinfo);
  constexpr uint8_t form = bit(PercentEncodeSet::application_x_www_form_urlencoded);
  // "The fragment percent-encode set is the C0 control percent-encode set and
  // U+0020 SPACE, U+0022 ("), U+003C (<), U+003E (>), and U+0060 (`)."
  add(" \"<>`", bit(PercentEncodeSet::fragment));
  // "The query percent-encode set is the C0 control percent-encode set and
  // U+0020 SPACE, U+0022 ("), U+0023 (#), U+003C (<), and U+003E (>)."
  add(" \"#<>", from_query);
  // "The special-query percent-encode set is the query percent-encode set and U+0027 (')."
  add("'", bit(PercentEncodeSet::special_query));
  // "The path percent-encode set is the query percent-encode set and U+003F (?),
  // U+005E (^), U+0060 (`), U+007B ({), and U+007D (})."
  add("?^`{}", from_path);
  // "The userinfo percent-encode set is the path percent-encode set and U+002F (/),
  // U+003A (:), U+003B (;), U+003D (=), U+0040 (@), U+005B ([) to U+005E (^),
  // inclusive, and U+007C (|)."
  add("/:;=@[\\]^|", from_userinfo);
  // "The component percent-encode set is the userinfo percent-encode set and
  // U+0024 ($) to U+0026 (&), inclusive, U+002B (+), and U+002C (,)."
  add("$%&+,", from_component);
  // "The application/x-www-form-urlencoded percent-encode set is the component
  // percent-encode set and U+0021 (!), U+0027 (') to U+0029 RIGHT PARENTHESIS,
  // inclusive, and U+007E (~)."
  add("!'()~", form);
  return table;
}

constexpr std::array<uint8_t, 256> kEncodeTable = make_encode_table();
constexpr char kHex[] = "0123456789ABCDEF";

}  // namespace

bool in_encode_set(unsigned char c, PercentEncodeSet set) {
  return (kEncodeTable[c] & bit(set)) != 0;
}

void append_percent_encoded(std::string& out, std::string_view input, PercentEncodeSet set) {
  const uint8_t mask = bit(set);
  const bool space_as_plus = set == PercentEncodeSet::application_x_www_form_urlencoded;
  size_t i = 0;
  while (i < input.size()) {
    // Copy the run of bytes that need no encoding in one step.
    size_t run = i;
    while (run < input.size() && !(kEncodeTable[static_cast<unsigned char>(input[run])] & mask)) {
      ++run;
    }
    out.append(input.data() + i, run - i);
    if (run == input.size()) break;
    const auto c = static_cast<unsigned char>(input[run]);
    if (c == ' ' && space_as_plus) {
      out.push_back('+');
    } else {
      const char escaped[3] = {'%', kHex[c >> 4], kHex[c & 0xf]};
      out.append(escaped, 3);
    }
    i = run + 1;
  }
}

void append_percent_decoded(std::string& out, std::string_view input) {
  // "For each byte byte in input: if byte is not 0x25 (%), append it; otherwise,
  // if the next two bytes are ASCII hex digits, append the byte they encode."
  for (size_t i = 0; i < input.size(); ++i) {
    const auto c = static_cast<unsigned char>(input[i]);
    if (c == '%' && i + 2 < input.size() && is_ascii_hex_digit(input[i + 1]) &&
        is_ascii_hex_digit(input[i + 2])) {
      out.push_back(static_cast<char>(hex_value(input[i + 1]) * 16 + hex_value(input[i + 2])));
      i += 2;
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
}

}  // namespace detail

std::string percent_encode(std::string_view input, PercentEncodeSet set) {
  std::string out;
  out.reserve(input.size());
  detail::append_percent_encoded(out, input, set);
  return out;
}

std::string percent_decode(std::string_view input) {
  std::string out;
  out.reserve(input.size());
  detail::append_percent_decoded(out, input);
  return out;
}

}  // namespace ombrix::url
