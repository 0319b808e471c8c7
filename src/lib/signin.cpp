/*
 * Runs both ends of a browser sign-in around one pending verifier kept in Shell. start_signin
 * stores a random verifier with its time and puts only the SHA-256 challenge in the URL to open.
 * finish_signin later takes that verifier out and joins it with the code that came back.
 */
#include "lib/signin.h"

#include <algorithm>
#include <string>

#include "platform/base64url.h"
#include "platform/sha256.h"
#include "shell/service_urls.h"

namespace ombrix::lib {

namespace {

constexpr std::size_t kMinCodeLength = 16;
constexpr std::size_t kMaxCodeLength = 128;

bool well_formed_code(std::string_view code) {
  // The minimum also keeps out an empty code, for which all_of would be true.
  if (code.size() < kMinCodeLength || code.size() > kMaxCodeLength) return false;
  return std::all_of(code.begin(), code.end(), platform::base64url_character);
}

std::string challenge_of(std::string_view verifier) {
  const platform::Sha256Digest digest = platform::sha256(verifier);
  return platform::base64url_encode(digest);
}

}  // namespace

std::variant<OpenOutside, Diagnostic> start_signin(Shell& shell, const RandomSource& random,
                                                   std::chrono::steady_clock::time_point now) {
  const platform::RandomBytes bytes = random(kVerifierRandomBytes);
  if (const auto* error = std::get_if<std::error_code>(&bytes)) {
    return Diagnostic{"no randomness for sign-in: " + error->message()};
  }
  std::string verifier = platform::base64url_encode(std::get<std::vector<std::uint8_t>>(bytes));
  // Computed before the verifier is moved into Shell, which leaves the local string unspecified.
  const std::string challenge = challenge_of(verifier);
  shell.set_pending_signin(PendingSignin{std::move(verifier), now});
  return OpenOutside{shell::authorize_url(shell.origin(), challenge).href()};
}

std::optional<url::Url> finish_signin(std::string_view code, Shell& shell,
                                      std::chrono::steady_clock::time_point now) {
  // Tested before the pending sign-in is taken, so a malformed code does not use it up.
  if (!well_formed_code(code)) return std::nullopt;
  // Taken out whatever follows: a code is good for one attempt at most.
  const std::optional<PendingSignin> pending = shell.take_pending_signin();
  if (!pending) return shell::signin_error_url(shell.origin());
  const auto age = std::chrono::duration_cast<std::chrono::seconds>(now - pending->created);
  // The age is cut to whole seconds, and one equal to the lifetime already counts as expired.
  if (age >= kSigninLifetime) return shell::signin_error_url(shell.origin());
  shell.grant_signin_pass();
  return shell::signin_page_url(shell.origin(), code, pending->verifier);
}

}  // namespace ombrix::lib
