// A shortcut past the state machine for the most common input: a special URL
// already in its serialised form, such as "https://example.com/a/b?q=1#top",
// which is what programs and services mostly pass around. The basic URL parser
// gives such an input back unchanged, so it is taken apart in one pass and kept
// as it is. Whatever the shortcut does not recognise as such goes to the state
// machine, which is the reference: tests and the fuzz target check that both
// give the same URL.

#include <algorithm>
#include <array>

#include "platform/url_parser.h"

namespace ombrix::url {

using detail::SchemeKind;

namespace {

// Which bytes each part may hold and still be its own serialisation.
constexpr uint8_t kHost = 1;      // a-z, 0-9, "-", ".", "_": lowercase, not forbidden
constexpr uint8_t kPath = 2;      // not in the path percent-encode set, not "\"
constexpr uint8_t kQuery = 4;     // not in the special-query percent-encode set
constexpr uint8_t kFragment = 8;  // not in the fragment percent-encode set

const std::array<uint8_t, 256>& part_classes() {
  static const std::array<uint8_t, 256> classes = [] {
    std::array<uint8_t, 256> table{};
    // A space is never kept: it is in every set but the userinfo and C0 ones.
    for (int c = 0x21; c < 0x7f; ++c) {
      const auto byte = static_cast<unsigned char>(c);
      if (!detail::in_encode_set(byte, PercentEncodeSet::path) && c != '\\') table[c] |= kPath;
      if (!detail::in_encode_set(byte, PercentEncodeSet::special_query)) table[c] |= kQuery;
      if (!detail::in_encode_set(byte, PercentEncodeSet::fragment)) table[c] |= kFragment;
      if ((c >= 'a' && c <= 'z') || detail::is_ascii_digit(byte) || c == '-' || c == '.' ||
          c == '_') {
        table[c] |= kHost;
      }
    }
    return table;
  }();
  return classes;
}

// The special schemes but "file", in their serialised form with the slashes.
// Each test compares with a literal, which the compiler turns into a few loads.
SchemeKind special_scheme_with_slashes(std::string_view input, size_t* length) {
  const auto is = [&](std::string_view prefix, SchemeKind kind) {
    *length = prefix.size();
    return input.starts_with(prefix) ? kind : SchemeKind::none;
  };
  if (input.empty()) return SchemeKind::none;
  switch (input[0]) {
    case 'h':
      return input.size() > 4 && input[4] == 's' ? is("https://", SchemeKind::https)
                                                 : is("http://", SchemeKind::http);
    case 'w':
      return input.size() > 2 && input[2] == 's' ? is("wss://", SchemeKind::wss)
                                                 : is("ws://", SchemeKind::ws);
    case 'f': return is("ftp://", SchemeKind::ftp);
    default: return SchemeKind::none;
  }
}

// True when every byte of `text` is of class `part`.
bool all_of_class(std::string_view text, uint8_t part) {
  const std::array<uint8_t, 256>& classes = part_classes();
  for (char c : text) {
    if (!(classes[static_cast<unsigned char>(c)] & part)) return false;
  }
  return true;
}

}  // namespace

bool Parser::take_serialised_form() {
  const std::string_view input = input_;
  size_t at = 0;
  const SchemeKind kind = special_scheme_with_slashes(input, &at);
  if (kind == SchemeKind::none) return false;
  const std::array<uint8_t, 256>& classes = part_classes();

  // The host: a lowercase ASCII domain with no "xn--" label (those go through
  // UTS #46) that does not end in a number (that would be an IPv4 address).
  const size_t host_begin = at;
  uint8_t seen = kHost;
  bool hyphen = false;  // Only a host with a hyphen can have an "xn--" label.
  for (; at < input.size() && input[at] != ':' && input[at] != '/'; ++at) {
    seen &= classes[static_cast<unsigned char>(input[at])];
    hyphen |= input[at] == '-';
  }
  const std::string_view host = input.substr(host_begin, at - host_begin);
  if (!(seen & kHost) || host.empty() || (hyphen && detail::has_ace_label(host)) ||
      detail::ends_in_a_number(host)) {
    return false;
  }
  // A port with no leading zero that is not the scheme's default.
  std::optional<uint16_t> port;
  if (at < input.size() && input[at] == ':') {
    const size_t port_begin = ++at;
    uint32_t value = 0;
    for (; at < input.size() && detail::is_ascii_digit(input[at]) && at - port_begin < 5; ++at) {
      value = value * 10 + static_cast<uint32_t>(input[at] - '0');
    }
    if (at == port_begin || input[port_begin] == '0' || value > 65535 ||
        static_cast<int>(value) == detail::default_port(kind)) {
      return false;
    }
    port = static_cast<uint16_t>(value);
  }
  // The path: at least "/", with no dot segment ("." or "%2e" at the start of
  // a segment is left to the state machine) and nothing to encode.
  if (at >= input.size() || input[at] != '/') return false;
  const size_t path_begin = at;
  for (; at < input.size() && input[at] != '?' && input[at] != '#'; ++at) {
    const char c = input[at];
    if (!(classes[static_cast<unsigned char>(c)] & kPath)) return false;
    if ((c == '.' || c == '%') && input[at - 1] == '/') return false;
  }
  const size_t path_end = at;
  // The query up to the first "#", and the fragment after it.
  const bool has_query = path_end < input.size() && input[path_end] == '?';
  const size_t query_end = has_query ? std::min(input.find('#', path_end), input.size()) : path_end;
  if (has_query && !all_of_class(input.substr(path_end + 1, query_end - path_end - 1), kQuery)) {
    return false;
  }
  if (query_end < input.size() && !all_of_class(input.substr(query_end + 1), kFragment)) {
    return false;
  }

  kind_ = kind;
  url_.scheme_.assign(input.data(), host_begin - 3);
  url_.host_.emplace(host);
  url_.port_ = port;
  url_.path_.assign(input, path_begin, path_end - path_begin);
  if (has_query) {
    url_.query_.emplace(input.substr(path_end + 1, query_end - path_end - 1));
  }
  if (query_end < input.size()) url_.fragment_.emplace(input.substr(query_end + 1));
  url_.href_.assign(input);
  return true;
}

}  // namespace ombrix::url
