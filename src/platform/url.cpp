// The URL record's accessors and the URL serializer (URL Standard, sections 4.1,
// 4.5 and 6.1). The parser is in url_parser.cpp.

#include <charconv>
#include <cstring>

#include "platform/url_internal.h"

namespace ombrix::url {

std::string_view to_text(UrlError error) {
  switch (error) {
    case UrlError::empty_host: return "empty host";
    case UrlError::invalid_idn: return "invalid international domain name";
    case UrlError::invalid_port: return "invalid port number";
    case UrlError::invalid_ipv4: return "invalid IPv4 address";
    case UrlError::invalid_ipv6: return "invalid IPv6 address";
    case UrlError::invalid_domain_character: return "invalid domain character";
    case UrlError::relative_without_base: return "relative URL without a base";
    case UrlError::relative_with_cannot_be_base: return "relative URL with a cannot-be-a-base base";
  }
  return "invalid URL";
}

namespace detail {

SchemeKind scheme_kind(std::string_view scheme) {
  // "A special scheme is an ASCII string that is listed in the first column of
  // the following table": ftp 21, file, http 80, https 443, ws 80, wss 443.
  const char* c = scheme.data();
  switch (scheme.size()) {
    case 2:
      return c[0] == 'w' && c[1] == 's' ? SchemeKind::ws : SchemeKind::none;
    case 3:
      if (c[0] == 'f' && c[1] == 't' && c[2] == 'p') return SchemeKind::ftp;
      return c[0] == 'w' && c[1] == 's' && c[2] == 's' ? SchemeKind::wss : SchemeKind::none;
    case 4:
      if (c[0] == 'h' && c[1] == 't' && c[2] == 't' && c[3] == 'p') return SchemeKind::http;
      if (c[0] == 'f' && c[1] == 'i' && c[2] == 'l' && c[3] == 'e') return SchemeKind::file;
      return SchemeKind::none;
    case 5:
      return c[0] == 'h' && c[1] == 't' && c[2] == 't' && c[3] == 'p' && c[4] == 's'
                 ? SchemeKind::https
                 : SchemeKind::none;
    default:
      return SchemeKind::none;
  }
}

int default_port(SchemeKind kind) {
  switch (kind) {
    case SchemeKind::http:
    case SchemeKind::ws: return 80;
    case SchemeKind::https:
    case SchemeKind::wss: return 443;
    case SchemeKind::ftp: return 21;
    case SchemeKind::file:
    case SchemeKind::none: return -1;
  }
  return -1;
}

}  // namespace detail

namespace {

void append_port(std::string& out, uint16_t port) {
  char text[8];
  const auto end = std::to_chars(text, text + sizeof text, port).ptr;
  out.append(text, end - text);
}

}  // namespace

std::string Url::protocol() const {
  std::string out;
  out.reserve(scheme_.size() + 1);
  out.append(scheme_).push_back(':');
  return out;
}

std::string Url::host() const {
  // "If url's host is null, then return the empty string. If url's port is null,
  // return url's host, serialized. Return url's host, serialized, followed by
  // U+003A (:) and url's port, serialized."
  if (!host_) return {};
  std::string out = *host_;
  if (port_) {
    out.push_back(':');
    append_port(out, *port_);
  }
  return out;
}

std::string Url::hostname() const { return host_.value_or(std::string()); }

std::string Url::port() const {
  std::string out;
  if (port_) append_port(out, *port_);
  return out;
}

std::string Url::search() const {
  // "If this's URL's query is either null or the empty string, then return the
  // empty string. Return U+003F (?), followed by this's URL's query."
  if (!query_ || query_->empty()) return {};
  return "?" + *query_;
}

std::string Url::hash() const {
  if (!fragment_ || fragment_->empty()) return {};
  return "#" + *fragment_;
}

bool Url::is_special() const { return detail::scheme_kind(scheme_) != detail::SchemeKind::none; }

void Url::reserialize() {
  // The URL serializer, written into one exactly sized buffer.
  const bool credentials = !username_.empty() || !password_.empty();
  char port_text[8];
  size_t port_length = 0;
  if (port_) {
    port_length = std::to_chars(port_text, port_text + sizeof port_text, *port_).ptr - port_text;
  }
  // "If url's host is null, url does not have an opaque path, url's path's size
  // is greater than 1, and url's path[0] is the empty string, then append U+002F
  // (/) followed by U+002E (.) to output."
  const bool dot_slash =
      !host_ && !opaque_path_ && path_.size() > 1 && path_[0] == '/' && path_[1] == '/';
  size_t size = scheme_.size() + 1 + path_.size() + (dot_slash ? 2 : 0);
  if (host_) {
    size += 2 + host_->size() + (port_ ? 1 + port_length : 0);
    if (credentials) {
      size += username_.size() + (password_.empty() ? 0 : 1 + password_.size()) + 1;
    }
  }
  if (query_) size += 1 + query_->size();
  if (fragment_) size += 1 + fragment_->size();
  href_.resize(size);
  char* out = href_.data();
  auto put = [&out](std::string_view piece) {
    std::memcpy(out, piece.data(), piece.size());
    out += piece.size();
  };
  // "Let output be url's scheme and U+003A (:) concatenated."
  put(scheme_);
  *out++ = ':';
  if (host_) {
    // "If url's host is non-null: append "//"; if url includes credentials, append
    // url's username, then U+003A (:) and url's password if the password is not
    // the empty string, then U+0040 (@); append url's host, serialized; if url's
    // port is non-null, append U+003A (:) followed by url's port, serialized."
    put("//");
    if (credentials) {
      put(username_);
      if (!password_.empty()) {
        *out++ = ':';
        put(password_);
      }
      *out++ = '@';
    }
    put(*host_);
    if (port_) {
      *out++ = ':';
      put(std::string_view(port_text, port_length));
    }
  } else if (dot_slash) {
    put("/.");
  }
  // "Append the result of URL path serializing url to output."
  put(path_);
  // "If url's query is non-null, append U+003F (?), followed by url's query."
  if (query_) {
    *out++ = '?';
    put(*query_);
  }
  // "If exclude fragment is false and url's fragment is non-null, then append
  // U+0023 (#), followed by url's fragment to output."
  if (fragment_) {
    *out++ = '#';
    put(*fragment_);
  }
}

}  // namespace ombrix::url
