#pragma once
// Pieces of the URL parser shared between its files (url_*.cpp). Not part of
// the public interface; include platform/url.h instead.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/url.h"

namespace ombrix::url::detail {

// The special schemes and their default ports; `none` is every other scheme.
enum class SchemeKind : uint8_t { none, http, https, ws, wss, ftp, file };

[[nodiscard]] SchemeKind scheme_kind(std::string_view scheme);
// The default port of a special scheme, or -1 (file and non-special schemes).
[[nodiscard]] int default_port(SchemeKind kind);

[[nodiscard]] constexpr bool is_ascii_alpha(unsigned char c) {
  return static_cast<unsigned char>((c | 0x20) - 'a') < 26;
}
[[nodiscard]] constexpr bool is_ascii_digit(unsigned char c) {
  return static_cast<unsigned char>(c - '0') < 10;
}
[[nodiscard]] constexpr bool is_ascii_hex_digit(unsigned char c) {
  return is_ascii_digit(c) || static_cast<unsigned char>((c | 0x20) - 'a') < 6;
}
[[nodiscard]] constexpr unsigned char to_ascii_lower(unsigned char c) {
  return static_cast<unsigned char>(c - 'A') < 26 ? c | 0x20 : c;
}
[[nodiscard]] constexpr int hex_value(unsigned char c) {
  return is_ascii_digit(c) ? c - '0' : (c | 0x20) - 'a' + 10;
}

// True when `c` is in the percent-encode set (bytes >= 0x80 are in every set).
[[nodiscard]] bool in_encode_set(unsigned char c, PercentEncodeSet set);
// Appends `input` to `out`, percent-encoding the bytes in `set` (UTF-8 input).
void append_percent_encoded(std::string& out, std::string_view input, PercentEncodeSet set);
// Appends the percent-decoding of `input` to `out`.
void append_percent_decoded(std::string& out, std::string_view input);


// The host parser. On success `out` holds the serialised host (a domain,
// "1.2.3.4", "[::1]" or an opaque host).
[[nodiscard]] std::optional<UrlError> parse_host(std::string_view input, bool is_opaque,
                                                 std::string& out);

// url_ipv4.cpp: "ends in a number", the IPv4 parser and serializer.
[[nodiscard]] bool ends_in_a_number(std::string_view input);
[[nodiscard]] std::optional<uint32_t> parse_ipv4(std::string_view input);
void append_ipv4(std::string& out, uint32_t address);

// url_ipv6.cpp: the IPv6 parser (on the text between the brackets) and the
// serializer, which adds the brackets.
using Ipv6Address = std::array<uint16_t, 8>;
[[nodiscard]] std::optional<Ipv6Address> parse_ipv6(std::string_view input);
void append_ipv6(std::string& out, const Ipv6Address& address);

// True when some label of `domain` starts with "xn--" (any case).
[[nodiscard]] bool has_ace_label(std::string_view domain);

// "domain to ASCII" with beStrict false (UTS #46 through ICU), on a domain that
// is valid UTF-8. Appends the result to `out`.
[[nodiscard]] std::optional<UrlError> domain_to_ascii(std::string_view domain, std::string& out);

}  // namespace ombrix::url::detail
