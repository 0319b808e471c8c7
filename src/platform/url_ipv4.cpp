// IPv4 addresses in hosts: the ends-in-a-number checker, the IPv4 parser with its
// numeric forms (hex, octal, fewer than four parts), and the serializer
// (URL Standard, sections 3.5 and 3.6).

#include <array>

#include "platform/url_internal.h"

namespace ombrix::url::detail {
namespace {

// The IPv4 number parser. Values above 2^32 are clamped: they fail either way.
std::optional<uint64_t> parse_ipv4_number(std::string_view input) {
  // "If input is the empty string, then return failure."
  if (input.empty()) return std::nullopt;
  int radix = 10;
  // "If input contains at least two code points and the first two code points are
  // either "0X" or "0x", then: remove the first two code points; set R to 16."
  if (input.size() >= 2 && input[0] == '0' && (input[1] == 'x' || input[1] == 'X')) {
    input.remove_prefix(2);
    radix = 16;
  } else if (input.size() >= 2 && input[0] == '0') {
    // "Otherwise, if input contains at least two code points and the first code
    // point is U+0030 (0), then: remove the first code point; set R to 8."
    input.remove_prefix(1);
    radix = 8;
  }
  // "If input is the empty string, then return (0, true)."
  if (input.empty()) return 0;
  // "If input contains a code point that is not a radix-R digit, then return failure."
  uint64_t value = 0;
  for (char ch : input) {
    const auto c = static_cast<unsigned char>(ch);
    int digit;
    if (radix == 16) {
      if (!is_ascii_hex_digit(c)) return std::nullopt;
      digit = hex_value(c);
    } else {
      if (!is_ascii_digit(c) || c - '0' >= radix) return std::nullopt;
      digit = c - '0';
    }
    value = value * radix + digit;
    if (value > (uint64_t{1} << 40)) value = uint64_t{1} << 40;
  }
  return value;
}

}  // namespace

// "The ends in a number checker takes an ASCII string input and then runs these steps."
bool ends_in_a_number(std::string_view input) {
  // "If the last item in parts is the empty string: if parts's size is 1, return
  // false; remove the last item from parts."
  if (!input.empty() && input.back() == '.') {
    input.remove_suffix(1);
    if (input.empty()) return false;
  }
  // Both ways below end in a digit, a hex digit or the "x" of a bare "0x"; most
  // domains end in a letter that is none of these.
  if (const auto c = static_cast<unsigned char>(input.back());
      !is_ascii_hex_digit(c) && (c | 0x20) != 'x') {
    return false;
  }
  const size_t dot = input.rfind('.');
  const std::string_view last = dot == std::string_view::npos ? input : input.substr(dot + 1);
  // "If last is non-empty and contains only ASCII digits, then return true."
  if (!last.empty()) {
    bool digits = true;
    for (char c : last) digits = digits && is_ascii_digit(c);
    if (digits) return true;
  }
  // "If parsing last as an IPv4 number does not return failure, then return true."
  // (That is "0x" or "0X" followed by hex digits.)
  if (last.size() >= 2 && last[0] == '0' && (last[1] == 'x' || last[1] == 'X')) {
    for (size_t i = 2; i < last.size(); ++i) {
      if (!is_ascii_hex_digit(last[i])) return false;
    }
    return true;
  }
  return false;
}

void append_ipv4(std::string& out, uint32_t address) {
  // "For each i in the range 1 to 4: prepend n % 256, serialized, to output;
  // if i is not 4, prepend U+002E (.)."
  char text[16];  // "255.255.255.255"
  char* p = text;
  for (int shift = 24; shift >= 0; shift -= 8) {
    const uint32_t n = (address >> shift) & 0xff;
    if (n >= 100) *p++ = static_cast<char>('0' + n / 100);
    if (n >= 10) *p++ = static_cast<char>('0' + n / 10 % 10);
    *p++ = static_cast<char>('0' + n % 10);
    if (shift != 0) *p++ = '.';
  }
  out.append(text, p - text);
}

// The IPv4 parser.
std::optional<uint32_t> parse_ipv4(std::string_view input) {
  // "Let parts be the result of strictly splitting input on U+002E (.)."
  // "If the last item in parts is the empty string: ... if parts's size is
  // greater than 1, then remove the last item from parts."
  if (!input.empty() && input.back() == '.' && input.size() > 1) input.remove_suffix(1);
  std::array<uint64_t, 4> numbers{};
  size_t count = 0;
  size_t start = 0;
  while (true) {
    const size_t dot = input.find('.', start);
    const std::string_view part =
        input.substr(start, dot == std::string_view::npos ? dot : dot - start);
    // "If parts's size is greater than 4, IPv4-too-many-parts validation error, return failure."
    if (count == 4) return std::nullopt;
    // "Let result be the result of parsing part. If result is failure, return failure."
    const auto n = parse_ipv4_number(part);
    if (!n) return std::nullopt;
    numbers[count++] = *n;
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  // "If any item in numbers is greater than 255 (but the last), return failure."
  for (size_t i = 0; i + 1 < count; ++i) {
    if (numbers[i] > 255) return std::nullopt;
  }
  // "If the last item in numbers is greater than or equal to 256^(5 − numbers's
  // size), then return failure."
  if (numbers[count - 1] >= (uint64_t{1} << (8 * (5 - count)))) return std::nullopt;
  // "Let ipv4 be the last item in numbers ... For each n of numbers (but the
  // last): increment ipv4 by n × 256^(3 − counter)."
  uint64_t ipv4 = numbers[count - 1];
  for (size_t i = 0; i + 1 < count; ++i) ipv4 += numbers[i] << (8 * (3 - i));
  return static_cast<uint32_t>(ipv4);
}

}  // namespace ombrix::url::detail
