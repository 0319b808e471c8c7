#pragma once
// UTF-8 text as the tools' output and our paths need it: validity, decoding with
// replacement, and white-space trimming by the Unicode White_Space property.

#include <string>
#include <string_view>

namespace ombrix::platform {

[[nodiscard]] bool is_valid_utf8(std::string_view bytes);

// Every ill-formed sequence (maximal subpart) becomes one U+FFFD.
[[nodiscard]] std::string decode_utf8_lossy(std::string_view bytes);

// `text` without leading and trailing Unicode white space.
[[nodiscard]] std::string_view trim_white_space(std::string_view text);

[[nodiscard]] inline bool is_blank(std::string_view text) { return trim_white_space(text).empty(); }

}  // namespace ombrix::platform
