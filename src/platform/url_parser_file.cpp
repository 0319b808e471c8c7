// The basic URL parser's states for file URLs, with their Windows drive letter
// quirks (URL Standard, section 4.4).

#include "platform/url_parser.h"

namespace ombrix::url {

using detail::SchemeKind;

namespace {

// "A Windows drive letter is two code points, of which the first is an ASCII
// alpha and the second is either U+003A (:) or U+007C (|)."
bool is_windows_drive_letter(std::string_view s) {
  return s.size() == 2 && detail::is_ascii_alpha(s[0]) && (s[1] == ':' || s[1] == '|');
}

// "A string starts with a Windows drive letter if all of the following are true:
// its length is greater than or equal to 2; its first two code points are a
// Windows drive letter; its length is 2 or its third code point is U+002F (/),
// U+005C (\), U+003F (?), or U+0023 (#)."
bool starts_with_windows_drive_letter(std::string_view s) {
  if (s.size() < 2 || !is_windows_drive_letter(s.substr(0, 2))) return false;
  return s.size() == 2 || s[2] == '/' || s[2] == '\\' || s[2] == '?' || s[2] == '#';
}

// True when the serialised path's first segment is a normalized Windows drive
// letter ("C:").
bool first_segment_is_normalized_drive_letter(std::string_view path) {
  return path.size() >= 3 && detail::is_ascii_alpha(path[1]) && path[2] == ':' &&
         (path.size() == 3 || path[3] == '/');
}

}  // namespace

Parser::Step Parser::file_state(int c) {
  // "Set url's scheme to "file". Set url's host to the empty string."
  if (kind_ != SchemeKind::file) {
    url_.scheme_ = "file";
    kind_ = SchemeKind::file;
  }
  url_.host_.emplace();
  if (c == '/' || c == '\\') {
    // "If c is U+002F (/) or U+005C (\), then: ... set state to file slash state."
    state_ = State::file_slash;
  } else if (base_ && base_kind_ == SchemeKind::file) {
    // "Otherwise, if base is non-null and base's scheme is "file": set url's host to
    // base's host, url's path to a clone of base's path, and url's query to base's query."
    url_.host_ = base_->host_;
    url_.path_ = base_->path_;
    url_.query_ = base_->query_;
    if (c == '?') {
      url_.query_.emplace();
      state_ = State::query;
    } else if (c == '#') {
      url_.fragment_.emplace();
      state_ = State::fragment;
    } else if (c != kEof) {
      // "Set url's query to null. If the code point substring from pointer to the
      // end of input does not start with a Windows drive letter, then shorten url's
      // path. Otherwise: ... set url's path to « ». Set state to path state and
      // decrease pointer by 1."
      url_.query_.reset();
      if (!starts_with_windows_drive_letter(input_.substr(p_))) {
        shorten_path();
      } else {
        url_.path_.clear();
      }
      state_ = State::path;
      --p_;
    }
  } else {
    // "Otherwise, set state to path state, and decrease pointer by 1."
    state_ = State::path;
    --p_;
  }
  return std::nullopt;
}

Parser::Step Parser::file_slash_state(int c) {
  if (c == '/' || c == '\\') {
    // "If c is U+002F (/) or U+005C (\), then: ... set state to file host state."
    state_ = State::file_host;
    return std::nullopt;
  }
  if (base_ && base_kind_ == SchemeKind::file) {
    // "Set url's host to base's host. If the code point substring from pointer to
    // the end of input does not start with a Windows drive letter and base's
    // path[0] is a normalized Windows drive letter, then append base's path[0] to
    // url's path."
    url_.host_ = base_->host_;
    if (!starts_with_windows_drive_letter(input_.substr(p_)) &&
        first_segment_is_normalized_drive_letter(base_->path_)) {
      url_.path_.append(base_->path_, 0, 3);
    }
  }
  // "Set state to path state, and decrease pointer by 1."
  state_ = State::path;
  --p_;
  return std::nullopt;
}

Parser::Step Parser::file_host_state(int) {
  // "If c is the EOF code point, U+002F (/), U+005C (\), U+003F (?), or U+0023 (#),
  // then decrease pointer by 1 and then: ..." Otherwise "append c to buffer".
  ptrdiff_t end = p_;
  for (int d = at(end); d != kEof && d != '/' && d != '\\' && d != '?' && d != '#';) {
    d = at(++end);
  }
  const std::string_view buffer = input_.substr(p_, end - p_);
  p_ = end - 1;
  if (is_windows_drive_letter(buffer)) {
    // "If state override is not given and buffer is a Windows drive letter,
    // file-invalid-Windows-drive-letter-host validation error, set state to path
    // state." The buffer is not reset: the path state goes on with it.
    url_.path_.push_back('/');
    segment_start_ = url_.path_.size();
    url_.path_.append(buffer);
    state_ = State::path;
  } else if (buffer.empty()) {
    // "Otherwise, if buffer is the empty string: set url's host to the empty
    // string; ... set state to path start state."
    url_.host_.emplace();
    state_ = State::path_start;
  } else {
    // "Let host be the result of host parsing buffer with url is not special. If
    // host is failure, then return failure. If host is "localhost", then set host
    // to the empty string. Set url's host to host. ... Set state to path start state."
    std::string host;
    if (const Step failure = detail::parse_host(buffer, !special(), host)) return failure;
    if (host == "localhost") host.clear();
    url_.host_ = std::move(host);
    state_ = State::path_start;
  }
  return std::nullopt;
}

}  // namespace ombrix::url
