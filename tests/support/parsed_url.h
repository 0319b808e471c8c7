#pragma once
// Test support: URLs from literal text that the test knows to be valid.

#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/url.h"

namespace ombrix::testing {

// Throws (and so fails the test) when `text` does not parse.
inline url::Url parsed_url(std::string_view text) {
  auto result = url::Url::parse(text);
  if (const url::Url* parsed = url::as_url(result)) return *parsed;
  throw std::invalid_argument("not a URL in a test: " + std::string(text));
}

}  // namespace ombrix::testing
