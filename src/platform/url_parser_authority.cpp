// The basic URL parser's authority, host and port states (URL Standard, section 4.4).

#include "platform/url_parser.h"

namespace ombrix::url {

Parser::Step Parser::authority_state(int) {
  // The Standard collects the authority in buffer and, at each U+0040 (@), moves
  // what it holds into the username and password: "%40" for every earlier @, and
  // the first U+003A (:) separating the two ("passwordTokenSeen"). Taking all of
  // it up to the last @ before the authority ends does the same in one step.
  const char* const begin = input_.data() + p_;
  const char* const stop = input_.data() + n_;
  const char* end = begin;
  if (special()) {
    while (end != stop && *end != '/' && *end != '?' && *end != '#' && *end != '\\') ++end;
  } else {
    while (end != stop && *end != '/' && *end != '?' && *end != '#') ++end;
  }
  authority_end_ = end - input_.data();
  const std::string_view authority(begin, static_cast<size_t>(end - begin));
  const size_t last_at = authority.rfind('@');
  if (last_at == std::string_view::npos) {
    // "Decrease pointer by buffer's code point length + 1, set buffer to the empty
    // string, and set state to host state."
    state_ = State::host;
    return host_state(at(p_));
  }
  // "Let encodedCodePoints be the result of running UTF-8 percent-encode codePoint
  // using the userinfo percent-encode set. If passwordTokenSeen is true, then
  // append encodedCodePoints to url's password. Otherwise, to url's username."
  const std::string_view userinfo = authority.substr(0, last_at);
  const size_t colon = userinfo.find(':');
  detail::append_percent_encoded(url_.username_, userinfo.substr(0, colon),
                                 PercentEncodeSet::userinfo);
  if (colon != std::string_view::npos) {
    detail::append_percent_encoded(url_.password_, userinfo.substr(colon + 1),
                                   PercentEncodeSet::userinfo);
  }
  // "If atSignSeen is true and buffer is the empty string, host-missing validation
  // error, return failure."
  if (last_at + 1 == authority.size()) return UrlError::empty_host;
  p_ += static_cast<ptrdiff_t>(last_at) + 1;  // The host state starts after the @.
  state_ = State::host;
  return host_state(at(p_));
}

Parser::Step Parser::host_state(int) {
  // "Otherwise: if c is U+005B ([), then set insideBrackets to true; if c is
  // U+005D (]), then set insideBrackets to false; append c to buffer" — up to a
  // U+003A (:) outside brackets or the end of the authority, which the authority
  // state found.
  ptrdiff_t end = p_;
  bool inside_brackets = false;
  for (; end < authority_end_; ++end) {
    const char d = input_[end];
    if (d == ':' && !inside_brackets) break;
    if (d == '[') inside_brackets = true;
    if (d == ']') inside_brackets = false;
  }
  const std::string_view buffer = input_.substr(p_, end - p_);
  const bool port = at(end) == ':';
  // "Otherwise, if c is U+003A (:) and insideBrackets is false: if buffer is the
  // empty string, host-missing validation error, return failure." "Otherwise, if
  // c is the EOF code point, U+002F (/), U+003F (?), or U+0023 (#), or url is
  // special and c is U+005C (\): decrease pointer by 1, and then: if url is
  // special and buffer is the empty string, host-missing validation error, return
  // failure."
  if (buffer.empty() && (port || special())) return UrlError::empty_host;
  // "Let host be the result of host parsing buffer with url is not special. If
  // host is failure, then return failure. Set url's host to host."
  if (const Step failure = detail::parse_host(buffer, !special(), url_.host_.emplace())) {
    return failure;
  }
  // "Set buffer to the empty string and state to port state" (after the colon), or
  // "... and state to path start state" (at c).
  if (port) {
    state_ = State::port;
    p_ = end + 1;
    return port_state(at(p_));
  }
  state_ = State::path_start;
  p_ = end;
  return path_start_state(at(end));
}

Parser::Step Parser::port_state(int) {
  // "If c is an ASCII digit, append c to buffer."
  ptrdiff_t end = p_;
  uint32_t port = 0;
  for (; end < n_ && detail::is_ascii_digit(input_[end]); ++end) {
    port = port * 10 + static_cast<uint32_t>(input_[end] - '0');
    // "If port is greater than 2^16 − 1, port-out-of-range validation error, return failure."
    if (port > 65535) return UrlError::invalid_port;
  }
  // "Otherwise, if one of the following is true: c is the EOF code point, U+002F
  // (/), U+003F (?), or U+0023 (#); url is special and c is U+005C (\) ... Otherwise,
  // port-invalid validation error, return failure."
  if (!ends_authority(at(end))) return UrlError::invalid_port;
  // "If buffer is not the empty string: ... set url's port to null, if port is
  // url's scheme's default port; otherwise to port."
  if (end > p_ && static_cast<int>(port) != detail::default_port(kind_)) {
    url_.port_ = static_cast<uint16_t>(port);
  }
  // "Set state to path start state and decrease pointer by 1."
  state_ = State::path_start;
  p_ = end;
  return path_start_state(at(end));
}

}  // namespace ombrix::url
