/*
 * Checks how an engine's failure text is sorted into a usage limit, a missing login or a plain
 * engine failure. One table pairs texts with the expected kind, and a single loop passes each text
 * to classify_failure. The rows fix the matching of phrases in any ASCII case, the precedence of
 * usage over login phrases, and near misses that must stay engine_failed.
 */
#include "engines/classify_failure.h"

#include <gtest/gtest.h>

namespace ombrix::engines {
namespace {

TEST(ClassifyFailure, SortsFailureTextsByKnownPhrases) {
  struct Case {
    const char* name;
    std::string_view text;
    FailureKind expected;
  };
  // Phrases match anywhere in the text, so the 429 in "4290" counts. A plan limit needs "hit your"
  // and a later "limit" on the same line: "hit your weekly limit" matches, while a line feed
  // between the two or the reverse order does not. Repeated leads and earlier lines without a
  // match must not stop the search.
  const Case cases[] = {
      {"empty text", "", FailureKind::engine_failed},
      {"usage phrase in any ASCII case", "Rate Limit exceeded", FailureKind::usage_limit},
      {"capital usage phrase", "QUOTA", FailureKind::usage_limit},
      {"usage wins over login phrases", "Error 401 Unauthorized: rate limit", FailureKind::usage_limit},
      {"429 inside a number", "processed 4290 tokens", FailureKind::usage_limit},
      {"each remaining usage phrase: usage limit", "Claude usage limit reached", FailureKind::usage_limit},
      {"each remaining usage phrase: hit your limit", "You've hit your limit", FailureKind::usage_limit},
      {"each remaining usage phrase: limit reached", "Daily limit reached.", FailureKind::usage_limit},
      {"each remaining usage phrase: too many requests", "HTTP: Too Many Requests", FailureKind::usage_limit},
      {"five-hour plan limit", "You've hit your 5-hour limit \xC2\xB7 resets 3pm", FailureKind::usage_limit},
      {"weekly plan limit", "You've hit your weekly limit \xC2\xB7 resets Mon", FailureKind::usage_limit},
      {"plan limit wins over login phrases", "401: You've hit your weekly limit", FailureKind::usage_limit},
      {"'hit your' and 'limit' on different lines", "You've hit your head\nno limit here",
       FailureKind::engine_failed},
      {"'limit' only before 'hit your'", "limit: hit your target", FailureKind::engine_failed},
      {"plan limit after a repeated lead", "hit your hit your weekly limit", FailureKind::usage_limit},
      {"plan limit on a later line", "hit your head\nok\nYou've hit your weekly limit", FailureKind::usage_limit},
      {"repeated lead without 'limit'", "hit your lhit your lhit your l", FailureKind::engine_failed},
      {"login phrases joined by a separator", "Not logged in \xC2\xB7 Please run /login", FailureKind::signed_out},
      {"login required", "LOGIN REQUIRED", FailureKind::signed_out},
      {"invalid api key", "Invalid API key provided", FailureKind::signed_out},
      {"authentication", "Authentication failed", FailureKind::signed_out},
      {"unauthorized", "Unauthorized", FailureKind::signed_out},
      {"401 alone", "status 401", FailureKind::signed_out},
      {"credentials", "no Credentials found", FailureKind::signed_out},
      {"sign in", "Sign in required", FailureKind::signed_out},
      {"signed in is not sign in", "Signed in as someone", FailureKind::engine_failed},
      {"non-ASCII capital is not lowered", "\xC4\xB0nvalid api key", FailureKind::engine_failed},
      {"unrelated failure", "segmentation fault", FailureKind::engine_failed},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // Both sides go through to_wire, so a mismatch is reported in wire form, and EXPECT lets the
    // remaining rows run.
    EXPECT_EQ(to_wire(classify_failure(k.text)), to_wire(k.expected));
  }
}

}  // namespace
}  // namespace ombrix::engines
