// The debug trace's switch, the engine lines it writes and which job outcomes
// call for the person's attention.

#include "worker/worker_trace.h"

#include <gtest/gtest.h>

#include "engines/catalogue.h"
#include "product/trace.h"
#include "worker/attention.h"

namespace ombrix::worker {
namespace {

// Each expectation is one value of the variable. A name counts only as a whole word in a
// space-separated list, in any position and in this exact case, so "Gtk ombrix" turns the trace on
// while "ombrix-x", "xombrix" and "OMBRIX" do not.
TEST(Trace, WantedByGlibsDomainList) {
  struct Case {
    const char* value;
    bool wanted;
  };
  const Case cases[] = {
      {"ombrix", true}, {"all", true},     {"Gtk ombrix", true}, {"ombrix GLib", true},
      {"", false},      {"GLib", false},   {"ombrix-x", false},  {"xombrix", false},
      {"OMBRIX", false}, {"Gtk all", true},
  };
  for (const Case& c : cases) {
    // Expectations do not stop the loop, so this names the value a failure belongs to.
    SCOPED_TRACE(c.value);
    EXPECT_EQ(product::trace_wanted(c.value), c.wanted);
  }
}

TEST(Trace, DescribesAnEngineByStateVersionAndSignIn) {
  engines::EngineStatus ready;
  ready.engine = engines::find_engine("claude_code");
  ready.path = "/bin/claude";
  ready.version = engines::Version{2, 1, 31};
  ready.auth = engines::AuthKind::api_key;
  EXPECT_EQ(describe_engine(ready), "claude_code: ready, version 2.1.31, sign-in api key");

  // The copy keeps the version and sign-in of the ready engine, so the expected line proves that a
  // reason drops both from the text.
  engines::EngineStatus signed_out = ready;
  signed_out.reason = engines::EngineReason::signed_out;
  EXPECT_EQ(describe_engine(signed_out), "claude_code: not ready (signed_out)");
}

// An outcome is either a failure kind or the answer's text. An engine that failed or timed out
// raises nothing, and neither does an answer.
TEST(Attention, OnlyFailuresThePersonMustMend) {
  EXPECT_EQ(attention_for(engines::FailureKind::signed_out), AttentionKind::signed_out);
  EXPECT_EQ(attention_for(engines::FailureKind::usage_limit), AttentionKind::usage_limit);
  EXPECT_EQ(attention_for(engines::FailureKind::engine_missing), AttentionKind::engine_missing);
  EXPECT_EQ(attention_for(engines::FailureKind::engine_failed), std::nullopt);
  EXPECT_EQ(attention_for(engines::FailureKind::timeout), std::nullopt);
  EXPECT_EQ(attention_for(std::string("the answer")), std::nullopt);
}

}  // namespace
}  // namespace ombrix::worker
