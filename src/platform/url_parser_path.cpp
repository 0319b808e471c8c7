// The basic URL parser's path, query and fragment states (URL Standard, section 4.4).

#include "platform/url_parser.h"

#include <algorithm>
#include <array>

namespace ombrix::url {

using detail::SchemeKind;

namespace {

bool equals_ignoring_case(std::string_view s, std::string_view lower) {
  if (s.size() != lower.size()) return false;
  for (size_t i = 0; i < s.size(); ++i) {
    if (detail::to_ascii_lower(s[i]) != static_cast<unsigned char>(lower[i])) return false;
  }
  return true;
}

// "A single-dot URL path segment is a URL path segment that is "." or an ASCII
// case-insensitive match for "%2e"."
bool is_single_dot(std::string_view s) { return s == "." || equals_ignoring_case(s, "%2e"); }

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

// For the path state's scan: which bytes end a segment (U+005C (\) only in a
// special URL) and which the path percent-encode set holds.
constexpr uint8_t kEndsSegment = 1;
constexpr uint8_t kEndsSpecialSegment = 2;
constexpr uint8_t kEncode = 4;

const std::array<uint8_t, 256>& path_classes() {
  static const std::array<uint8_t, 256> classes = [] {
    std::array<uint8_t, 256> table{};
    for (int c = 0; c < 256; ++c) {
      if (detail::in_encode_set(static_cast<unsigned char>(c), PercentEncodeSet::path)) {
        table[c] = kEncode;
      }
    }
    table['/'] = table['?'] = table['#'] = kEndsSegment | kEndsSpecialSegment;
    table['\\'] = kEndsSpecialSegment;
    return table;
  }();
  return classes;
}

// Appends the bytes from `begin` up to the end of the segment to `out`,
// percent-encoded with the path percent-encode set, in one pass; returns where
// the segment ends.
const char* append_segment(std::string& out, const char* begin, const char* stop, bool special) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  const std::array<uint8_t, 256>& classes = path_classes();
  const uint8_t ends = special ? kEndsSpecialSegment : kEndsSegment;
  const char* run = begin;
  const char* p = begin;
  for (; p != stop; ++p) {
    const auto c = static_cast<unsigned char>(*p);
    const uint8_t cls = classes[c];
    if (cls == 0) continue;
    if (cls & ends) break;
    if (cls & kEncode) {
      out.append(run, static_cast<size_t>(p - run));
      const char escaped[3] = {'%', kHex[c >> 4], kHex[c & 0xf]};
      out.append(escaped, 3);
      run = p + 1;
    }
  }
  out.append(run, static_cast<size_t>(p - run));
  return p;
}

bool is_windows_drive_letter(std::string_view s) {
  return s.size() == 2 && detail::is_ascii_alpha(s[0]) && (s[1] == ':' || s[1] == '|');
}

}  // namespace

// "To shorten a url's path: ... If url's scheme is "file", path's size is 1, and
// path[0] is a normalized Windows drive letter, then return. Remove path's last
// item, if any."
void Parser::shorten_path() {
  std::string& path = url_.path_;
  if (kind_ == SchemeKind::file && path.size() == 3 && path[2] == ':' &&
      detail::is_ascii_alpha(path[1])) {
    return;
  }
  if (!path.empty()) path.resize(path.rfind('/'));
}

Parser::Step Parser::path_start_state(int c) {
  if (special()) {
    // "If url is special, then: ... set state to path state; if c is neither U+002F
    // (/) nor U+005C (\), then decrease pointer by 1."
    return go_to_path(c == '/' || c == '\\' ? p_ + 1 : p_);
  }
  if (c == '?') {
    // "Otherwise, if state override is not given and c is U+003F (?), set url's
    // query to the empty string and state to query state."
    url_.query_.emplace();
    return go_to_query(p_ + 1);
  }
  if (c == '#') {
    // "Otherwise, if state override is not given and c is U+0023 (#), set url's
    // fragment to the empty string and state to fragment state."
    url_.fragment_.emplace();
    return go_to_fragment(p_ + 1);
  }
  if (c != kEof) {
    // "Otherwise, if c is not the EOF code point: set state to path state; if c is
    // not U+002F (/), then decrease pointer by 1."
    return go_to_path(c == '/' ? p_ + 1 : p_);
  }
  return std::nullopt;
}

Parser::Step Parser::go_to_path(ptrdiff_t at) {
  p_ = at;
  state_ = State::path;
  return path_state(this->at(at));
}

Parser::Step Parser::go_to_query(ptrdiff_t at) {
  p_ = at;
  state_ = State::query;
  return query_state(this->at(at));
}

Parser::Step Parser::go_to_fragment(ptrdiff_t at) {
  p_ = at;
  state_ = State::fragment;
  return fragment_state(this->at(at));
}

// One call reads segments until the path ends, rather than returning to the
// loop at each U+002F (/).
Parser::Step Parser::path_state(int c) {
  std::string& path = url_.path_;
  for (;; c = at(++p_)) {
    if (c != kEof && c != '/' && c != '?' && c != '#' && !(c == '\\' && special())) {
      // "Otherwise: ... UTF-8 percent-encode c using the path percent-encode set
      // and append the result to buffer" — for the run up to the segment's end.
      if (segment_start_ == std::string::npos) {
        path.push_back('/');
        segment_start_ = path.size();
      }
      const char* const begin = input_.data() + p_;
      p_ += append_segment(path, begin, input_.data() + n_, special()) - begin;
      c = at(p_);
    }
    // "If one of the following is true: c is the EOF code point or U+002F (/); url
    // is special and c is U+005C (\); state override is not given and c is U+003F
    // (?) or U+0023 (#), then: ..."
    const bool slash = c == '/' || (special() && c == '\\');
    if (segment_start_ == std::string::npos) {
      // An empty buffer: "Append buffer to url's path."
      path.push_back('/');
    } else {
      const std::string_view buffer = std::string_view(path).substr(segment_start_);
      if (is_double_dot(buffer)) {
        // "If buffer is a double-dot URL path segment, then: shorten url's path; if
        // neither c is U+002F (/), nor url is special and c is U+005C (\), append
        // the empty string to url's path."
        path.resize(segment_start_ - 1);
        shorten_path();
        if (!slash) path.push_back('/');
      } else if (is_single_dot(buffer)) {
        // "Otherwise, if buffer is a single-dot URL path segment and if neither c
        // is U+002F (/), nor url is special and c is U+005C (\), append the empty
        // string to url's path."
        path.resize(segment_start_ - 1);
        if (!slash) path.push_back('/');
      } else if (kind_ == SchemeKind::file && segment_start_ == 1 &&
                 is_windows_drive_letter(buffer)) {
        // "Otherwise, if buffer is not a single-dot URL path segment, then: if
        // url's scheme is "file", url's path is empty, and buffer is a Windows
        // drive letter, then replace the second code point in buffer with U+003A
        // (:). Append buffer to url's path." (It is in the path already.)
        path[segment_start_ + 1] = ':';
      }
      // "Set buffer to the empty string."
      segment_start_ = std::string::npos;
    }
    if (c == '?') {
      // "If c is U+003F (?), then set url's query to the empty string and state to
      // query state."
      url_.query_.emplace();
      return go_to_query(p_ + 1);
    }
    if (c == '#') {
      // "If c is U+0023 (#), then set url's fragment to the empty string and state
      // to fragment state."
      url_.fragment_.emplace();
      return go_to_fragment(p_ + 1);
    }
    if (c == kEof) return std::nullopt;
  }
}

Parser::Step Parser::opaque_path_state(int c) {
  if (c == '?' || c == '#') {
    // An opaque path does not end in spaces when a query or fragment follows it
    // (whatwg/url#844, as the WPT data has it), so that it serialises the same
    // way again once the query or fragment is gone.
    while (!url_.path_.empty() && url_.path_.back() == ' ') url_.path_.pop_back();
    if (c == '?') {
      // "If c is U+003F (?), then set url's query to the empty string and state to
      // query state."
      url_.query_.emplace();
      state_ = State::query;
    } else {
      // "Otherwise, if c is U+0023 (#), then set url's fragment to the empty string
      // and state to fragment state."
      url_.fragment_.emplace();
      state_ = State::fragment;
    }
  } else if (c != kEof) {
    // "Otherwise, if c is not the EOF code point: ... UTF-8 percent-encode c using
    // the C0 control percent-encode set and append the result to url's path."
    ptrdiff_t end = p_;
    while (end < n_ && input_[end] != '?' && input_[end] != '#') ++end;
    detail::append_percent_encoded(url_.path_, input_.substr(p_, end - p_),
                                   PercentEncodeSet::c0_control);
    p_ = end - 1;
  }
  return std::nullopt;
}

Parser::Step Parser::query_state(int) {
  // "If one of the following is true: state override is not given and c is U+0023
  // (#); c is the EOF code point, then: let queryPercentEncodeSet be the
  // special-query percent-encode set if url is special; otherwise the query
  // percent-encode set. Percent-encode after encoding, with encoding, buffer, and
  // queryPercentEncodeSet, and append the result to url's query."
  const auto end = static_cast<ptrdiff_t>(std::min(input_.find('#', p_), input_.size()));
  detail::append_percent_encoded(
      *url_.query_, input_.substr(p_, end - p_),
      special() ? PercentEncodeSet::special_query : PercentEncodeSet::query);
  p_ = end;
  // "If c is U+0023 (#), then set url's fragment to the empty string and state to
  // fragment state."
  if (end < n_) {
    url_.fragment_.emplace();
    return go_to_fragment(end + 1);
  }
  return std::nullopt;
}

Parser::Step Parser::fragment_state(int c) {
  // "If c is not the EOF code point: ... UTF-8 percent-encode c using the fragment
  // percent-encode set and append the result to url's fragment."
  if (c != kEof) {
    detail::append_percent_encoded(*url_.fragment_, input_.substr(p_), PercentEncodeSet::fragment);
    p_ = n_;
  }
  return std::nullopt;
}

}  // namespace ombrix::url
