/*
 * Signs in through the browser in two steps joined by the context's pending sign-in. The first
 * stores a random verifier and yields a URL carrying only its SHA-256 challenge. The second takes
 * the verifier back and puts it beside the returned code in the window's page URL.
 */
#include "window/signin.h"

#include <algorithm>
#include <string>

#include "platform/base64url.h"
#include "window/service_urls.h"
#include "window/sha256.h"

namespace ombrix::window {

namespace {

constexpr std::size_t kMinCodeLength = 16;
constexpr std::size_t kMaxCodeLength = 128;

// signin_page_url inserts the code unescaped, so a '&' or '#' must not pass here.
bool well_formed_code(std::string_view code) {
  if (code.size() < kMinCodeLength || code.size() > kMaxCodeLength) return false;
  return std::all_of(code.begin(), code.end(), platform::base64url_character);
}

// Hashes the verifier's base64url text, not the random bytes behind it.
std::string challenge_of(std::string_view verifier) {
  const Sha256Digest digest = sha256(verifier);
  return platform::base64url_encode(digest);
}

}  // namespace

std::variant<OpenOutside, product::Diagnostic> start_signin(WindowContext& context, const RandomSource& random,
                                                            std::chrono::steady_clock::time_point now) {
  const platform::RandomBytes bytes = random(kVerifierRandomBytes);
  if (const auto* error = std::get_if<std::error_code>(&bytes)) {
    return product::Diagnostic{"no randomness for sign-in: " + error->message()};
  }
  std::string verifier = platform::base64url_encode(std::get<std::vector<std::uint8_t>>(bytes));
  const std::string challenge = challenge_of(verifier);
  context.set_pending_signin(PendingSignin{std::move(verifier), now});
  return OpenOutside{authorize_url(context.origin(), challenge).href()};
}

std::optional<url::Url> finish_signin(std::string_view code, WindowContext& context,
                                      std::chrono::steady_clock::time_point now) {
  // Returns before the pending sign-in is taken, so a malformed code does not spend it.
  if (!well_formed_code(code)) return std::nullopt;
  // Taken out whatever follows: a code is good for one attempt at most.
  const std::optional<PendingSignin> pending = context.take_pending_signin();
  if (!pending) return signin_error_url(context.origin());
  // Cut to whole seconds: 59.9 s counts as 59. An age equal to the lifetime is refused.
  const auto age = std::chrono::duration_cast<std::chrono::seconds>(now - pending->created);
  if (age >= kSigninLifetime) return signin_error_url(context.origin());
  context.grant_signin_pass();
  return signin_page_url(context.origin(), code, pending->verifier);
}

}  // namespace ombrix::window
