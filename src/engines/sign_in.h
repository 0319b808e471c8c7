#pragma once
// Reading each tool's answer to its sign-in probe.

#include <optional>

#include "platform/process_probe.h"

namespace ombrix::engines {

enum class SignIn { subscription, api_key, signed_out, undetermined };

// `claude auth status` prints a JSON object, possibly after a banner:
// loggedIn false is signed out; true is an API key when authMethod names one,
// else a subscription. Anything else, or no answer, is undetermined.
[[nodiscard]] SignIn claude_sign_in(const std::optional<platform::ProbeResult>& answer);

// `codex login status` prints a sentence; its exit status separates an API-key
// sign-in from a failed one and an unknown answer from a signed-out one.
[[nodiscard]] SignIn codex_sign_in(const std::optional<platform::ProbeResult>& answer);

}  // namespace ombrix::engines
