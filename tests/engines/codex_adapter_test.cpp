/*
 * Tests how kCodex prepares a run and how it reads the tool's JSON events. The prepare tests
 * compare argument lists, environment and input text, all of them plain values taken from the
 * returned run. The interpret test feeds event lines through expect_event_table and is mainly
 * about when a reported error stands and when a later answer overrides it.
 */
#include "engines/codex_adapter.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engines/event_table.h"

namespace ombrix::engines {
namespace {

// The token is the same in every job, so a test can search the arguments for that text; only the
// tools vary by parameter.
Job job_with(std::vector<std::string> tools) {
  Job job;
  job.token = "ommcp_secret";
  job.tools = std::move(tools);
  job.instructions = "I";
  job.prompt = "P";
  job.engine = &kCodex;
  return job;
}

EngineStatus status_with(std::vector<std::string> optional_flags) {
  EngineStatus status;
  status.engine = &kCodex;
  status.path = "/opt/tools/codex";
  status.optional_flags = std::move(optional_flags);
  return status;
}

constexpr std::string_view kUrl = "http://127.0.0.1:8080/api/assist/mcp";

TEST(CodexPrepare, ArgumentsForTwoToolsWithoutEphemeralAreTheFortyNineOverrides) {
  // value() throws if prepare gave no run, which fails the test before any argument is read.
  const PreparedRun run =
      kCodex.prepare(job_with({"search", "fetch"}), status_with({}), kUrl, "/tmp/ombrix-agent-00ff").value();
  // Eight leading arguments, 20 pairs of "-c" and a setting, and the closing "-" make 8 + 40 + 1 =
  // 49. Text values carry their own quotes inside the argument, while booleans and numbers stand
  // bare. Each tool of the job adds one pair, in the job's order.
  const std::vector<std::string> expected = {
      "exec", "--json", "--skip-git-repo-check", "--ignore-user-config",
      "--sandbox", "read-only",
      "--cd", "/tmp/ombrix-agent-00ff/work",
      "-c", "features.shell_tool=false",
      "-c", "features.unified_exec=false",
      "-c", "features.browser_use=false",
      "-c", "features.computer_use=false",
      "-c", "features.in_app_browser=false",
      "-c", "features.image_generation=false",
      "-c", "features.view_image=false",
      "-c", "features.multi_agent=false",
      "-c", "features.apps=false",
      "-c", "features.plugins=false",
      "-c", "features.memories=false",
      "-c", "web_search=\"disabled\"",
      "-c", "tools.web_search=false",
      "-c", "mcp_servers.ombrix.url=\"http://127.0.0.1:8080/api/assist/mcp\"",
      "-c", "mcp_servers.ombrix.bearer_token_env_var=\"OMBRIX_MCP_TOKEN\"",
      "-c", "mcp_servers.ombrix.startup_timeout_sec=20",
      "-c", "mcp_servers.ombrix.tool_timeout_sec=60",
      "-c", "mcp_servers.ombrix.default_tools_approval_mode=\"approve\"",
      "-c", "mcp_servers.ombrix.tools.search.approval_mode=\"approve\"",
      "-c", "mcp_servers.ombrix.tools.fetch.approval_mode=\"approve\"",
      "-"};
  // Guards the table above, so that an entry lost from it shows up as a wrong count.
  ASSERT_EQ(expected.size(), 49u);
  EXPECT_EQ(run.args, expected);
}

TEST(CodexPrepare, EphemeralFollowsTheFixedFlagsAndNoToolsEndsWithTheDefaultApproval) {
  const PreparedRun run = kCodex.prepare(job_with({}), status_with({"--ephemeral"}), kUrl, "/w").value();
  // Against the 49 of the test above, two tools fewer take away two pairs and the optional flag
  // adds one argument: 49 - 4 + 1 = 46.
  ASSERT_EQ(run.args.size(), 46u);
  EXPECT_EQ(run.args[3], "--ignore-user-config");
  EXPECT_EQ(run.args[4], "--ephemeral");
  EXPECT_EQ(run.args[5], "--sandbox");
  EXPECT_EQ(run.args[43], "-c");
  EXPECT_EQ(run.args[44], "mcp_servers.ombrix.default_tools_approval_mode=\"approve\"");
  EXPECT_EQ(run.args[45], "-");
}

TEST(CodexPrepare, TokenTravelsInTheEnvironmentAndInputJoinsInstructionsAndPrompt) {
  Job job = job_with({"search"});
  job.instructions = "Be brief.\n";
  job.prompt = "What is 2+2?";
  const PreparedRun run = kCodex.prepare(job, status_with({}), kUrl, "/w").value();
  EXPECT_EQ(run.env, (std::vector<std::pair<std::string, std::string>>{{"OMBRIX_MCP_TOKEN", "ommcp_secret"}}));
  // The separator is two line feeds, three dashes and two line feeds. The instructions keep their
  // own final line feed, which is why three stand before the dashes.
  EXPECT_EQ(run.stdin_text, "Be brief.\n\n\n---\n\nWhat is 2+2?");
  // A command line can be read by other processes on the machine, so the arguments name only the
  // variable that holds the token.
  for (const std::string& arg : run.args) EXPECT_EQ(arg.find("ommcp_secret"), std::string::npos) << arg;
}

TEST(CodexPrepare, WorkDirectoryThatIsNotUtf8IsReplaced) {
  // C3 opens a two-byte UTF-8 sequence, but "(" cannot continue it. Only the C3 is replaced, and
  // the bracket after it must survive.
  const PreparedRun run = kCodex.prepare(job_with({}), status_with({}), kUrl, "/tmp/a\xC3(b").value();
  EXPECT_EQ(run.args[6], "--cd");
  EXPECT_EQ(run.args[7], "/tmp/a\xEF\xBF\xBD(b/work");
}


// dump() adds the quotes and escapes the text, so a line feed in an answer does not break the
// event's single line.
std::string message(const std::string& text) {
  return R"({"type":"item.completed","item":{"id":"i","type":"agent_message","text":)" +
         nlohmann::json(text).dump() + "}}";
}

const std::string kCompleted = R"({"type":"turn.completed","usage":{"input_tokens":1}})";
// The delimiter j is needed because the text itself contains a bracket followed by a quote, which
// would end a plain raw literal.
const std::string kReconnecting = R"j({"type":"error","message":"Reconnecting... 2/5 (stream disconnected)"})j";

TEST(CodexInterpret, EventTables) {
  // The columns after the lines are the answer, the failure text and whether the turn ended. An
  // error event is provisional: turn.completed clears it if an answer exists, whether that came
  // before or after the error, but not if the only message was blank. An error after
  // turn.completed stays. After turn.failed nothing clears the failure, though a later error
  // replaces its text: "quota" becomes the reconnecting message and the late answer is still
  // recorded.
  const EventCase cases[] = {
      {"the last agent message is the answer", {message("first"), message("second"), kCompleted},
       "second", std::nullopt, true},
      {"a blank agent message keeps the earlier answer", {message("first"), message("   ")},
       "first", std::nullopt, false},
      {"answer stored untrimmed, item completion does not end the turn", {message(" x\n")},
       " x\n", std::nullopt, false},
      {"items that are not agent messages are ignored",
       {message("a"), R"({"type":"item.completed","item":{"type":"reasoning","text":"think"}})",
        R"({"type":"item.completed","item":{"type":"agent_message","text":5}})",
        R"({"type":"item.completed","item":"agent_message"})", R"({"type":"item.completed"})"},
       "a", std::nullopt, false},
      {"failed turn takes the error message",
       {message("a"), R"({"type":"turn.failed","error":{"message":"You've hit your usage limit."}})"},
       "a", "You've hit your usage limit.", true},
      {"failed turn without a message", {R"({"type":"turn.failed","error":{"code":3}})"},
       std::nullopt, "turn failed", true},
      {"failed turn with an empty message", {R"({"type":"turn.failed","error":{"message":""}})"},
       std::nullopt, "", true},
      {"error message that is not a string", {R"({"type":"error","message":401})"},
       std::nullopt, "error", false},
      {"error without a completed turn stays", {message("a"), kReconnecting},
       "a", "Reconnecting... 2/5 (stream disconnected)", false},
      {"error then answer and completed turn: the answer wins",
       {kReconnecting, R"({"type":"error","message":"Reconnecting... 3/5"})", message("done"), kCompleted},
       "done", std::nullopt, true},
      {"answer before the error still wins at the completed turn", {message("done"), kReconnecting, kCompleted},
       "done", std::nullopt, true},
      {"error then completed turn without an answer stays", {kReconnecting, message("  "), kCompleted},
       std::nullopt, "Reconnecting... 2/5 (stream disconnected)", true},
      {"error after the completed turn stays", {message("done"), kCompleted, kReconnecting},
       "done", "Reconnecting... 2/5 (stream disconnected)", true},
      {"a failed turn is never superseded",
       {kReconnecting, R"({"type":"turn.failed","error":{"message":"quota"}})", message("late"), kCompleted},
       "late", "quota", true},
      {"an error after a failed turn keeps the job failed",
       {R"({"type":"turn.failed","error":{"message":"quota"}})", kReconnecting, message("late"), kCompleted},
       "late", "Reconnecting... 2/5 (stream disconnected)", true},
      {"values that are not objects and unknown events are ignored",
       {"[1]", "\"error\"", "true", R"({"type":["error"],"message":"x"})",
        R"({"type":"thread.started","thread_id":"t"})", R"({"type":"turn.started"})"},
       std::nullopt, std::nullopt, false},
  };
  expect_event_table(cases, kCodex);
}

}  // namespace
}  // namespace ombrix::engines
