#pragma once
// ASCII case folding, for matching the phrases and keywords that tools and
// people write in any case. Bytes outside A-Z, UTF-8 included, stay as they are.

#include <string>
#include <string_view>

namespace ombrix::platform {

[[nodiscard]] inline std::string ascii_lower(std::string_view text) {
  std::string lowered(text);
  for (char& c : lowered) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lowered;
}

}  // namespace ombrix::platform
