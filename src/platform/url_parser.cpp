// The basic URL parser: the input's preparation, the state machine's loop, and
// the states that read the scheme (URL Standard, section 4.4).

#include "platform/url_parser.h"

#include <array>
#include <cstdint>
#include <cstring>

#include "platform/utf8.h"

namespace ombrix::url {

using detail::SchemeKind;

namespace {

// "C0 control or space": the code points trimmed from both ends of the input.
bool is_c0_or_space(unsigned char c) { return c <= 0x20; }

// What preprocessing looks for: ASCII tab or newline, and non-ASCII bytes.
constexpr uint8_t kTabOrNewline = 1;
constexpr uint8_t kNonAscii = 2;
constexpr std::array<uint8_t, 256> make_input_classes() {
  std::array<uint8_t, 256> classes{};
  classes['\t'] = classes['\n'] = classes['\r'] = kTabOrNewline;
  for (int c = 0x80; c < 0x100; ++c) classes[c] = kNonAscii;
  return classes;
}
constexpr std::array<uint8_t, 256> kInputClasses = make_input_classes();

// The classes of kInputClasses that occur in `input`. Most inputs are ASCII
// without tab or newline, so words of eight bytes are checked first (the last
// one overlapping the one before), and bytes are looked up one by one only once
// a word holds a byte below 0x0e (tab, LF and CR are 0x09, 0x0a, 0x0d) or from
// 0x80 up.
uint8_t classify(std::string_view input) {
  const auto by_byte = [](std::string_view bytes) {
    uint8_t seen = 0;
    for (char c : bytes) seen |= kInputClasses[static_cast<unsigned char>(c)];
    return seen;
  };
  if (input.size() < 8) return by_byte(input);
  const auto plain = [&input](size_t at) {
    constexpr uint64_t kHighBits = 0x8080808080808080;
    constexpr uint64_t kBelow0e = 0x0e0e0e0e0e0e0e0e;
    uint64_t word;
    std::memcpy(&word, input.data() + at, sizeof word);
    return ((((word - kBelow0e) & ~word) | word) & kHighBits) == 0;
  };
  for (size_t i = 0; i + 8 <= input.size(); i += 8) {
    if (!plain(i)) return by_byte(input);
  }
  return plain(input.size() - 8) ? 0 : by_byte(input);
}

// Scheme code points: ASCII alphanumerics, "+", "-" and "."; and which of them
// are upper case.
constexpr uint8_t kSchemeChar = 1;
constexpr uint8_t kUpper = 2;
constexpr std::array<uint8_t, 256> make_scheme_classes() {
  std::array<uint8_t, 256> classes{};
  for (int c = 0; c < 0x80; ++c) {
    if (detail::is_ascii_alpha(c) || detail::is_ascii_digit(c) || c == '+' || c == '-' ||
        c == '.') {
      classes[c] = kSchemeChar;
    }
    if (c >= 'A' && c <= 'Z') classes[c] |= kUpper;
  }
  return classes;
}
constexpr std::array<uint8_t, 256> kSchemeClasses = make_scheme_classes();

}  // namespace

ParseResult Url::parse(std::string_view input, const Url* base) {
  return Parser::parse(input, base, true);
}

ParseResult Parser::parse(std::string_view input, const Url* base, bool shortcut) {
  // The result is built where it will be returned, without moving it.
  ParseResult result(std::in_place_type<Url>, Url::Key{});
  if (const auto failure = Parser(input, base, std::get<Url>(result), shortcut).run()) {
    result = *failure;
  }
  return result;
}

void Parser::take_scheme_from_base() {
  url_.scheme_ = base_->scheme_;
  kind_ = base_kind_;
}

// "Set url's username to base's username, url's password to base's password,
// url's host to base's host, url's port to base's port."
void Parser::copy_authority_from_base() {
  url_.username_ = base_->username_;
  url_.password_ = base_->password_;
  url_.host_ = base_->host_;
  url_.port_ = base_->port_;
}

// Leaves input_ as the Standard's input after its first two steps. `storage`
// holds the text when it had to change.
bool Parser::preprocess(std::string& storage) {
  // "Remove any leading and trailing C0 control or space from input."
  while (!input_.empty() && is_c0_or_space(input_.front())) input_.remove_prefix(1);
  while (!input_.empty() && is_c0_or_space(input_.back())) input_.remove_suffix(1);
  // "Remove all ASCII tab or newline from input."
  const uint8_t seen = classify(input_);
  if (seen & kTabOrNewline) {
    storage.reserve(input_.size());
    for (char c : input_) {
      if (c != '\t' && c != '\n' && c != '\r') storage.push_back(c);
    }
    input_ = storage;
  }
  // The input is a string of scalar values: ill-formed UTF-8 becomes U+FFFD, as
  // it would in the conversion to a USVString.
  if ((seen & kNonAscii) && !platform::is_valid_utf8(input_)) {
    storage = platform::decode_utf8_lossy(input_);
    input_ = storage;
  }
  n_ = static_cast<ptrdiff_t>(input_.size());
  return seen == 0;
}

Parser::Step Parser::run() {
  std::string storage;
  if (preprocess(storage) && shortcut_ && take_serialised_form()) return std::nullopt;
  if (base_) base_kind_ = detail::scheme_kind(base_->scheme_);
  // "Keep running the following state machine by switching on state. If after a
  // run pointer points to the EOF code point, go to the next step. Otherwise,
  // increase pointer by 1 and continue with the state machine."
  for (p_ = 0;; ++p_) {
    if (const Step failure = dispatch(at(p_))) return failure;
    if (p_ >= n_) break;
  }
  url_.reserialize();
  return std::nullopt;
}

Parser::Step Parser::dispatch(int c) {
  switch (state_) {
    case State::scheme_start: return scheme_start_state(c);
    case State::scheme: return scheme_state(c);
    case State::no_scheme: return no_scheme_state(c);
    case State::special_relative_or_authority: return special_relative_or_authority_state(c);
    case State::path_or_authority: return path_or_authority_state(c);
    case State::relative: return relative_state(c);
    case State::relative_slash: return relative_slash_state(c);
    case State::authority: return authority_state(c);
    case State::host: return host_state(c);
    case State::port: return port_state(c);
    case State::file: return file_state(c);
    case State::file_slash: return file_slash_state(c);
    case State::file_host: return file_host_state(c);
    case State::path_start: return path_start_state(c);
    case State::path: return path_state(c);
    case State::opaque_path: return opaque_path_state(c);
    case State::query: return query_state(c);
    case State::fragment: return fragment_state(c);
  }
  return std::nullopt;
}

Parser::Step Parser::scheme_start_state(int c) {
  // "If c is an ASCII alpha, append c, lowercased, to buffer, and set state to
  // scheme state." (The scheme is taken from the input when it ends.)
  if (c != kEof && detail::is_ascii_alpha(c)) {
    scheme_begin_ = p_;
    state_ = State::scheme;
    return scheme_state(at(++p_));
  }
  // "Otherwise, if state override is not given, set state to no scheme state and
  // decrease pointer by 1."
  state_ = State::no_scheme;
  return no_scheme_state(c);
}

Parser::Step Parser::scheme_state(int) {
  // "If c is an ASCII alphanumeric, U+002B (+), U+002D (-), or U+002E (.), append
  // c, lowercased, to buffer."
  ptrdiff_t end = p_;
  // The scheme start state took the first code point.
  uint8_t seen = kSchemeClasses[static_cast<unsigned char>(input_[scheme_begin_])];
  for (; end < n_; ++end) {
    const uint8_t cls = kSchemeClasses[static_cast<unsigned char>(input_[end])];
    if (!(cls & kSchemeChar)) break;
    seen |= cls;
  }
  if (at(end) != ':') {
    // "Otherwise, if state override is not given, set buffer to the empty string,
    // state to no scheme state, and start over (from the first code point in input)."
    state_ = State::no_scheme;
    p_ = 0;
    return no_scheme_state(at(0));
  }
  // "Otherwise, if c is U+003A (:), then: ... set url's scheme to buffer."
  std::string& scheme = url_.scheme_;
  scheme.assign(input_.data() + scheme_begin_, static_cast<size_t>(end - scheme_begin_));
  if (seen & kUpper) {
    for (char& ch : scheme) ch = static_cast<char>(detail::to_ascii_lower(ch));
  }
  kind_ = detail::scheme_kind(scheme);
  p_ = end;
  if (kind_ == SchemeKind::file) {
    // "If url's scheme is "file", then: ... set state to file state."
    state_ = State::file;
    return file_state(at(++p_));
  } else if (special() && base_ && base_kind_ == kind_) {  // One special scheme per kind.
    // "Otherwise, if url is special, base is non-null, and base's scheme is url's
    // scheme: ... set state to special relative or authority state."
    state_ = State::special_relative_or_authority;
    return special_relative_or_authority_state(at(++p_));
  } else if (special()) {
    // "Otherwise, if url is special, set state to special authority slashes state."
    return go_to_authority_after_slashes(end + 1);
  } else if (next() == '/') {
    // "Otherwise, if remaining starts with an U+002F (/), set state to path or
    // authority state and increase pointer by 1."
    state_ = State::path_or_authority;
    p_ += 2;
    return path_or_authority_state(at(p_));
  } else {
    // "Otherwise, set url's path to the empty string and set state to opaque path state."
    url_.opaque_path_ = true;
    state_ = State::opaque_path;
    return opaque_path_state(at(++p_));
  }
}

Parser::Step Parser::no_scheme_state(int c) {
  // "If base is null, or base has an opaque path and c is not U+0023 (#),
  // missing-scheme-non-relative-URL validation error, return failure."
  if (!base_) return UrlError::relative_without_base;
  if (base_->opaque_path_ && c != '#') return UrlError::relative_with_cannot_be_base;
  if (base_->opaque_path_) {
    // "Otherwise, if base has an opaque path and c is U+0023 (#), set url's scheme
    // to base's scheme, url's path to base's path, url's query to base's query,
    // url's fragment to the empty string, and set state to fragment state."
    take_scheme_from_base();
    url_.opaque_path_ = true;
    url_.path_ = base_->path_;
    url_.query_ = base_->query_;
    url_.fragment_.emplace();
    state_ = State::fragment;
    return std::nullopt;
  }
  // "Otherwise, if base's scheme is not "file", set state to relative state and
  // decrease pointer by 1. Otherwise, set state to file state and decrease pointer by 1."
  if (base_kind_ == SchemeKind::file) {
    state_ = State::file;
    return file_state(c);
  }
  state_ = State::relative;
  return relative_state(c);
}

}  // namespace ombrix::url
