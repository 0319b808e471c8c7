#pragma once
// The basic URL parser's state machine (URL Standard, section 4.4), without
// state override. Internal to the url_*.cpp files; one member function per state,
// spread over url_parser*.cpp by the part of the URL the states read.
//
// The parser works on UTF-8 bytes rather than code points: every code point the
// state machine looks at is ASCII, and every percent-encode set contains all
// non-ASCII code points, so encoding byte by byte gives the Standard's result.
// Where a state would append code points to its buffer one at a time, the code
// takes the whole run up to the next code point that matters in one step and
// leaves the pointer on the run's last code point.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "platform/url.h"
#include "platform/url_internal.h"

namespace ombrix::url {

// The states of the basic URL parser, named as the Standard names them. The
// hostname state is the host state without a state override, so it has no name
// of its own here; the two special authority slashes states are one step,
// go_to_authority_after_slashes().
enum class State : uint8_t {
  scheme_start,
  scheme,
  no_scheme,
  special_relative_or_authority,
  path_or_authority,
  relative,
  relative_slash,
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

class Parser {
 public:
  // Url::parse. Without `shortcut`, every input goes through the state machine,
  // for checking that the shortcut for serialised URLs agrees with it.
  [[nodiscard]] static ParseResult parse(std::string_view input, const Url* base, bool shortcut);

 private:
  // Parses into `url`, a freshly made Url.
  Parser(std::string_view input, const Url* base, Url& url, bool shortcut)
      : input_(input), base_(base), url_(url), shortcut_(shortcut) {}

  // What a state returns: nothing (the parse goes on) or the failure that ends
  // it, used as a std::optional<UrlError> would be. It is one integer because
  // compilers return a std::optional<UrlError> through a one-byte store that the
  // caller then reads back as part of a wider load, which stalls the CPU on
  // every state's return.
  class Step {
   public:
    constexpr Step(std::nullopt_t) {}  // NOLINT: implicit, as for std::optional
    constexpr Step(UrlError error) : code_(static_cast<int>(error) + 1) {}  // NOLINT
    constexpr Step(std::optional<UrlError> error)  // NOLINT
        : code_(error ? static_cast<int>(*error) + 1 : 0) {}
    constexpr explicit operator bool() const { return code_ != 0; }
    constexpr UrlError operator*() const { return static_cast<UrlError>(code_ - 1); }

   private:
    int code_ = 0;
  };

  // Runs the state machine; no failure when `url` holds the result.
  [[nodiscard]] Step run();

  static constexpr int kEof = -1;

  // "c": the code point the pointer points to (kEof past the end).
  [[nodiscard]] int at(ptrdiff_t i) const {
    return i >= 0 && i < n_ ? static_cast<unsigned char>(input_[i]) : kEof;
  }
  // "remaining": the code point after the pointer.
  [[nodiscard]] int next() const { return at(p_ + 1); }
  [[nodiscard]] bool special() const { return kind_ != detail::SchemeKind::none; }
  // The code points that end an authority, host or port: EOF, "/", "?", "#",
  // and "\" when the URL is special.
  [[nodiscard]] bool ends_authority(int c) const {
    return c == kEof || c == '/' || c == '?' || c == '#' || (c == '\\' && special());
  }
  void take_scheme_from_base();
  void copy_authority_from_base();
  void shorten_path();
  // Returns true when the input is ASCII with no tab or newline.
  bool preprocess(std::string& storage);
  // url_parser_serialised.cpp: fills url_ and returns true when the input is a
  // special URL in its serialised form; otherwise leaves url_ untouched.
  bool take_serialised_form();
  Step dispatch(int c);
  // The common transitions run the next state at once rather than through the
  // loop's switch: each moves the pointer to `at` and calls the state, as the
  // loop would have next.
  Step go_to_authority_after_slashes(ptrdiff_t at);
  Step go_to_path(ptrdiff_t at);
  Step go_to_query(ptrdiff_t at);
  Step go_to_fragment(ptrdiff_t at);

  // url_parser.cpp
  Step scheme_start_state(int c);
  Step scheme_state(int c);
  Step no_scheme_state(int c);
  // url_parser_relative.cpp
  Step special_relative_or_authority_state(int c);
  Step path_or_authority_state(int c);
  Step relative_state(int c);
  Step relative_slash_state(int c);
  // url_parser_authority.cpp
  Step authority_state(int c);
  Step host_state(int c);
  Step port_state(int c);
  // url_parser_file.cpp
  Step file_state(int c);
  Step file_slash_state(int c);
  Step file_host_state(int c);
  // url_parser_path.cpp
  Step path_start_state(int c);
  Step path_state(int c);
  Step opaque_path_state(int c);
  Step query_state(int c);
  Step fragment_state(int c);

  std::string_view input_;
  ptrdiff_t n_ = 0;
  ptrdiff_t p_ = 0;  // "pointer"
  State state_ = State::scheme_start;
  const Url* base_;
  detail::SchemeKind base_kind_ = detail::SchemeKind::none;
  Url& url_;
  bool shortcut_;
  detail::SchemeKind kind_ = detail::SchemeKind::none;  // url_'s scheme
  // The path segment being read is appended to url_.path_ as it goes (the
  // Standard's buffer); this is where it starts, or npos when none is open.
  size_t segment_start_ = std::string::npos;
  ptrdiff_t scheme_begin_ = 0;                          // where the scheme's buffer starts
  ptrdiff_t authority_end_ = 0;  // where the authority ends, found by the authority state
};

}  // namespace ombrix::url
