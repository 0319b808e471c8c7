/*
 * Reads the tools' answers to the sign-in probe, one as a JSON object and the other by its
 * phrases. What neither reader can make out becomes undetermined, which does not keep an engine
 * from being ready.
 */
#include "engines/sign_in.h"

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

#include "platform/utf8.h"

namespace ombrix::engines {
namespace {

// Bytes outside A to Z stay as they are, so UTF-8 text survives.
std::string ascii_lower(std::string_view text) {
  std::string lowered(text);
  for (char& c : lowered) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lowered;
}

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

}  // namespace

SignIn claude_sign_in(const std::optional<platform::ProbeResult>& answer) {
  if (!answer) return SignIn::undetermined;
  // Text printed before the object is skipped, up to the first brace.
  const size_t brace = answer->output.find('{');
  if (brace == std::string::npos) return SignIn::undetermined;
  const std::string_view object = platform::trim_white_space(std::string_view(answer->output).substr(brace));
  // Exactly one JSON value: text after it makes the parse fail.
  const nlohmann::json status = nlohmann::json::parse(object, nullptr, false);
  // The parse is told not to throw, so malformed text arrives here as a discarded value.
  if (status.is_discarded() || !status.is_object()) return SignIn::undetermined;
  const auto logged_in = status.find("loggedIn");
  if (logged_in == status.end() || !logged_in->is_boolean()) return SignIn::undetermined;
  if (!logged_in->get<bool>()) return SignIn::signed_out;
  const auto method = status.find("authMethod");
  const std::string lowered =
      method != status.end() && method->is_string() ? ascii_lower(method->get<std::string>()) : std::string();
  // A missing or non-string method leaves the text empty and so counts as a subscription.
  return contains(lowered, "api_key") || contains(lowered, "apikey") ? SignIn::api_key : SignIn::subscription;
}

SignIn codex_sign_in(const std::optional<platform::ProbeResult>& answer) {
  if (!answer) return SignIn::undetermined;
  const std::string text = ascii_lower(answer->output);
  if (contains(text, "not logged in")) return SignIn::signed_out;
  // Must come before the shorter "logged in using" test, which would also match this sentence and
  // report an API key.
  if (contains(text, "logged in using chatgpt")) return SignIn::subscription;
  // Newer versions answer an API-key sign-in with "API key configured - sk-…".
  if (contains(text, "api key configured") && answer->success) return SignIn::api_key;
  if (contains(text, "logged in using")) return answer->success ? SignIn::api_key : SignIn::signed_out;
  return answer->success ? SignIn::undetermined : SignIn::signed_out;
}

}  // namespace ombrix::engines
