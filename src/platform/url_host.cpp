// The host parser (URL Standard, section 3.5) with its IPv4, IPv6 and opaque-host
// parsers and the host serializer. Domains go through domain_to_ascii (url_idna.cpp).

#include <array>
#include <charconv>

#include "platform/url_internal.h"

namespace ombrix::url::detail {
namespace {

// "A forbidden host code point is U+0000 NULL, U+0009 TAB, U+000A LF, U+000D CR,
// U+0020 SPACE, U+0023 (#), U+002F (/), U+003A (:), U+003C (<), U+003E (>),
// U+003F (?), U+0040 (@), U+005B ([), U+005C (\), U+005D (]), U+005E (^), or U+007C (|)."
// "A forbidden domain code point is a forbidden host code point, a C0 control,
// U+0025 (%), or U+007F DELETE."
constexpr uint8_t kForbiddenHost = 1;
constexpr uint8_t kForbiddenDomain = 2;

constexpr std::array<uint8_t, 256> make_forbidden_table() {
  std::array<uint8_t, 256> table{};
  for (unsigned char c : std::string_view("\0\t\n\r #/:<>?@[\\]^|", 18)) {
    table[c] = kForbiddenHost | kForbiddenDomain;
  }
  for (int c = 0; c < 0x20; ++c) table[c] |= kForbiddenDomain;
  table['%'] |= kForbiddenDomain;
  table[0x7f] |= kForbiddenDomain;
  return table;
}
constexpr std::array<uint8_t, 256> kForbidden = make_forbidden_table();

bool contains(std::string_view s, uint8_t kind) {
  for (char c : s) {
    if (kForbidden[static_cast<unsigned char>(c)] & kind) return true;
  }
  return false;
}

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

// "The ends in a number checker takes an ASCII string input and then runs these steps."
bool ends_in_a_number(std::string_view input) {
  // "If the last item in parts is the empty string: if parts's size is 1, return
  // false; remove the last item from parts."
  if (!input.empty() && input.back() == '.') {
    input.remove_suffix(1);
    if (input.empty()) return false;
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
  char text[16];
  char* p = text;
  for (int shift = 24; shift >= 0; shift -= 8) {
    p = std::to_chars(p, text + sizeof text, (address >> shift) & 0xff).ptr;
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
    const std::string_view part = input.substr(start, dot == std::string_view::npos ? dot : dot - start);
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

// The IPv6 parser, on the text between the brackets.
std::optional<std::array<uint16_t, 8>> parse_ipv6(std::string_view input) {
  std::array<uint16_t, 8> address{};
  int piece_index = 0;
  int compress = -1;
  size_t p = 0;
  const size_t n = input.size();
  auto at = [&](size_t i) -> int { return i < n ? static_cast<unsigned char>(input[i]) : -1; };
  // "If c is U+003A (:), then: if remaining does not start with U+003A (:),
  // return failure; increase pointer by 2; increase pieceIndex by 1; set
  // compress to pieceIndex."
  if (at(p) == ':') {
    if (at(p + 1) != ':') return std::nullopt;
    p += 2;
    compress = ++piece_index;
  }
  // "While c is not the EOF code point:"
  while (at(p) != -1) {
    // "If pieceIndex is 8, IPv6-too-many-pieces validation error, return failure."
    if (piece_index == 8) return std::nullopt;
    // "If c is U+003A (:), then: if compress is non-null, return failure;
    // increase pointer and pieceIndex by 1, set compress to pieceIndex, and continue."
    if (at(p) == ':') {
      if (compress != -1) return std::nullopt;
      ++p;
      compress = ++piece_index;
      continue;
    }
    // "While length is less than 4 and c is an ASCII hex digit, set value to
    // value × 0x10 + c interpreted as hexadecimal number."
    unsigned value = 0;
    int length = 0;
    while (length < 4 && at(p) != -1 && is_ascii_hex_digit(at(p))) {
      value = value * 16 + hex_value(at(p));
      ++p;
      ++length;
    }
    if (at(p) == '.') {
      // "If length is 0, return failure. Decrease pointer by length. If
      // pieceIndex is greater than 6, return failure."
      if (length == 0) return std::nullopt;
      p -= length;
      if (piece_index > 6) return std::nullopt;
      int numbers_seen = 0;
      while (at(p) != -1) {
        int ipv4_piece = -1;
        // "If numbersSeen is greater than 0: if c is a U+002E (.) and numbersSeen
        // is less than 4, increase pointer by 1; otherwise return failure."
        if (numbers_seen > 0) {
          if (at(p) == '.' && numbers_seen < 4) {
            ++p;
          } else {
            return std::nullopt;
          }
        }
        // "If c is not an ASCII digit, return failure."
        if (at(p) == -1 || !is_ascii_digit(at(p))) return std::nullopt;
        while (at(p) != -1 && is_ascii_digit(at(p))) {
          const int number = at(p) - '0';
          // "If ipv4Piece is 0, return failure" (no leading zeros).
          if (ipv4_piece == -1) {
            ipv4_piece = number;
          } else if (ipv4_piece == 0) {
            return std::nullopt;
          } else {
            ipv4_piece = ipv4_piece * 10 + number;
          }
          if (ipv4_piece > 255) return std::nullopt;
          ++p;
        }
        address[piece_index] = static_cast<uint16_t>(address[piece_index] * 0x100 + ipv4_piece);
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4) ++piece_index;
      }
      // "If numbersSeen is not 4, return failure."
      if (numbers_seen != 4) return std::nullopt;
      break;
    }
    if (at(p) == ':') {
      // "Increase pointer by 1. If c is the EOF code point, return failure."
      ++p;
      if (at(p) == -1) return std::nullopt;
    } else if (at(p) != -1) {
      return std::nullopt;
    }
    address[piece_index++] = static_cast<uint16_t>(value);
  }
  if (compress != -1) {
    // "Let swaps be pieceIndex − compress. Set pieceIndex to 7. While pieceIndex
    // is not 0 and swaps is greater than 0, swap address[pieceIndex] with
    // address[compress + swaps − 1], and then decrease both by 1."
    int swaps = piece_index - compress;
    piece_index = 7;
    while (piece_index != 0 && swaps > 0) {
      std::swap(address[piece_index], address[compress + swaps - 1]);
      --piece_index;
      --swaps;
    }
  } else if (piece_index != 8) {
    // "Otherwise, if compress is null and pieceIndex is not 8, return failure."
    return std::nullopt;
  }
  return address;
}

void append_ipv6(std::string& out, const std::array<uint16_t, 8>& address) {
  // "Let compress be the index of the first of the longest sequences of zero
  // pieces (of length 2 or more), or null."
  int compress = -1;
  int best = 1;
  for (int i = 0; i < 8;) {
    if (address[i] != 0) {
      ++i;
      continue;
    }
    int j = i;
    while (j < 8 && address[j] == 0) ++j;
    if (j - i > best) {
      best = j - i;
      compress = i;
    }
    i = j;
  }
  out.push_back('[');
  bool ignore0 = false;
  for (int i = 0; i < 8; ++i) {
    if (ignore0 && address[i] == 0) continue;
    ignore0 = false;
    if (compress == i) {
      out.append(i == 0 ? "::" : ":");
      ignore0 = true;
      continue;
    }
    char text[8];
    const auto end = std::to_chars(text, text + sizeof text, address[i], 16).ptr;
    out.append(text, end - text);
    if (i != 7) out.push_back(':');
  }
  out.push_back(']');
}

// The opaque-host parser: forbidden host code points fail; the rest is
// percent-encoded with the C0 control percent-encode set.
std::optional<UrlError> parse_opaque_host(std::string_view input, std::string& out) {
  if (contains(input, kForbiddenHost)) return UrlError::invalid_domain_character;
  append_percent_encoded(out, input, PercentEncodeSet::c0_control);
  return std::nullopt;
}

}  // namespace

std::optional<UrlError> parse_host(std::string_view input, bool is_opaque, std::string& out) {
  // "If input starts with U+005B ([), then: if input does not end with U+005D (]),
  // IPv6-unclosed validation error, return failure; return the result of IPv6
  // parsing input with its leading U+005B ([) and trailing U+005D (]) removed."
  if (!input.empty() && input.front() == '[') {
    if (input.size() < 2 || input.back() != ']') return UrlError::invalid_ipv6;
    const auto address = parse_ipv6(input.substr(1, input.size() - 2));
    if (!address) return UrlError::invalid_ipv6;
    append_ipv6(out, *address);
    return std::nullopt;
  }
  // "If isOpaque is true, then return the result of opaque-host parsing input."
  if (is_opaque) return parse_opaque_host(input, out);
  // "Let domain be the result of running UTF-8 decode without BOM on the
  // percent-decoding of input."
  std::string decoded;
  std::string_view domain = input;
  if (input.find('%') != std::string_view::npos) {
    append_percent_decoded(decoded, input);
    domain = decoded;
  }
  std::string repaired;
  if (!is_valid_utf8(domain)) {
    repaired = utf8_lossy(domain);
    domain = repaired;
  }
  // "Let asciiDomain be the result of running domain to ASCII with domain and false."
  const size_t start = out.size();
  if (auto error = domain_to_ascii(domain, out)) return error;
  const std::string_view ascii_domain(out.data() + start, out.size() - start);
  // "If asciiDomain contains a forbidden domain code point, domain-invalid-code-point
  // validation error, return failure."
  if (contains(ascii_domain, kForbiddenDomain)) return UrlError::invalid_domain_character;
  // "If asciiDomain ends in a number, then return the result of IPv4 parsing asciiDomain."
  if (ends_in_a_number(ascii_domain)) {
    const auto address = parse_ipv4(ascii_domain);
    if (!address) return UrlError::invalid_ipv4;
    out.resize(start);
    append_ipv4(out, *address);
  }
  return std::nullopt;
}

}  // namespace ombrix::url::detail
