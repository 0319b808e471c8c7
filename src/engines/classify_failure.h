#pragma once
// Which failure kind a tool's own failure text points to: a usage limit, a
// missing sign-in, or anything else.

#include <string_view>

#include "engines/failure_kind.h"

namespace ombrix::engines {

// usage_limit, signed_out or engine_failed, by known phrases in `text`
// (ASCII letters compared without case). Usage phrases win over sign-in phrases.
[[nodiscard]] FailureKind classify_failure(std::string_view text);

}  // namespace ombrix::engines
