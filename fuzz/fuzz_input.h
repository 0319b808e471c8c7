#pragma once
// What the fuzz targets share: the input as text, and a look at every part of a
// parsed URL so that the serialisers run too.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>

#include "platform/url.h"

namespace fuzz {

inline std::string_view text(const uint8_t* data, size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// The text before the first newline, and the rest; all of it and nothing when
// there is no newline.
inline std::pair<std::string_view, std::string_view> split_first_line(std::string_view text) {
  const size_t newline = text.find('\n');
  if (newline == std::string_view::npos) return {text, {}};
  return {text.substr(0, newline), text.substr(newline + 1)};
}

inline void touch_components(const ombrix::url::Url& url) {
  size_t total = url.href().size() + url.protocol().size() + url.host().size() + url.hostname().size() +
                 url.port().size() + url.pathname().size() + url.search().size() + url.hash().size() +
                 url.origin().serialize().size();
  // Kept, so that the calls are not optimised away.
  asm volatile("" : : "r"(total));
}

}  // namespace fuzz
