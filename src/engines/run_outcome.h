#pragma once
// The result of one engine run: the answer text for the service, or the one-word
// failure kind.

#include <string>
#include <variant>

#include "engines/failure_kind.h"

namespace ombrix::engines {

// An answer is never empty and carries no surrounding white space.
using RunOutcome = std::variant<std::string, FailureKind>;

}  // namespace ombrix::engines
