#pragma once
// What both programs do first: end with one line when something is wrong, and
// find the service origin (a refused OMBRIX_URL ends the process with status 2
// before anything else happens).

#include <string>

#include "platform/url.h"

namespace ombrix::program {

inline constexpr int kRefusedOriginStatus = 2;
inline constexpr int kFatalStatus = 1;

// Writes the "ombrix: " line and exits with `status`.
[[noreturn]] void die(int status, const std::string& message);

// The service origin from OMBRIX_URL (or the default); exits with status 2
// and the reason when the variable names no acceptable origin.
[[nodiscard]] url::Url origin_or_exit();

}  // namespace ombrix::program
