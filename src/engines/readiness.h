#pragma once
// Turning the three probe answers of a found tool into its status.

#include <optional>
#include <string>
#include <string_view>

#include "engines/engine.h"

namespace ombrix::engines {

// The status of the tool at `path`: broken without a readable version; too old
// below the minimum or when the help lacks a required option; signed out when
// the sign-in probe says so; else ready (an undetermined sign-in counts as ready).
[[nodiscard]] EngineStatus decide_status(const Engine& engine, std::string path,
                                         const std::optional<std::string>& version_text, std::string_view help_text,
                                         SignIn sign_in);

}  // namespace ombrix::engines
