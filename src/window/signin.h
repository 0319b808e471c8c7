#pragma once
// The browser sign-in. The user signs in to the service in the default web
// browser; the window keeps a secret verifier and shows the browser only its
// challenge (the S256 proof-key exchange). The browser's one-time code comes
// back through an auth deep link and goes, together with the verifier, to the
// service's sign-in page inside the window.

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string_view>
#include <variant>

#include "platform/random_bytes.h"
#include "platform/url.h"
#include "product/diagnostic.h"
#include "window/open_outside.h"
#include "window/window_context.h"

namespace ombrix::window {

// How many bytes the verifier is made from, and the source they come from
// (platform::random_bytes in the program).
inline constexpr std::size_t kVerifierRandomBytes = 32;
using RandomSource = std::function<platform::RandomBytes(std::size_t count)>;

// A pending sign-in is accepted while its age in whole seconds is below this.
inline constexpr std::chrono::seconds kSigninLifetime{900};

// Starts a sign-in at monotonic instant `now`: makes a verifier and challenge,
// keeps the verifier pending in `context` (dropping an earlier one) and returns
// the authorize page to open in the browser. Without randomness nothing is
// kept and the result is the line to print.
[[nodiscard]] std::variant<OpenOutside, product::Diagnostic> start_signin(
    WindowContext& context, const RandomSource& random, std::chrono::steady_clock::time_point now);

// Completes a sign-in with the code of an auth deep link, at monotonic instant
// `now`. Returns where the main window goes: the sign-in page (having granted
// the one navigation to it) or the sign-in error page. A malformed code is
// ignored: nothing changes and the result is empty. May run on any thread.
[[nodiscard]] std::optional<url::Url> finish_signin(std::string_view code, WindowContext& context,
                                                    std::chrono::steady_clock::time_point now);

}  // namespace ombrix::window
