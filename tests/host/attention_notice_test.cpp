// What a notice says for each attention, and at most one per kind and engine an hour.

#include "host/attention_notice.h"

#include <gtest/gtest.h>

#include "engines/catalogue.h"

namespace ombrix::host {
namespace {

using worker::Attention;
using worker::AttentionKind;
using namespace std::chrono_literals;

const engines::Engine* claude() { return engines::find_engine("claude_code"); }
const engines::Engine* codex() { return engines::find_engine("codex"); }

TEST(AttentionNotice, SignedOutSaysHowToSignIn) {
  const Notice notice = attention_notice({AttentionKind::signed_out, claude()});
  EXPECT_EQ(notice.body, "claude is signed out on this computer. Run `claude` once in a terminal to sign in.");
  EXPECT_EQ(notice.id, "signed-out-claude_code");
}

// The body is searched for a fragment and the id is compared whole, so the wording may change
// around the fragment while the id must stay as it is.
TEST(AttentionNotice, EachKindNamesTheToolAndWhatToDo) {
  struct Case {
    Attention attention;
    std::string id;
    std::string says;
  };
  const Case cases[] = {
      {{AttentionKind::usage_limit, codex()}, "usage-limit-codex", "codex has reached its usage limit"},
      {{AttentionKind::engine_missing, claude()}, "engine-missing-claude_code", "Install it"},
      {{AttentionKind::engine_missing, codex()}, "engine-missing-codex", "--status"},
      {{AttentionKind::pairing_refused, nullptr}, "pairing-refused", "pair this computer again"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    const Notice notice = attention_notice(c.attention);
    EXPECT_EQ(notice.id, c.id);
    EXPECT_FALSE(notice.title.empty());
    EXPECT_NE(notice.body.find(c.says), std::string::npos) << notice.body;
    // A refused pairing concerns no engine and carries a null pointer, so the command can be
    // looked for in the title only when there is an engine.
    if (c.attention.engine) {
      EXPECT_NE(notice.title.find(c.attention.engine->command), std::string::npos);
    }
  }
}

TEST(NoticeLimiter, OnePerKindAndEngineAnHour) {
  NoticeLimiter limiter;
  // One reading of the clock is the base for every call, and the time that passes is given as an
  // offset to it, so the test covers more than an hour without sleeping.
  const auto t0 = std::chrono::steady_clock::now();
  const Attention signed_out{AttentionKind::signed_out, claude()};
  EXPECT_TRUE(limiter.admit(signed_out, t0));
  EXPECT_FALSE(limiter.admit(signed_out, t0 + 59min)) << "the same kind and engine within the hour";
  EXPECT_TRUE(limiter.admit({AttentionKind::signed_out, codex()}, t0 + 1min)) << "another engine";
  EXPECT_TRUE(limiter.admit({AttentionKind::usage_limit, claude()}, t0 + 1min)) << "another kind";
  // With no engine the kind alone is what is limited: the null pointer is admitted here and
  // refused a minute later, like any other pair.
  EXPECT_TRUE(limiter.admit({AttentionKind::pairing_refused, nullptr}, t0 + 1min));
  EXPECT_FALSE(limiter.admit({AttentionKind::pairing_refused, nullptr}, t0 + 2min));
  // The limit ends at exactly one hour. The refusal at 59 minutes did not move it: counted from
  // there, the next notice would be due only at 1 h 59 min.
  EXPECT_TRUE(limiter.admit(signed_out, t0 + 1h)) << "an hour later it may be said again";
  EXPECT_FALSE(limiter.admit(signed_out, t0 + 1h + 1s)) << "and the hour starts again";
}

}  // namespace
}  // namespace ombrix::host
