#include "engines/classify_failure.h"

#include <algorithm>
#include <array>
#include <string>

#include "platform/ascii.h"

namespace ombrix::engines {
namespace {

// Tried in this order, all before any phrase of kLoginPhrases: a limit message
// often also mentions authentication or a status code like 401.
constexpr std::array<std::string_view, 7> kUsagePhrases = {
    "usage limit", "rate limit", "hit your limit", "limit reached", "quota", "too many requests", "429",
};

constexpr std::array<std::string_view, 9> kLoginPhrases = {
    "not logged in", "please run /login", "login required", "invalid api key", "authentication",
    "unauthorized",  "401",               "credentials",    "sign in",
};

bool contains_any(std::string_view text, const auto& phrases) {
  for (std::string_view phrase : phrases) {
    if (text.find(phrase) != std::string_view::npos) return true;
  }
  return false;
}

// claude words its plan limits as "You've hit your 5-hour limit · resets …" or
// "You've hit your weekly limit · …": "hit your " and later, on the same line, "limit".
// Only the first "hit your " of a line needs looking at, as what follows any later
// one follows it too; so each line is searched once, whatever the tool wrote.
bool names_a_plan_limit(std::string_view text) {
  constexpr std::string_view kLead = "hit your ";
  for (size_t at = text.find(kLead); at != std::string_view::npos;) {
    const size_t after = at + kLead.size();
    const size_t line_end = std::min(text.find('\n', after), text.size());
    if (text.substr(after, line_end - after).find("limit") != std::string_view::npos) return true;
    at = line_end == text.size() ? std::string_view::npos : text.find(kLead, line_end + 1);
  }
  return false;
}

}  // namespace

FailureKind classify_failure(std::string_view text) {
  const std::string lowered = platform::ascii_lower(text);
  if (contains_any(lowered, kUsagePhrases) || names_a_plan_limit(lowered)) return FailureKind::usage_limit;
  if (contains_any(lowered, kLoginPhrases)) return FailureKind::signed_out;
  return FailureKind::engine_failed;
}

}  // namespace ombrix::engines
