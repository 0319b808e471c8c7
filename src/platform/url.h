#pragma once
// A URL parser that follows the WHATWG URL Standard: parsing with an optional
// base, serialisation, origins, hosts (domains through UTS #46), the
// percent-encode sets and application/x-www-form-urlencoded query parsing.
// Text is UTF-8; ill-formed input is read with U+FFFD in place of each bad
// sequence. Values of these types are immutable and safe to share between
// threads, and the functions may be called from any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace ombrix::url {

// Why a parse failed. to_text() gives the fixed description of each kind.
enum class UrlError {
  empty_host,                  // "empty host"
  invalid_idn,                 // "invalid international domain name"
  invalid_port,                // "invalid port number"
  invalid_ipv4,                // "invalid IPv4 address"
  invalid_ipv6,                // "invalid IPv6 address"
  invalid_domain_character,    // "invalid domain character"
  relative_without_base,       // "relative URL without a base"
  relative_with_cannot_be_base,// "relative URL with a cannot-be-a-base base"
};

[[nodiscard]] std::string_view to_text(UrlError error);

// An origin as the Standard defines it: an opaque origin, or a tuple of
// scheme, host and port (absent when the port is the scheme's default).
struct Origin {
  bool opaque = true;
  std::string scheme;
  std::string host;              // serialised host: "example.com", "[::1]", "127.0.0.1"
  std::optional<uint16_t> port;

  // "https://example.com:8443", or "null" for an opaque origin.
  [[nodiscard]] std::string serialize() const;
  // Same origin: equal scheme, host and port; opaque origins are never the same
  // as a tuple origin (two copies of one opaque origin are not tracked).
  [[nodiscard]] bool same_origin(const Origin& other) const;
};

class Url;
using ParseResult = std::variant<Url, UrlError>;

class Url {
 public:
  // Only the parser makes a Url. The key keeps the constructor to it while
  // letting std::variant build the Url in place.
  class Key {
    friend class Parser;
    friend class Url;
    Key() = default;
  };
  explicit Url(Key) {}

  // The basic URL parser (no state override). `base` resolves relative input.
  [[nodiscard]] static ParseResult parse(std::string_view input, const Url* base = nullptr);

  // Serialisation and the components as the URL API names them.
  [[nodiscard]] const std::string& href() const { return href_; }
  [[nodiscard]] std::string protocol() const;       // "https:"
  [[nodiscard]] const std::string& scheme() const { return scheme_; }  // "https"
  [[nodiscard]] const std::string& username() const { return username_; }
  [[nodiscard]] const std::string& password() const { return password_; }
  [[nodiscard]] std::string host() const;           // hostname plus ":port" when there is a port
  [[nodiscard]] std::string hostname() const;       // serialised host, "" when null
  [[nodiscard]] bool has_host() const { return host_.has_value(); }
  [[nodiscard]] std::string port() const;           // "" when absent
  [[nodiscard]] std::optional<uint16_t> port_number() const { return port_; }
  [[nodiscard]] std::string pathname() const { return path_; }
  [[nodiscard]] std::string search() const;         // "?q" or "" (also for an empty query)
  [[nodiscard]] const std::optional<std::string>& query() const { return query_; }
  [[nodiscard]] std::string hash() const;           // "#f" or ""
  [[nodiscard]] const std::optional<std::string>& fragment() const { return fragment_; }
  [[nodiscard]] bool is_special() const;
  [[nodiscard]] bool has_opaque_path() const { return opaque_path_; }
  [[nodiscard]] Origin origin() const;

  friend bool operator==(const Url& a, const Url& b) { return a.href_ == b.href_; }

 private:
  friend class Parser;
  // Builds href_ from the components (the URL serializer).
  void reserialize();

  std::string href_;
  std::string scheme_;
  std::string username_;
  std::string password_;
  std::optional<std::string> host_;  // serialised host
  std::optional<uint16_t> port_;
  bool opaque_path_ = false;
  // The path in its serialised form: each segment preceded by "/" (segments
  // never contain "/"), so "" is the empty list; or the opaque path itself.
  std::string path_;
  std::optional<std::string> query_;
  std::optional<std::string> fragment_;
};

// Convenience for callers that only need success or the error.
[[nodiscard]] inline const Url* as_url(const ParseResult& r) { return std::get_if<Url>(&r); }

enum class PercentEncodeSet {
  c0_control,
  fragment,
  query,
  special_query,
  path,
  userinfo,
  component,
  application_x_www_form_urlencoded,  // also turns a space into "+"
};

// UTF-8 percent-encodes `input` with the given set (every set holds the
// controls and all bytes from 0x7f up), with upper-case hex digits.
[[nodiscard]] std::string percent_encode(std::string_view input, PercentEncodeSet set);
// Percent-decodes `input` to bytes; "%" not followed by two hex digits stays.
// The result need not be UTF-8.
[[nodiscard]] std::string percent_decode(std::string_view input);

// The application/x-www-form-urlencoded parser: ordered name/value pairs, "+"
// read as a space, escapes decoded, then ill-formed UTF-8 replaced by U+FFFD.
[[nodiscard]] std::vector<std::pair<std::string, std::string>> parse_form_urlencoded(
    std::string_view input);

}  // namespace ombrix::url
