#pragma once
// UTF-8 text, wherever it comes from (tools' output, URLs, file names, the
// environment): validity, decoding with replacement, code points, and trimming
// by the Unicode White_Space property.

#include <optional>
#include <string>
#include <string_view>

namespace ombrix::platform {

[[nodiscard]] bool is_valid_utf8(std::string_view bytes);

// Every ill-formed sequence (maximal subpart) becomes one U+FFFD, as the
// Encoding Standard's "UTF-8 decode without BOM" does.
[[nodiscard]] std::string decode_utf8_lossy(std::string_view bytes);

// The code point at `at`, moving `at` past it; nothing for an ill-formed
// sequence, which `at` then moves past (its maximal subpart). `at` must be
// before the end.
[[nodiscard]] std::optional<char32_t> next_code_point(std::string_view text, size_t& at);

// Whether `c` has the Unicode White_Space property.
[[nodiscard]] bool is_white_space(char32_t c);

// The code points of `bytes`; nothing when it is not valid UTF-8.
[[nodiscard]] std::optional<std::u32string> to_code_points(std::string_view bytes);

// The UTF-8 form of `points`, which must be Unicode scalar values.
[[nodiscard]] std::string from_code_points(std::u32string_view points);

// `text` without leading and trailing Unicode white space.
[[nodiscard]] std::string_view trim_white_space(std::string_view text);

[[nodiscard]] inline bool is_blank(std::string_view text) { return trim_white_space(text).empty(); }

// How many terminal columns `text` takes, for lining up columns of a
// translated text: combining marks and other zero-width code points take
// none, East Asian wide and full-width ones two, the rest (an ill-formed
// byte too) one.
[[nodiscard]] size_t display_width(std::string_view text);

}  // namespace ombrix::platform
