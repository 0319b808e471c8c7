// The basic URL parser's states between the scheme and the authority, and the
// ones that resolve against the base (URL Standard, section 4.4).

#include "platform/url_parser.h"

namespace ombrix::url {

Parser::Step Parser::special_relative_or_authority_state(int c) {
  // "If c is U+002F (/) and remaining starts with U+002F (/), then set state to
  // special authority ignore slashes state and increase pointer by 1. Otherwise,
  // ... set state to relative state and decrease pointer by 1."
  if (c == '/' && next() == '/') return go_to_authority_after_slashes(p_ + 2);
  state_ = State::relative;
  return relative_state(c);
}

Parser::Step Parser::path_or_authority_state(int c) {
  // "If c is U+002F (/), then set state to authority state. Otherwise, set state
  // to path state, and decrease pointer by 1."
  if (c == '/') {
    state_ = State::authority;
    return authority_state(at(++p_));
  }
  return go_to_path(p_);
}

Parser::Step Parser::relative_state(int c) {
  // "Set url's scheme to base's scheme."
  take_scheme_from_base();
  // "If c is U+002F (/), then set state to relative slash state. Otherwise, if url
  // is special and c is U+005C (\), ... set state to relative slash state."
  if (c == '/' || (special() && c == '\\')) {
    state_ = State::relative_slash;
    return relative_slash_state(at(++p_));
  }
  // "Otherwise: set url's username to base's username, url's password to base's
  // password, url's host to base's host, url's port to base's port, url's path to
  // a clone of base's path, and url's query to base's query."
  copy_authority_from_base();
  url_.path_ = base_->path_;
  url_.query_ = base_->query_;
  if (c == '?') {
    // "If c is U+003F (?), then set url's query to the empty string, and state to query state."
    url_.query_.emplace();
    return go_to_query(p_ + 1);
  }
  if (c == '#') {
    // "Otherwise, if c is U+0023 (#), set url's fragment to the empty string and
    // state to fragment state."
    url_.fragment_.emplace();
    return go_to_fragment(p_ + 1);
  }
  if (c != kEof) {
    // "Otherwise, if c is not the EOF code point: set url's query to null; shorten
    // url's path; set state to path state and decrease pointer by 1."
    url_.query_.reset();
    shorten_path();
    return go_to_path(p_);
  }
  return std::nullopt;
}

Parser::Step Parser::relative_slash_state(int c) {
  if (special() && (c == '/' || c == '\\')) {
    // "If url is special and c is U+002F (/) or U+005C (\), then: ... set state to
    // special authority ignore slashes state."
    return go_to_authority_after_slashes(p_ + 1);
  }
  if (c == '/') {
    // "Otherwise, if c is U+002F (/), then set state to authority state."
    state_ = State::authority;
  } else {
    // "Otherwise, set url's username to base's username, url's password to base's
    // password, url's host to base's host, url's port to base's port, state to path
    // state, and then, decrease pointer by 1."
    copy_authority_from_base();
    return go_to_path(p_);
  }
  return std::nullopt;
}

// The special authority slashes state and the special authority ignore slashes
// state: "If c is U+002F (/) and remaining starts with U+002F (/), then set state
// to special authority ignore slashes state and increase pointer by 1", then "If
// c is neither U+002F (/) nor U+005C (\), then set state to authority state and
// decrease pointer by 1. Otherwise, special-scheme-missing-following-solidus
// validation error." Together they pass over every U+002F (/) and U+005C (\)
// before the authority, so they are one step here rather than two states.
Parser::Step Parser::go_to_authority_after_slashes(ptrdiff_t at) {
  while (at < n_ && (input_[at] == '/' || input_[at] == '\\')) ++at;
  p_ = at;
  state_ = State::authority;
  return authority_state(this->at(at));
}

}  // namespace ombrix::url
