// The host parser and the opaque-host parser (URL Standard, section 3.5). Domains
// go through domain_to_ascii (url_idna.cpp), addresses through url_ipv4.cpp and
// url_ipv6.cpp.

#include <array>

#include "platform/url_internal.h"
#include "platform/utf8.h"

namespace ombrix::url::detail {
namespace {

// "A forbidden host code point is U+0000 NULL, U+0009 TAB, U+000A LF, U+000D CR,
// U+0020 SPACE, U+0023 (#), U+002F (/), U+003A (:), U+003C (<), U+003E (>),
// U+003F (?), U+0040 (@), U+005B ([), U+005C (\), U+005D (]), U+005E (^), or U+007C (|)."
// "A forbidden domain code point is a forbidden host code point, a C0 control,
// U+0025 (%), or U+007F DELETE."
constexpr uint8_t kForbiddenHost = 1;
constexpr uint8_t kForbiddenDomain = 2;
// Bytes that keep a host off the plain ASCII path: non-ASCII and "%".
constexpr uint8_t kNotPlain = 4;
constexpr uint8_t kHyphen = 8;  // "-": only a host with one can hold "xn--".

constexpr std::array<uint8_t, 256> make_forbidden_table() {
  std::array<uint8_t, 256> table{};
  for (unsigned char c : std::string_view("\0\t\n\r #/:<>?@[\\]^|", 18)) {
    table[c] = kForbiddenHost | kForbiddenDomain;
  }
  for (int c = 0; c < 0x20; ++c) table[c] |= kForbiddenDomain;
  table['%'] |= kForbiddenDomain | kNotPlain;
  table[0x7f] |= kForbiddenDomain;
  for (int c = 0x80; c < 0x100; ++c) table[c] |= kNotPlain;
  table['-'] |= kHyphen;
  return table;
}
constexpr std::array<uint8_t, 256> kForbidden = make_forbidden_table();

bool contains(std::string_view s, uint8_t kind) {
  for (char c : s) {
    if (kForbidden[static_cast<unsigned char>(c)] & kind) return true;
  }
  return false;
}

// The common host: ASCII, without "%" and without a label that starts with
// "xn--". For it, domain to ASCII is ASCII lowercasing (see domain_to_ascii), so
// one pass lowercases it into `out` and looks for forbidden domain code points.
// Returns false, with `out` unchanged, for any other host.
bool append_plain_ascii_domain(std::string_view input, std::string& out, bool* forbidden) {
  if (input.empty()) return false;
  const size_t start = out.size();
  out.resize(start + input.size());
  char* dest = out.data() + start;
  uint8_t seen = 0;
  for (size_t i = 0; i < input.size(); ++i) {
    const auto c = static_cast<unsigned char>(input[i]);
    seen |= kForbidden[c];
    dest[i] = static_cast<char>(to_ascii_lower(c));
  }
  if ((seen & kNotPlain) || ((seen & kHyphen) && has_ace_label(input))) {
    out.resize(start);
    return false;
  }
  *forbidden = (seen & kForbiddenDomain) != 0;
  return true;
}

// The opaque-host parser: forbidden host code points fail; the rest is
// percent-encoded with the C0 control percent-encode set.
std::optional<UrlError> parse_opaque_host(std::string_view input, std::string& out) {
  if (contains(input, kForbiddenHost)) return UrlError::invalid_domain_character;
  append_percent_encoded(out, input, PercentEncodeSet::c0_control);
  return std::nullopt;
}

// Domain to ASCII for every other host: percent-decoding, ill-formed UTF-8
// made U+FFFD, then UTS #46.
std::optional<UrlError> parse_domain(std::string_view input, std::string& out) {
  std::string decoded;
  std::string_view domain = input;
  if (input.find('%') != std::string_view::npos) {
    append_percent_decoded(decoded, input);
    domain = decoded;
  }
  std::string repaired;
  if (!platform::is_valid_utf8(domain)) {
    repaired = platform::decode_utf8_lossy(domain);
    domain = repaired;
  }
  return domain_to_ascii(domain, out);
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
  // percent-decoding of input. Let asciiDomain be the result of running domain to
  // ASCII with domain and false."
  const size_t start = out.size();
  bool forbidden = false;
  if (!append_plain_ascii_domain(input, out, &forbidden)) {
    if (auto error = parse_domain(input, out)) return error;
    // "If asciiDomain contains a forbidden domain code point, domain-invalid-code-point
    // validation error, return failure."
    forbidden = contains(std::string_view(out).substr(start), kForbiddenDomain);
  }
  if (forbidden) return UrlError::invalid_domain_character;
  const std::string_view ascii_domain = std::string_view(out).substr(start);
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
