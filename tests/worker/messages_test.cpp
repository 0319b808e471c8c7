/*
 * Pins down the JSON that the worker exchanges with the service. The first tests compare the
 * report, claim, unpair and answer bodies with their exact text, and the later ones feed service
 * answers to read_allowed and read_claim. Jobs are built by taking the members from valid_members,
 * changing or removing one, and passing them through claim_with, so a result can be traced to that
 * single change. Reading is strict for the members a job cannot do without and lenient for the
 * timeout, the tool names and unknown members.
 */
#include "worker/messages.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engines/claude_adapter.h"
#include "engines/codex_adapter.h"

namespace ombrix::worker {
namespace {

using engines::AuthKind;
using engines::Engine;
using engines::EngineReason;
using engines::EngineStatus;
using engines::Job;
using engines::kClaudeCode;
using engines::kCodex;
using engines::FailureKind;
using engines::Version;
using nlohmann::json;

// The path is the same for each status and appears in no expected body, so a report that began to
// include local paths would fail these tests.
EngineStatus status(const Engine* kind, std::optional<Version> version, AuthKind auth,
                    std::optional<EngineReason> reason) {
  EngineStatus s;
  s.engine = kind;
  s.path = "/usr/bin/tool";
  s.version = version;
  s.auth = auth;
  s.reason = reason;
  return s;
}

// Version and auth keep their defaults, which the report must write as null.
EngineStatus not_found(const Engine* kind) {
  EngineStatus s;
  s.engine = kind;
  s.reason = EngineReason::not_found;
  return s;
}

TEST(ReportBody, IsWrittenCompactInKeyOrderWithOneObjectPerEngine) {
  // The same object is expected for an engine found missing and for one absent from the list, so
  // the service can't tell these two cases apart.
  const std::string missing = R"({"auth":null,"ready":false,"reason":"not_found","version":null})";
  struct Case {
    const char* name;
    std::string version;
    std::vector<EngineStatus> statuses;
    std::string wire;
  };
  // In these rows ready is true exactly where reason is null; a known version or a sign-in is not
  // enough, as the too_old row shows. Auth of kind none is written as null. The version part
  // 4294967295 is the largest 32-bit unsigned value and must not come out negative.
  const std::vector<Case> cases = {
      {"BothToolsMissing",
       "0.2.0",
       {not_found(&kClaudeCode), not_found(&kCodex)},
       R"({"app":"0.2.0","engines":{"claude_code":)" + missing + R"(,"codex":)" + missing +
           R"(},"platform":"linux"})"},
      {"ReadySubscriptionAndTooOldApiKey",
       "0.2.0",
       {status(&kClaudeCode, Version{2, 1, 31}, AuthKind::subscription, std::nullopt),
        status(&kCodex, Version{0, 149, 9}, AuthKind::api_key, EngineReason::too_old)},
       R"({"app":"0.2.0","engines":{)"
       R"("claude_code":{"auth":"subscription","ready":true,"reason":null,"version":"2.1.31"},)"
       R"("codex":{"auth":"api_key","ready":false,"reason":"too_old","version":"0.149.9"}},)"
       R"("platform":"linux"})"},
      {"SignedOutAndBrokenAreNotReady",
       "0.2.0",
       {status(&kClaudeCode, Version{2, 1, 0}, AuthKind::none, EngineReason::signed_out),
        status(&kCodex, std::nullopt, AuthKind::none, EngineReason::broken)},
       R"({"app":"0.2.0","engines":{)"
       R"("claude_code":{"auth":null,"ready":false,"reason":"signed_out","version":"2.1.0"},)"
       R"("codex":{"auth":null,"ready":false,"reason":"broken","version":null}},)"
       R"("platform":"linux"})"},
      {"StatusesOutOfOrderStillFollowTheCatalogue",
       "1.4.0-beta.2+build.7",
       {status(&kCodex, Version{4294967295u, 0, 1}, AuthKind::api_key, std::nullopt),
        not_found(&kClaudeCode)},
       R"({"app":"1.4.0-beta.2+build.7","engines":{"claude_code":)" + missing +
           R"(,"codex":{"auth":"api_key","ready":true,"reason":null,"version":"4294967295.0.1"}},)"
           R"("platform":"linux"})"},
      {"AnEngineAbsentFromTheListIsReportedNotFound",
       "0.2.0",
       {},
       R"({"app":"0.2.0","engines":{"claude_code":)" + missing + R"(,"codex":)" + missing +
           R"(},"platform":"linux"})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Comparing the dumped text rather than parsed values also checks key order and spacing, which
    // a comparison of JSON values would let through.
    EXPECT_EQ(report_body(c.version, c.statuses).dump(), c.wire);
  }
}

TEST(FixedBodies, ClaimAsksForTwentySecondsAndUnpairIsEmpty) {
  EXPECT_EQ(claim_body().dump(), R"({"wait":20})");
  EXPECT_EQ(unpair_body().dump(), "{}");
}

TEST(AnswerBody, EchoesTurnAndHopWithTheTextOrTheFailureKind) {
  Job job;
  job.turn = "turn-7";
  job.hop = -1;
  Job extreme;
  // The quotation marks and the newline must be escaped, while the two UTF-8 bytes of the accented
  // letter pass through unchanged. The hop below is the smallest 64-bit integer, which has to be
  // written digit for digit and not rounded through a double.
  extreme.turn = "\"quoted\"\n\xC3\xA9";
  extreme.hop = INT64_MIN;
  struct Case {
    const char* name;
    // Held by reference, so job and extreme must be declared before the table and outlive it.
    const Job& job;
    engines::RunOutcome outcome;
    std::string wire;
  };
  // The alternative held by the outcome chooses the member: a string is written as text, a failure
  // kind as failed, and no body carries both.
  const std::vector<Case> cases = {
      {"Answer", job, std::string("done"), R"({"hop":-1,"text":"done","turn":"turn-7"})"},
      {"EngineMissing", job, FailureKind::engine_missing, R"({"failed":"engine_missing","hop":-1,"turn":"turn-7"})"},
      {"EngineFailed", job, FailureKind::engine_failed, R"({"failed":"engine_failed","hop":-1,"turn":"turn-7"})"},
      {"UsageLimit", job, FailureKind::usage_limit, R"({"failed":"usage_limit","hop":-1,"turn":"turn-7"})"},
      {"SignedOut", job, FailureKind::signed_out, R"({"failed":"signed_out","hop":-1,"turn":"turn-7"})"},
      {"Timeout", job, FailureKind::timeout, R"({"failed":"timeout","hop":-1,"turn":"turn-7"})"},
      {"EscapedTextAndSmallestHop", extreme, std::string("a\tb\x01"),
       "{\"hop\":-9223372036854775808,\"text\":\"a\\tb\\u0001\",\"turn\":\"\\\"quoted\\\"\\n\xC3\xA9\"}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(answer_body(c.job, c.outcome).dump(), c.wire);
  }
}

TEST(ReadAllowed, OnlyAnExplicitFalseForbidsWork) {
  struct Case {
    const char* name;
    const char* answer;
    bool allowed;
  };
  // Work is forbidden only by the JSON boolean false under the exact key. Values such as 0, null
  // or "no" leave it allowed, as does an answer that is not an object, so a malformed answer does
  // not stop the worker.
  const std::vector<Case> cases = {
      {"False", R"({"allowed":false})", false},
      {"True", R"({"allowed":true})", true},
      {"Missing", R"({"other":false})", true},
      {"StringNo", R"({"allowed":"no"})", true},
      {"NumberZero", R"({"allowed":0})", true},
      {"Null", R"({"allowed":null})", true},
      {"KeyCaseMatters", R"({"Allowed":false})", true},
      {"NotAnObject", "false", true},
      {"ArrayHoldingFalse", "[false]", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(read_allowed(json::parse(c.answer)), c.allowed);
  }
}

TEST(ReadClaim, RefusalWinsThenMissingOrNullJobMeansNoWork) {
  // It has no timeoutSeconds and is still expected to be read as a job, since that member is
  // optional.
  const std::string job = R"({"token":"ommcp_x","tools":[],"turn":"t","hop":1,"engine":"codex",)"
                          R"("instructions":"i","prompt":"p"})";
  struct Case {
    const char* name;
    std::string answer;
    size_t kind;  // index in ClaimAnswer: refused, no work, invalid job, job
  };
  // The order of the checks matters. A refusal key counts by its presence, even when its value is
  // false or null, and wins over both a valid and an invalid job. Only then is the job looked at:
  // missing or null means no work, and anything else must satisfy the member rules.
  const std::vector<Case> cases = {
      {"RefusalFalseWithValidJob", R"({"refusal":false,"job":)" + job + "}", 0},
      {"RefusalNull", R"({"refusal":null})", 0},
      {"RefusalWithInvalidJob", R"({"refusal":"busy","job":7})", 0},
      {"EmptyObject", "{}", 1},
      {"JobNull", R"({"job":null})", 1},
      {"NotAnObject", R"([{"job":1}])", 1},
      {"NullAnswer", "null", 1},
      {"JobNotAnObject", R"({"job":"work"})", 2},
      {"JobEmptyObject", R"({"job":{}})", 2},
      {"ValidJob", R"({"job":)" + job + "}", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The comparison uses the position of the alternative, so reordering the types in ClaimAnswer
    // would break this table even if read_claim behaved the same.
    EXPECT_EQ(read_claim(json::parse(c.answer)).index(), c.kind);
  }
}

// Job members as raw JSON text, so that forms such as 3.0, 1e2 and integers
// beyond 64 bits reach the reader exactly as the service would write them.
using Members = std::map<std::string, std::string>;

// Each value is the raw text placed after the colon, so strings carry their own quotation marks.
// The timeout of 120 differs from the default of 300 and lies inside the accepted range, so a test
// can tell that it was really read.
Members valid_members() {
  return {{"token", R"("ommcp_secret")"},
          {"tools", R"(["read_file","search"])"},
          {"turn", R"("turn-1")"},
          {"hop", "42"},
          {"engine", R"("claude_code")"},
          {"instructions", R"("be brief")"},
          {"prompt", R"("hello")"},
          {"timeoutSeconds", "120"}};
}

ClaimAnswer claim_with(const Members& members) {
  std::string text = R"({"job":{)";
  for (const auto& [key, value] : members) {
    // Only the first member directly follows the opening brace; later ones follow a complete
    // value, which can't end in that character, and so get a comma. With engine and hop alone the
    // text would grow to {"job":{"engine":"claude_code","hop":42.
    if (text.back() != '{') text += ",";
    text += "\"" + key + "\":" + value;
  }
  // The two closing braces end the job and then the answer. Parsing throws on malformed text, so
  // member values must be valid JSON, even those that the reader is meant to reject.
  return read_claim(json::parse(text + "}}"));
}

TEST(ReadClaim, ReadsEveryFieldOfAValidJob) {
  // Kept in a named variable because get_if returns a pointer into it.
  ClaimAnswer answer = claim_with(valid_members());
  const Job* job = std::get_if<Job>(&answer);
  ASSERT_NE(job, nullptr);
  EXPECT_EQ(job->token, "ommcp_secret");
  EXPECT_EQ(job->tools, (std::vector<std::string>{"read_file", "search"}));
  EXPECT_EQ(job->turn, "turn-1");
  EXPECT_EQ(job->hop, 42);
  // Compared by address: the reader has to return the catalogue's own object, not a copy with
  // equal contents.
  EXPECT_EQ(job->engine, &kClaudeCode);
  EXPECT_EQ(job->instructions, "be brief");
  EXPECT_EQ(job->prompt, "hello");
  EXPECT_EQ(job->timeout_seconds, 120u);
}

TEST(ReadClaim, RejectsAJobThatBreaksAMemberRule) {
  struct Case {
    const char* name;
    const char* key;
    std::optional<std::string> value;  // absent: the member is left out
  };
  // The hop must be written as an integer that fits a signed 64-bit value. 3.0 and 1e2 are whole
  // numbers but parse as floating point; 9223372036854775808 still fits an unsigned integer, yet
  // is one above the signed maximum. The nested prompt is an array, so it breaks the string rule,
  // and its 100000 levels must also be parsed and destroyed without exhausting the stack.
  std::vector<Case> cases = {
      {"TokenShorterThanPrefix", "token", R"("ommcp")"},
      {"TokenWithDeviceTokenPrefix", "token", R"("omdev_secret")"},
      {"TokenPrefixInOtherCase", "token", R"("OMMCP_secret")"},
      {"TokenNotAString", "token", "7"},
      {"ToolsNotAnArray", "tools", R"("read_file")"},
      {"ToolsObject", "tools", R"({"read_file":true})"},
      {"TurnNumber", "turn", "1"},
      {"HopWithFraction", "hop", "3.0"},
      {"HopWithExponent", "hop", "1e2"},
      {"HopAboveInt64", "hop", "9223372036854775808"},
      {"HopBelowInt64", "hop", "-9223372036854775809"},
      {"HopBeyondUint64", "hop", "18446744073709551616"},
      {"HopString", "hop", R"("42")"},
      {"HopNull", "hop", "null"},
      {"EngineShortName", "engine", R"("claude")"},
      {"EngineOtherCase", "engine", R"("Codex")"},
      {"EngineNull", "engine", "null"},
      {"InstructionsArray", "instructions", R"(["be brief"])"},
      {"PromptDeeplyNested", "prompt", std::string(100000, '[') + std::string(100000, ']')},
  };
  // These seven members are required. The timeout is left out of the list because a job without it
  // is accepted.
  for (const char* key : {"token", "tools", "turn", "hop", "engine", "instructions", "prompt"}) {
    cases.push_back({"Missing", key, std::nullopt});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + c.key);
    Members members = valid_members();
    if (c.value) {
      // Replacing the value under its key keeps the other members valid, so the rejection can only
      // come from the changed one.
      members[c.key] = *c.value;
    } else {
      members.erase(c.key);
    }
    EXPECT_TRUE(std::holds_alternative<InvalidJob>(claim_with(members)));
  }
}

TEST(ReadClaim, AcceptsTheEdgesOfEachMemberRule) {
  struct Case {
    const char* name;
    const char* key;
    std::optional<std::string> value;
    // A plain function pointer is enough because the lambdas in the table capture nothing.
    void (*check)(const Job&);
  };
  // Unsuitable tool names are dropped one by one without rejecting the job: capitals, hyphens,
  // digits, accents, empty strings and non-strings go, while read_file and read stay in order. A
  // non-negative integer timeout is clamped to 30 to 600, so 5 becomes 30 and 86400 becomes 600.
  // Anything else gives 300, including -5, 1e2 and 18446744073709551616, which is too large for a
  // 64-bit integer and parses as floating point.
  const std::vector<Case> cases = {
      {"TokenThatIsOnlyThePrefix", "token", R"("ommcp_")", [](const Job& j) { EXPECT_EQ(j.token, "ommcp_"); }},
      {"ToolsKeepOnlyLowercaseNames", "tools", R"(["read_file","Write-File","",42,"read","a1","caf\u00e9",null])",
       [](const Job& j) { EXPECT_EQ(j.tools, (std::vector<std::string>{"read_file", "read"})); }},
      {"ToolsMayEndUpEmpty", "tools", R"([1,"X"])", [](const Job& j) { EXPECT_TRUE(j.tools.empty()); }},
      {"HopNegative", "hop", "-1", [](const Job& j) { EXPECT_EQ(j.hop, -1); }},
      {"HopLargest", "hop", "9223372036854775807", [](const Job& j) { EXPECT_EQ(j.hop, INT64_MAX); }},
      {"HopSmallest", "hop", "-9223372036854775808", [](const Job& j) { EXPECT_EQ(j.hop, INT64_MIN); }},
      {"EngineCodex", "engine", R"("codex")", [](const Job& j) { EXPECT_EQ(j.engine, &kCodex); }},
      {"EmptyTexts", "prompt", R"("")", [](const Job& j) { EXPECT_EQ(j.prompt, ""); }},
      {"TimeoutBelowRangeIsRaised", "timeoutSeconds", "5", [](const Job& j) { EXPECT_EQ(j.timeout_seconds, 30u); }},
      {"TimeoutZeroIsRaised", "timeoutSeconds", "0", [](const Job& j) { EXPECT_EQ(j.timeout_seconds, 30u); }},
      {"TimeoutNegativeZeroIsRaised", "timeoutSeconds", "-0", [](const Job& j) { EXPECT_EQ(j.timeout_seconds, 30u); }},
      {"TimeoutAboveRangeIsLowered", "timeoutSeconds", "86400",
       [](const Job& j) { EXPECT_EQ(j.timeout_seconds, 600u); }},
      {"TimeoutLargestUint64IsLowered", "timeoutSeconds", "18446744073709551615",
       [](const Job& j) { EXPECT_EQ(j.timeout_seconds, 600u); }},
      {"TimeoutBeyondUint64IsDefault", "timeoutSeconds", "18446744073709551616",
       [](const Job& j) { EXPECT_EQ(j.timeout_seconds, 300u); }},
      {"TimeoutWithFractionIsDefault", "timeoutSeconds", "120.5",
       [](const Job& j) { EXPECT_EQ(j.timeout_seconds, 300u); }},
      {"TimeoutWithExponentIsDefault", "timeoutSeconds", "1e2",
       [](const Job& j) { EXPECT_EQ(j.timeout_seconds, 300u); }},
      {"TimeoutNegativeIsDefault", "timeoutSeconds", "-5", [](const Job& j) { EXPECT_EQ(j.timeout_seconds, 300u); }},
      {"TimeoutStringIsDefault", "timeoutSeconds", R"("120")",
       [](const Job& j) { EXPECT_EQ(j.timeout_seconds, 300u); }},
      {"TimeoutMissingIsDefault", "timeoutSeconds", std::nullopt,
       [](const Job& j) { EXPECT_EQ(j.timeout_seconds, 300u); }},
      {"UnknownMembersAreIgnored", "extra", R"({"deep":[1,2,3]})", [](const Job& j) { EXPECT_EQ(j.hop, 42); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Members members = valid_members();
    if (c.value) {
      // Assignment also adds a key that is not there yet, which is how the row with the unknown
      // member gets it into the job.
      members[c.key] = *c.value;
    } else {
      members.erase(c.key);
    }
    ClaimAnswer answer = claim_with(members);
    const Job* job = std::get_if<Job>(&answer);
    // Stops the test here if the job was rejected, because the check dereferences the pointer.
    ASSERT_NE(job, nullptr);
    c.check(*job);
  }
}

}  // namespace
}  // namespace ombrix::worker
