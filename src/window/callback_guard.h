#pragma once
// GTK and WebKit call our handlers from C frames, which an exception must never
// unwind. Handlers run their body through guard_callback, which turns an
// escaping exception (in practice an allocation failure) into one diagnostic
// line and the handler's safe answer.

#include <cstdio>
#include <exception>
#include <string_view>
#include <utility>

#include "product/identity.h"

namespace ombrix::window {

// Runs `body` and returns its result; if it throws, writes
// "ombrix: <what> failed: <reason>" to standard error and returns `fallback`.
template <typename R, typename F>
R guard_callback(std::string_view what, R fallback, F&& body) noexcept {
  try {
    return std::forward<F>(body)();
  } catch (const std::exception& e) {
    // Formatted without allocating: the exception may well be an allocation failure.
    std::fprintf(stderr, "%.*s: %.*s failed: %s\n", static_cast<int>(product::kProductName.size()),
                 product::kProductName.data(), static_cast<int>(what.size()), what.data(), e.what());
  } catch (...) {
    std::fprintf(stderr, "%.*s: %.*s failed\n", static_cast<int>(product::kProductName.size()),
                 product::kProductName.data(), static_cast<int>(what.size()), what.data());
  }
  return fallback;
}

// The same for handlers without a result.
template <typename F>
void guard_callback(std::string_view what, F&& body) noexcept {
  guard_callback(what, true, [&] {
    std::forward<F>(body)();
    return true;
  });
}

}  // namespace ombrix::window
