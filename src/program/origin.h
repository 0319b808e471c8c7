#pragma once
// Which service the program talks to: OMBRIX_URL, or the built-in default.

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "platform/url.h"

namespace ombrix::program {

// Resolves the service origin from the value of OMBRIX_URL (nullopt when it is
// unset or not valid UTF-8). The result is the origin as a URL with path "/", or
// the error message to print after "ombrix: ". Pure.
[[nodiscard]] std::variant<url::Url, std::string> resolve_origin(std::optional<std::string_view> value);

}  // namespace ombrix::program
