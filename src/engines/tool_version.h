#pragma once
// Reading a tool's version out of whatever its --version prints.

#include <optional>
#include <string_view>

#include "engines/engine.h"

namespace ombrix::engines {

// The first dotted triple in `text`, read from tokens split at white space
// (Unicode), 'v', '(' and ')'; "2.1.31 (build 7)" and "v1.2.3-beta.4" give
// 2.1.31 and 1.2.3. Nothing when no token has a major, a minor and a number
// starting the third part.
[[nodiscard]] std::optional<Version> parse_version(std::string_view text);

}  // namespace ombrix::engines
