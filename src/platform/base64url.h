#pragma once
// base64url (the URL- and file-name-safe alphabet: A-Z, a-z, 0-9, '-', '_')
// without '=' padding, as the browser sign-in exchange writes its keys.

#include <cstdint>
#include <span>
#include <string>

namespace ombrix::platform {

[[nodiscard]] std::string base64url_encode(std::span<const std::uint8_t> bytes);

// Whether `c` belongs to the alphabet (an ASCII letter, an ASCII digit, '-', '_').
[[nodiscard]] constexpr bool base64url_character(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_';
}

}  // namespace ombrix::platform
