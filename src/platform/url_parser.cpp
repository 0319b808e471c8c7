// The basic URL parser (URL Standard, section 4.4), without state override.
//
// The parser works on UTF-8 bytes rather than code points: every code point the
// state machine looks at is ASCII, and every percent-encode set contains all
// non-ASCII code points, so encoding byte by byte gives the Standard's result.
// Where a state would append code points to its buffer one at a time, the code
// takes the whole run up to the next code point that matters in one step.

#include "platform/url_internal.h"

namespace ombrix::url {

using detail::SchemeKind;

namespace {

// The states of the basic URL parser, named as the Standard names them. The
// hostname state is the host state without a state override, so it has no name
// of its own here.
enum class State : uint8_t {
  scheme_start,
  scheme,
  no_scheme,
  special_relative_or_authority,
  path_or_authority,
  relative,
  relative_slash,
  special_authority_slashes,
  special_authority_ignore_slashes,
  authority,
  host,
  port,
  file,
  file_slash,
  file_host,
  path_start,
  path,
  opaque_path,
  query,
  fragment,
};

constexpr int kEof = -1;

bool is_scheme_char(unsigned char c) {
  return detail::is_ascii_alpha(c) || detail::is_ascii_digit(c) || c == '+' || c == '-' ||
         c == '.';
}

// "A Windows drive letter is two code points, of which the first is an ASCII
// alpha and the second is either U+003A (:) or U+007C (|)."
bool is_windows_drive_letter(std::string_view s) {
  return s.size() == 2 && detail::is_ascii_alpha(s[0]) && (s[1] == ':' || s[1] == '|');
}

// "A string starts with a Windows drive letter if its length is greater than or
// equal to 2, its first two code points are a Windows drive letter, and its
// length is 2 or its third code point is U+002F (/), U+005C (\), U+003F (?), or U+0023 (#)."
bool starts_with_windows_drive_letter(std::string_view s) {
  if (s.size() < 2 || !is_windows_drive_letter(s.substr(0, 2))) return false;
  return s.size() == 2 || s[2] == '/' || s[2] == '\\' || s[2] == '?' || s[2] == '#';
}

bool equals_ignoring_case(std::string_view s, std::string_view lower) {
  if (s.size() != lower.size()) return false;
  for (size_t i = 0; i < s.size(); ++i) {
    if (detail::to_ascii_lower(s[i]) != static_cast<unsigned char>(lower[i])) return false;
  }
  return true;
}

// "A single-dot URL path segment is a URL path segment that is "." or an ASCII
// case-insensitive match for "%2e"."
bool is_single_dot(std::string_view s) {
  return s == "." || equals_ignoring_case(s, "%2e");
}

// "A double-dot URL path segment is a URL path segment that is ".." or an ASCII
// case-insensitive match for ".%2e", "%2e.", or "%2e%2e"."
bool is_double_dot(std::string_view s) {
  switch (s.size()) {
    case 2: return s == "..";
    case 4: return equals_ignoring_case(s, ".%2e") || equals_ignoring_case(s, "%2e.");
    case 6: return equals_ignoring_case(s, "%2e%2e");
    default: return false;
  }
}

// "C0 control or space": the code points trimmed from both ends of the input.
bool is_c0_or_space(unsigned char c) { return c <= 0x20; }

}  // namespace

class Parser {
 public:
  Parser(std::string_view input, const Url* base) : input_(input), base_(base) {}

  ParseResult run();

 private:
  // The character at `i`, or kEof past the end.
  [[nodiscard]] int at(ptrdiff_t i) const {
    return i >= 0 && i < n_ ? static_cast<unsigned char>(input_[i]) : kEof;
  }
  [[nodiscard]] bool special() const { return kind_ != SchemeKind::none; }
  // True for the code points that end the authority, host and port: "/", "?",
  // "#", EOF, and "\" when the URL is special.
  [[nodiscard]] bool ends_authority(int c) const {
    return c == kEof || c == '/' || c == '?' || c == '#' || (c == '\\' && special());
  }
  void set_scheme(std::string scheme) {
    url_.scheme_ = std::move(scheme);
    kind_ = detail::scheme_kind(url_.scheme_);
  }
  void shorten_path();
  std::optional<UrlError> step(State& state, ptrdiff_t& p);

  std::string_view input_;
  ptrdiff_t n_ = 0;
  const Url* base_;
  SchemeKind base_kind_ = SchemeKind::none;
  Url url_;
  SchemeKind kind_ = SchemeKind::none;
  std::string buffer_;
  ptrdiff_t scheme_begin_ = 0;
};

// "To shorten a url's path: if url's scheme is "file", path's size is 1, and
// path[0] is a normalized Windows drive letter, then return. Remove path's last
// item, if any."
void Parser::shorten_path() {
  std::string& path = url_.path_;
  if (kind_ == SchemeKind::file && path.size() == 3 && path[0] == '/' && path[2] == ':' &&
      detail::is_ascii_alpha(path[1])) {
    return;
  }
  if (!path.empty()) path.resize(path.rfind('/'));
}

ParseResult Parser::run() {
  // "Remove any leading and trailing C0 control or space from input."
  while (!input_.empty() && is_c0_or_space(input_.front())) input_.remove_prefix(1);
  while (!input_.empty() && is_c0_or_space(input_.back())) input_.remove_suffix(1);
  // "Remove all ASCII tab or newline from input." Also make sure the input is a
  // scalar value string: ill-formed UTF-8 becomes U+FFFD.
  bool has_tab_or_newline = false;
  bool ascii = true;
  for (char ch : input_) {
    const auto c = static_cast<unsigned char>(ch);
    has_tab_or_newline = has_tab_or_newline || c == '\t' || c == '\n' || c == '\r';
    ascii = ascii && c < 0x80;
  }
  std::string cleaned;
  if (has_tab_or_newline) {
    cleaned.reserve(input_.size());
    for (char c : input_) {
      if (c != '\t' && c != '\n' && c != '\r') cleaned.push_back(c);
    }
  }
  if (!ascii && !detail::is_valid_utf8(has_tab_or_newline ? cleaned : input_)) {
    cleaned = detail::utf8_lossy(has_tab_or_newline ? std::string_view(cleaned) : input_);
    has_tab_or_newline = true;
  }
  if (has_tab_or_newline) input_ = cleaned;
  n_ = static_cast<ptrdiff_t>(input_.size());
  if (base_) base_kind_ = detail::scheme_kind(base_->scheme_);

  // "Keep running the following state machine by switching on state. If after a
  // run pointer points to the EOF code point, go to the next step. Otherwise,
  // increase pointer by 1 and continue with the state machine."
  State state = State::scheme_start;
  for (ptrdiff_t p = 0;; ++p) {
    if (auto error = step(state, p)) return *error;
    if (p >= n_) break;
  }
  url_.reserialize();
  return std::move(url_);
}

std::optional<UrlError> Parser::step(State& state, ptrdiff_t& p) {
  const int c = at(p);
  switch (state) {
    case State::scheme_start:
      // "If c is an ASCII alpha, append c, lowercased, to buffer, and set state to
      // scheme state. Otherwise, set state to no scheme state and decrease pointer by 1."
      if (c != kEof && detail::is_ascii_alpha(c)) {
        scheme_begin_ = p;
        state = State::scheme;
      } else {
        state = State::no_scheme;
        --p;
      }
      return std::nullopt;

    case State::scheme: {
      // "If c is an ASCII alphanumeric, U+002B (+), U+002D (-), or U+002E (.),
      // append c, lowercased, to buffer."
      ptrdiff_t q = p;
      while (q < n_ && is_scheme_char(input_[q])) ++q;
      if (at(q) != ':') {
        // "Otherwise, if state override is not given, set buffer to the empty
        // string, state to no scheme state, and start over (from the first code
        // point in input)."
        state = State::no_scheme;
        p = -1;
        return std::nullopt;
      }
      // "Otherwise, if c is U+003A (:), then: set url's scheme to buffer."
      std::string scheme(input_.substr(scheme_begin_, q - scheme_begin_));
      for (char& ch : scheme) ch = static_cast<char>(detail::to_ascii_lower(ch));
      set_scheme(std::move(scheme));
      p = q;
      if (kind_ == SchemeKind::file) {
        // "If url's scheme is "file", then set state to file state."
        state = State::file;
      } else if (special() && base_ && base_->scheme_ == url_.scheme_) {
        // "Otherwise, if url is special, base is non-null, and base's scheme is
        // url's scheme: set state to special relative or authority state."
        state = State::special_relative_or_authority;
      } else if (special()) {
        // "Otherwise, if url is special, set state to special authority slashes state."
        state = State::special_authority_slashes;
      } else if (at(p + 1) == '/') {
        // "Otherwise, if remaining starts with an U+002F (/), set state to path or
        // authority state and increase pointer by 1."
        state = State::path_or_authority;
        ++p;
      } else {
        // "Otherwise, set url's path to the empty string and set state to opaque path state."
        url_.opaque_path_ = true;
        state = State::opaque_path;
      }
      return std::nullopt;
    }

    case State::no_scheme:
      // "If base is null, or base has an opaque path and c is not U+0023 (#),
      // missing-scheme-non-relative-URL validation error, return failure."
      if (!base_) return UrlError::relative_without_base;
      if (base_->opaque_path_ && c != '#') return UrlError::relative_with_cannot_be_base;
      if (base_->opaque_path_) {
        // "Otherwise, if base has an opaque path and c is U+0023 (#), set url's
        // scheme to base's scheme, url's path to base's path, url's query to base's
        // query, url's fragment to the empty string, and set state to fragment state."
        set_scheme(base_->scheme_);
        url_.opaque_path_ = true;
        url_.path_ = base_->path_;
        url_.query_ = base_->query_;
        url_.fragment_.emplace();
        state = State::fragment;
      } else {
        // "Otherwise, if base's scheme is not "file", set state to relative state
        // and decrease pointer by 1. Otherwise, set state to file state and
        // decrease pointer by 1."
        state = base_kind_ == SchemeKind::file ? State::file : State::relative;
        --p;
      }
      return std::nullopt;

    case State::special_relative_or_authority:
      // "If c is U+002F (/) and remaining starts with U+002F (/), then set state to
      // special authority ignore slashes state and increase pointer by 1.
      // Otherwise, set state to relative state and decrease pointer by 1."
      if (c == '/' && at(p + 1) == '/') {
        state = State::special_authority_ignore_slashes;
        ++p;
      } else {
        state = State::relative;
        --p;
      }
      return std::nullopt;

    case State::path_or_authority:
      // "If c is U+002F (/), then set state to authority state. Otherwise, set
      // state to path state, and decrease pointer by 1."
      if (c == '/') {
        state = State::authority;
      } else {
        state = State::path;
        --p;
      }
      return std::nullopt;

    case State::relative:
      // "Set url's scheme to base's scheme."
      set_scheme(base_->scheme_);
      if (c == '/' || (special() && c == '\\')) {
        // "If c is U+002F (/), then set state to relative slash state. Otherwise,
        // if url is special and c is U+005C (\), ... set state to relative slash state."
        state = State::relative_slash;
        return std::nullopt;
      }
      // "Set url's username to base's username, url's password to base's
      // password, url's host to base's host, url's port to base's port, url's path
      // to a clone of base's path, and url's query to base's query."
      url_.username_ = base_->username_;
      url_.password_ = base_->password_;
      url_.host_ = base_->host_;
      url_.port_ = base_->port_;
      url_.path_ = base_->path_;
      url_.query_ = base_->query_;
      if (c == '?') {
        url_.query_.emplace();
        state = State::query;
      } else if (c == '#') {
        url_.fragment_.emplace();
        state = State::fragment;
      } else if (c != kEof) {
        // "Set url's query to null, shorten url's path, set state to path state
        // and decrease pointer by 1."
        url_.query_.reset();
        shorten_path();
        state = State::path;
        --p;
      }
      return std::nullopt;

    case State::relative_slash:
      if (special() && (c == '/' || c == '\\')) {
        // "If url is special and c is U+002F (/) or U+005C (\), then set state to
        // special authority ignore slashes state."
        state = State::special_authority_ignore_slashes;
      } else if (c == '/') {
        // "Otherwise, if c is U+002F (/), then set state to authority state."
        state = State::authority;
      } else {
        // "Otherwise, set url's username to base's username, url's password to
        // base's password, url's host to base's host, url's port to base's port,
        // state to path state, and then, decrease pointer by 1."
        url_.username_ = base_->username_;
        url_.password_ = base_->password_;
        url_.host_ = base_->host_;
        url_.port_ = base_->port_;
        state = State::path;
        --p;
      }
      return std::nullopt;

    case State::special_authority_slashes:
      // "If c is U+002F (/) and remaining starts with U+002F (/), then set state to
      // special authority ignore slashes state and increase pointer by 1.
      // Otherwise, ... set state to special authority ignore slashes state and
      // decrease pointer by 1."
      state = State::special_authority_ignore_slashes;
      if (c == '/' && at(p + 1) == '/') {
        ++p;
      } else {
        --p;
      }
      return std::nullopt;

    case State::special_authority_ignore_slashes:
      // "If c is neither U+002F (/) nor U+005C (\), then set state to authority
      // state and decrease pointer by 1."
      if (c != '/' && c != '\\') {
        state = State::authority;
        --p;
      }
      return std::nullopt;

    case State::authority: {
      // The Standard collects the authority in buffer and, at each U+0040 (@),
      // moves what it holds into the username and password ("%40" for every
      // earlier @, the first U+003A (:) separating the two). Taking everything
      // up to the last @ before the authority ends does the same in one step.
      ptrdiff_t end = p;
      while (!ends_authority(at(end))) ++end;
      const std::string_view authority = input_.substr(p, end - p);
      const size_t last_at = authority.rfind('@');
      if (last_at != std::string_view::npos) {
        const std::string_view userinfo = authority.substr(0, last_at);
        const size_t colon = userinfo.find(':');
        // "If passwordTokenSeen is true, append encodedCodePoints to url's
        // password; otherwise to url's username", percent-encoded with the
        // userinfo percent-encode set.
        detail::append_percent_encoded(url_.username_, userinfo.substr(0, colon),
                                       PercentEncodeSet::userinfo);
        if (colon != std::string_view::npos) {
          detail::append_percent_encoded(url_.password_, userinfo.substr(colon + 1),
                                         PercentEncodeSet::userinfo);
        }
        // "If atSignSeen is true and buffer is the empty string, host-missing
        // validation error, return failure."
        if (last_at + 1 == authority.size()) return UrlError::empty_host;
        p += static_cast<ptrdiff_t>(last_at);  // The host starts after the @.
      } else {
        --p;
      }
      state = State::host;
      return std::nullopt;
    }

    case State::host: {
      // "Otherwise, if c is U+005B ([), set insideBrackets to true; if c is
      // U+005D (]), set insideBrackets to false; append c to buffer" — up to a
      // U+003A (:) outside brackets or the end of the authority.
      ptrdiff_t end = p;
      bool inside_brackets = false;
      for (int d = at(end); !ends_authority(d) && (d != ':' || inside_brackets); d = at(++end)) {
        if (d == '[') inside_brackets = true;
        if (d == ']') inside_brackets = false;
      }
      const std::string_view buffer = input_.substr(p, end - p);
      if (at(end) == ':') {
        // "Otherwise, if c is U+003A (:) and insideBrackets is false: if buffer is
        // the empty string, host-missing validation error, return failure."
        if (buffer.empty()) return UrlError::empty_host;
        state = State::port;
        p = end;
      } else {
        // "If url is special and buffer is the empty string, host-missing
        // validation error, return failure."
        if (special() && buffer.empty()) return UrlError::empty_host;
        state = State::path_start;
        p = end - 1;
      }
      // "Let host be the result of host parsing buffer with url is not special.
      // If host is failure, then return failure. Set url's host to host."
      std::string host;
      if (auto error = detail::parse_host(buffer, !special(), host)) return error;
      url_.host_ = std::move(host);
      return std::nullopt;
    }

    case State::port: {
      // "If c is an ASCII digit, append c to buffer."
      ptrdiff_t end = p;
      uint32_t port = 0;
      while (end < n_ && detail::is_ascii_digit(input_[end])) {
        port = port * 10 + (input_[end] - '0');
        if (port > 65535) return UrlError::invalid_port;  // "port-out-of-range"
        ++end;
      }
      // "Otherwise, if ... c is the EOF code point, U+002F (/), U+003F (?), or
      // U+0023 (#); or url is special and c is U+005C (\)": the port ends.
      // "Otherwise, port-invalid validation error, return failure."
      if (!ends_authority(at(end))) return UrlError::invalid_port;
      // "If buffer is not the empty string: set url's port to null, if port is
      // url's scheme's default port; otherwise to port."
      if (end > p && static_cast<int>(port) != detail::default_port(kind_)) {
        url_.port_ = static_cast<uint16_t>(port);
      }
      // "Set state to path start state and decrease pointer by 1."
      state = State::path_start;
      p = end - 1;
      return std::nullopt;
    }

    case State::file:
      // "Set url's scheme to "file". Set url's host to the empty string."
      if (kind_ != SchemeKind::file) set_scheme("file");
      url_.host_.emplace();
      if (c == '/' || c == '\\') {
        // "If c is U+002F (/) or U+005C (\), then set state to file slash state."
        state = State::file_slash;
      } else if (base_ && base_kind_ == SchemeKind::file) {
        // "Otherwise, if base is non-null and base's scheme is "file": set url's
        // host to base's host, url's path to a clone of base's path, and url's
        // query to base's query."
        url_.host_ = base_->host_;
        url_.path_ = base_->path_;
        url_.query_ = base_->query_;
        if (c == '?') {
          url_.query_.emplace();
          state = State::query;
        } else if (c == '#') {
          url_.fragment_.emplace();
          state = State::fragment;
        } else if (c != kEof) {
          // "Set url's query to null. If the code point substring from pointer to
          // the end of input does not start with a Windows drive letter, then
          // shorten url's path. Otherwise, set url's path to « »."
          url_.query_.reset();
          if (!starts_with_windows_drive_letter(input_.substr(p))) {
            shorten_path();
          } else {
            url_.path_.clear();
          }
          state = State::path;
          --p;
        }
      } else {
        // "Otherwise, set state to path state, and decrease pointer by 1."
        state = State::path;
        --p;
      }
      return std::nullopt;

    case State::file_slash:
      if (c == '/' || c == '\\') {
        // "If c is U+002F (/) or U+005C (\), then set state to file host state."
        state = State::file_host;
        return std::nullopt;
      }
      if (base_ && base_kind_ == SchemeKind::file) {
        // "Set url's host to base's host. If the code point substring from pointer
        // to the end of input does not start with a Windows drive letter and base's
        // path[0] is a normalized Windows drive letter, then append base's path[0]
        // to url's path."
        url_.host_ = base_->host_;
        const std::string& base_path = base_->path_;
        if (!starts_with_windows_drive_letter(input_.substr(p)) && base_path.size() >= 3 &&
            detail::is_ascii_alpha(base_path[1]) && base_path[2] == ':' &&
            (base_path.size() == 3 || base_path[3] == '/')) {
          url_.path_.append(base_path, 0, 3);
        }
      }
      // "Set state to path state, and decrease pointer by 1."
      state = State::path;
      --p;
      return std::nullopt;

    case State::file_host: {
      // "If c is the EOF code point, U+002F (/), U+005C (\), U+003F (?), or
      // U+0023 (#), then decrease pointer by 1 and then: ..." Otherwise "append c
      // to buffer".
      ptrdiff_t end = p;
      for (int d = at(end); d != kEof && d != '/' && d != '\\' && d != '?' && d != '#';) {
        d = at(++end);
      }
      const std::string_view buffer = input_.substr(p, end - p);
      p = end - 1;
      if (is_windows_drive_letter(buffer)) {
        // "If state override is not given and buffer is a Windows drive letter,
        // file-invalid-Windows-drive-letter-host validation error, set state to
        // path state." The buffer is not reset: the path state starts with it.
        buffer_.clear();
        buffer_.push_back(buffer[0]);
        buffer_.push_back(buffer[1]);
        state = State::path;
      } else if (buffer.empty()) {
        // "Otherwise, if buffer is the empty string: set url's host to the empty
        // string; set state to path start state."
        url_.host_.emplace();
        state = State::path_start;
      } else {
        // "Let host be the result of host parsing buffer with url is not special.
        // If host is "localhost", then set host to the empty string."
        std::string host;
        if (auto error = detail::parse_host(buffer, !special(), host)) return error;
        if (host == "localhost") host.clear();
        url_.host_ = std::move(host);
        state = State::path_start;
      }
      return std::nullopt;
    }

    case State::path_start:
      if (special()) {
        // "If url is special: set state to path state; if c is neither U+002F (/)
        // nor U+005C (\), then decrease pointer by 1."
        state = State::path;
        if (c != '/' && c != '\\') --p;
      } else if (c == '?') {
        // "Otherwise, if state override is not given and c is U+003F (?), set
        // url's query to the empty string and state to query state."
        url_.query_.emplace();
        state = State::query;
      } else if (c == '#') {
        url_.fragment_.emplace();
        state = State::fragment;
      } else if (c != kEof) {
        // "Otherwise, if c is not the EOF code point: set state to path state; if
        // c is not U+002F (/), then decrease pointer by 1."
        state = State::path;
        if (c != '/') --p;
      }
      return std::nullopt;

    case State::path: {
      const bool slash = c == '/' || (special() && c == '\\');
      if (!(slash || c == kEof || c == '?' || c == '#')) {
        // "UTF-8 percent-encode c using the path percent-encode set and append the
        // result to buffer" — for the whole run up to the segment's end.
        ptrdiff_t end = p;
        for (int d = c; d != kEof && d != '/' && d != '?' && d != '#' && !(d == '\\' && special());) {
          d = at(++end);
        }
        detail::append_percent_encoded(buffer_, input_.substr(p, end - p), PercentEncodeSet::path);
        p = end - 1;
        return std::nullopt;
      }
      if (is_double_dot(buffer_)) {
        // "If buffer is a double-dot URL path segment, then: shorten url's path;
        // if neither c is U+002F (/), nor url is special and c is U+005C (\),
        // append the empty string to url's path."
        shorten_path();
        if (!slash) url_.path_.push_back('/');
      } else if (is_single_dot(buffer_)) {
        // "Otherwise, if buffer is a single-dot URL path segment and if neither c
        // is U+002F (/), nor url is special and c is U+005C (\), append the empty
        // string to url's path."
        if (!slash) url_.path_.push_back('/');
      } else {
        // "If url's scheme is "file", url's path is empty, and buffer is a Windows
        // drive letter, then replace the second code point in buffer with U+003A (:)."
        if (kind_ == SchemeKind::file && url_.path_.empty() && is_windows_drive_letter(buffer_)) {
          buffer_[1] = ':';
        }
        // "Append buffer to url's path."
        url_.path_.push_back('/');
        url_.path_.append(buffer_);
      }
      // "Set buffer to the empty string."
      buffer_.clear();
      if (c == '?') {
        url_.query_.emplace();
        state = State::query;
      } else if (c == '#') {
        url_.fragment_.emplace();
        state = State::fragment;
      }
      return std::nullopt;
    }

    case State::opaque_path:
      if (c == '?' || c == '#') {
        // An opaque path never ends in spaces when a query or fragment follows
        // (whatwg/url#844), so that it serialises the same way again.
        while (!url_.path_.empty() && url_.path_.back() == ' ') url_.path_.pop_back();
        if (c == '?') {
          // "If c is U+003F (?), then set url's query to the empty string and state to query state."
          url_.query_.emplace();
          state = State::query;
        } else {
          // "Otherwise, if c is U+0023 (#), then set url's fragment to the empty
          // string and state to fragment state."
          url_.fragment_.emplace();
          state = State::fragment;
        }
      } else if (c != kEof) {
        // "Otherwise, if c is not the EOF code point: UTF-8 percent-encode c using
        // the C0 control percent-encode set and append the result to url's path."
        ptrdiff_t end = p;
        while (end < n_ && input_[end] != '?' && input_[end] != '#') ++end;
        detail::append_percent_encoded(url_.path_, input_.substr(p, end - p),
                                       PercentEncodeSet::c0_control);
        p = end - 1;
      }
      return std::nullopt;

    case State::query: {
      // "If c is U+0023 (#) or the EOF code point: let queryPercentEncodeSet be the
      // special-query percent-encode set if url is special; otherwise the query
      // percent-encode set. Percent-encode buffer and append it to url's query."
      ptrdiff_t end = p;
      while (end < n_ && input_[end] != '#') ++end;
      detail::append_percent_encoded(
          *url_.query_, input_.substr(p, end - p),
          special() ? PercentEncodeSet::special_query : PercentEncodeSet::query);
      p = end;
      // "If c is U+0023 (#), then set url's fragment to the empty string and
      // state to fragment state."
      if (end < n_) {
        url_.fragment_.emplace();
        state = State::fragment;
      }
      return std::nullopt;
    }

    case State::fragment:
      // "If c is not the EOF code point: UTF-8 percent-encode c using the fragment
      // percent-encode set and append the result to url's fragment."
      if (c != kEof) {
        detail::append_percent_encoded(*url_.fragment_, input_.substr(p),
                                       PercentEncodeSet::fragment);
        p = n_;
      }
      return std::nullopt;
  }
  return std::nullopt;
}

ParseResult Url::parse(std::string_view input, const Url* base) {
  return Parser(input, base).run();
}

}  // namespace ombrix::url
