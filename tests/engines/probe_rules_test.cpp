// The rules that turn a tool's probe answers into its status: version text,
// option list, sign-in answers and readiness.

#include <gtest/gtest.h>

#include "engines/catalogue.h"
#include "engines/claude_adapter.h"
#include "engines/codex_adapter.h"
#include "engines/present_flags.h"
#include "engines/readiness.h"
#include "engines/tool_version.h"

namespace ombrix::engines {
namespace {

// A token that fails does not end the search: in "1.2 3.4.5 6.7.8" the first has only two parts,
// so 3.4.5 is returned and 6.7.8 is ignored. The patch number stops at its first non-digit, so
// "3-beta.4" reads as 3, while a letter directly before the major, as in "a1.2.3", makes the token
// unusable. Each part must fit in 32 bits: 4294967295 is accepted, and 4294967296 as the major
// gives nullopt rather than wrapping round.
TEST(ParseVersion, FindsTheFirstDottedTriple) {
  struct Case {
    const char* name;
    std::string_view text;
    // Without a usable triple the result is nullopt, the state that the DecideStatus table reports
    // as broken.
    std::optional<Version> expected;
  };
  const Case cases[] = {
      {"claude style", "2.1.31 (build 7)", Version{2, 1, 31}},
      {"name first", "tool 0.151.0", Version{0, 151, 0}},
      {"led by v with suffix", "v1.2.3-beta.4", Version{1, 2, 3}},
      {"in parentheses", "codex-cli(0.150.2)", Version{0, 150, 2}},
      {"two parts only", "1.2", std::nullopt},
      {"v splits the word version", "version 10.4", std::nullopt},
      {"first token with a triple wins", "1.2 3.4.5 6.7.8", Version{3, 4, 5}},
      {"plus sign before major and minor", "+1.+2.3", Version{1, 2, 3}},
      {"third part must start with a digit", "1.2.x 4.5.6", Version{4, 5, 6}},
      {"third part ends at the next dot", "1.2.3.4", Version{1, 2, 3}},
      {"non-digit major", "a1.2.3", std::nullopt},
      {"major beyond 32 bits", "4294967296.1.1", std::nullopt},
      {"largest 32-bit values", "4294967295.4294967295.4294967295x", Version{4294967295u, 4294967295u, 4294967295u}},
      {"patch beyond 32 bits", "1.2.99999999999", std::nullopt},
      {"no-break space separates", "tool\xC2\xA0" "2.1.0", Version{2, 1, 0}},
      {"line break separates", "claude\n2.1.0\n", Version{2, 1, 0}},
      {"empty", "", std::nullopt},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    EXPECT_EQ(parse_version(k.text), k.expected);
  }
}

// What follows the flag text decides. A hyphen, letter or digit makes it part of a longer option,
// as in --tools-dir, --jsonl and --json2; a space, comma, equals sign, underscore or the end of
// the text does not. A rejected match must not stop the search: "--tools-dir, --tools=LIST" still
// yields --tools from its second occurrence.
TEST(PresentFlags, ShowsAFlagOnlyWhereItIsNotPartOfALongerOption) {
  // --tools is listed twice, yet no expected result holds it more than once, so a repeated flag
  // must be reported a single time.
  constexpr std::string_view kFlags[] = {"--tools", "--json", "--tools"};
  struct Case {
    const char* name;
    std::string_view help;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"followed by space and end", "  --tools <list>\n  --json", {"--tools", "--json"}},
      {"followed by comma", "--tools, -t", {"--tools"}},
      {"followed by underscore", "--tools_x", {"--tools"}},
      {"only as a longer option", "--tools-dir --jsonl --json2", {}},
      {"a later occurrence counts", "--tools-dir, --tools=LIST", {"--tools"}},
      {"character before is not examined", "x--json", {"--json"}},
      {"absent", "usage: tool [options]", {}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    EXPECT_EQ(present_flags(k.help, kFlags), k.expected);
  }
}

// Stands for a probe that ran and gave output; a probe without any answer is passed as nullopt
// instead. In the case names below, true goes with exit 0 and false with exit 1.
std::optional<platform::ProbeResult> answered(bool success, std::string output) {
  return platform::ProbeResult{success, std::move(output)};
}

// For Claude, loggedIn must be a real boolean, or the answer is undetermined rather than signed
// out. Text before the object is tolerated, text after it is not, and once signed in, a missing or
// non-string authMethod still counts as a subscription. For Codex the exit status matters too:
// "API key configured" is api_key on success but signed_out on failure, and "Not logged in"
// outranks a key text in the same output.
TEST(SignInAnswers, ClassifyEachToolsAnswer) {
  using Reader = SignIn (*)(const std::optional<platform::ProbeResult>&);
  struct Case {
    const char* name;
    // A plain function pointer lets one table drive the readers of both engines, which share this
    // signature.
    Reader read;
    std::optional<platform::ProbeResult> answer;
    SignIn expected;
  };
  const Reader claude = kClaudeCode.read_sign_in;
  const Reader codex = kCodex.read_sign_in;
  const Case cases[] = {
      {"claude: no answer", claude, std::nullopt, SignIn::undetermined},
      {"claude: signed out", claude, answered(false, R"({"loggedIn": false})"), SignIn::signed_out},
      {"claude: ApiKey method", claude, answered(true, R"({"loggedIn":true,"authMethod":"ApiKey"})"), SignIn::api_key},
      {"claude: api_key method", claude, answered(true, R"({"loggedIn":true,"authMethod":"env_API_KEY"})"),
       SignIn::api_key},
      {"claude: oauth token", claude, answered(true, R"({"loggedIn":true,"authMethod":"oauth_token"})"),
       SignIn::subscription},
      {"claude: no method", claude, answered(true, R"({"loggedIn":true})"), SignIn::subscription},
      {"claude: method not a string", claude, answered(true, R"({"loggedIn":true,"authMethod":7})"),
       SignIn::subscription},
      {"claude: banner before the object", claude, answered(true, "Checking\xE2\x80\xA6\n{\"loggedIn\":false}\n"),
       SignIn::signed_out},
      {"claude: text after the object", claude, answered(true, "{\"loggedIn\":false}\nbye"), SignIn::undetermined},
      {"claude: loggedIn as a string", claude, answered(true, R"({"loggedIn":"yes"})"), SignIn::undetermined},
      {"claude: loggedIn missing", claude, answered(true, R"({"authMethod":"oauth_token"})"), SignIn::undetermined},
      {"claude: no brace", claude, answered(true, "Logged in"), SignIn::undetermined},
      {"claude: broken JSON", claude, answered(true, "{loggedIn: false}"), SignIn::undetermined},
      {"codex: no answer", codex, std::nullopt, SignIn::undetermined},
      {"codex: ChatGPT in any case", codex, answered(true, "LOGGED IN USING CHATGPT"), SignIn::subscription},
      {"codex: API key, exit 0", codex, answered(true, "Logged in using an API key - sk-abc"), SignIn::api_key},
      {"codex: API key, exit 1", codex, answered(false, "Logged in using an API key - sk-abc"), SignIn::signed_out},
      {"codex: API key configured, exit 0", codex, answered(true, "API key configured - sk-proj-abc"),
       SignIn::api_key},
      {"codex: API key configured, exit 1", codex, answered(false, "API key configured - sk-proj-abc"),
       SignIn::signed_out},
      {"codex: not logged in, exit 0", codex, answered(true, "Not logged in"), SignIn::signed_out},
      {"codex: not logged in wins over the rest", codex, answered(true, "Not logged in; API key configured"),
       SignIn::signed_out},
      {"codex: unrelated text, exit 0", codex, answered(true, "hello"), SignIn::undetermined},
      {"codex: unrelated text, exit 1", codex, answered(false, "hello"), SignIn::signed_out},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    EXPECT_EQ(k.read(k.answer), k.expected);
  }
}

// Here --allowedTools is followed by a comma, which the PresentFlags table accepts as the end of a
// flag. One case below replaces this text with a list lacking that option and expects too_old even
// for version 3.0.0.
const std::string kClaudeHelp =
    "--output-format <format>\n--mcp-config <configs...>\n--strict-mcp-config\n--tools <tools...>\n"
    "--allowedTools, --allowed-tools <tools...>\n--no-session-persistence\n";
// Leaves out --ephemeral, so the Codex cases expect no optional flags, except the one that appends
// it.
const std::string kCodexHelp = "--json\n--skip-git-repo-check\n--sandbox <MODE>\n--ignore-user-config\n";

// The minimum versions are tested from both sides: 2.0.99 fails and 2.1.0 passes for Claude,
// 0.149.9 fails and 0.150.0 passes for Codex. A missing required option also gives too_old, and so
// does an empty help text. Sign-in is weighed last: version 0.1.0 together with signed_out reports
// too_old, not signed_out.
TEST(DecideStatus, AppliesVersionFlagAndSignInRulesInOrder) {
  struct Case {
    const char* name;
    const Engine* engine;
    std::optional<std::string> version_text;
    std::string help;
    SignIn sign_in;
    std::optional<EngineReason> reason;
    std::optional<Version> version;
    // The sign-in kind survives a too_old result but not a broken one: 2.0.99 with a subscription
    // keeps AuthKind::subscription, while a missing version text gives none for the same sign-in.
    // Both signed_out and undetermined map to none, so only the reason tells them apart.
    AuthKind auth;
    std::vector<std::string> optional_flags;
  };
  const auto claude = &kClaudeCode;
  const auto codex = &kCodex;
  const Case cases[] = {
      {"claude ready", claude, "2.1.0 (Claude Code)", kClaudeHelp, SignIn::subscription, std::nullopt,
       Version{2, 1, 0}, AuthKind::subscription, {"--no-session-persistence"}},
      {"claude too old", claude, "2.0.99", kClaudeHelp, SignIn::subscription, EngineReason::too_old,
       Version{2, 0, 99}, AuthKind::subscription, {"--no-session-persistence"}},
      {"claude without --allowedTools", claude, "3.0.0", "--output-format --mcp-config --strict-mcp-config --tools",
       SignIn::api_key, EngineReason::too_old, Version{3, 0, 0}, AuthKind::api_key, {}},
      {"claude signed out", claude, "2.1.5", kClaudeHelp, SignIn::signed_out, EngineReason::signed_out,
       Version{2, 1, 5}, AuthKind::none, {"--no-session-persistence"}},
      {"undetermined sign-in is ready", claude, "2.1.5", kClaudeHelp, SignIn::undetermined, std::nullopt,
       Version{2, 1, 5}, AuthKind::none, {"--no-session-persistence"}},
      {"no version text", claude, std::nullopt, kClaudeHelp, SignIn::subscription, EngineReason::broken,
       std::nullopt, AuthKind::none, {}},
      {"version text without a triple, signed in", claude, "claude 2.1", kClaudeHelp, SignIn::subscription,
       EngineReason::broken, std::nullopt, AuthKind::none, {}},
      {"no help text", claude, "2.1.0", "", SignIn::subscription, EngineReason::too_old, Version{2, 1, 0},
       AuthKind::subscription, {}},
      {"codex 0.149.9 too old", codex, "codex-cli 0.149.9", kCodexHelp, SignIn::subscription, EngineReason::too_old,
       Version{0, 149, 9}, AuthKind::subscription, {}},
      {"codex 0.150.0 ready", codex, "codex-cli 0.150.0", kCodexHelp, SignIn::api_key, std::nullopt,
       Version{0, 150, 0}, AuthKind::api_key, {}},
      {"codex 1.0.0 with --ephemeral", codex, "1.0.0", kCodexHelp + "--ephemeral\n",
       SignIn::subscription, std::nullopt, Version{1, 0, 0}, AuthKind::subscription, {"--ephemeral"}},
      {"too old wins over signed out", codex, "0.1.0", kCodexHelp, SignIn::signed_out, EngineReason::too_old,
       Version{0, 1, 0}, AuthKind::none, {}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const EngineStatus status = decide_status(*k.engine, "/bin/tool", k.version_text, k.help, k.sign_in);
    // Compared by address: the status must point at the engine object it was given, not at a copy.
    EXPECT_EQ(status.engine, k.engine);
    EXPECT_EQ(status.path, "/bin/tool");
    EXPECT_EQ(status.reason, k.reason);
    EXPECT_EQ(status.version, k.version);
    EXPECT_EQ(status.auth, k.auth);
    EXPECT_EQ(status.optional_flags, k.optional_flags);
    // Readiness must follow from the absence of a reason alone, so an undetermined sign-in is
    // ready although its auth is none.
    EXPECT_EQ(status.ready(), !k.reason.has_value());
  }
}

}  // namespace
}  // namespace ombrix::engines
