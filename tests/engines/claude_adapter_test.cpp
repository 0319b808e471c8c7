/*
 * Tests the two halves of kClaudeCode: preparing a run from a job, an engine status and a server
 * URL, and interpreting the JSON lines the tool prints. The prepare tests build their inputs with
 * small helpers, run in a scratch directory, and then examine the arguments, the input text and
 * the contents and modes of system.md and mcp.json. The interpret tests only list lines with their
 * expected outcome and leave the running to expect_event_table.
 */
#include "engines/claude_adapter.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "engines/event_table.h"
#include "support/scratch_dir.h"

namespace ombrix::engines {
namespace {

namespace fs = std::filesystem;

using testing::ScratchDir;

// Binary mode keeps the bytes as written. A file that cannot be opened reads as empty text, not as
// an error.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// The mask drops the file type and keeps the permission, set-id and sticky bits, so a stray
// special bit also fails a comparison with 0600. If stat fails, the test is marked failed and the
// zeroed struct gives mode 0.
unsigned mode_of(const fs::path& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

// The tool name "search" is fixed, yet the expected arguments do not contain it: they allow the
// server as a whole through mcp__ombrix.
Job job_with(std::string instructions, std::string prompt, std::string token) {
  Job job;
  job.token = std::move(token);
  job.tools = {"search"};
  job.instructions = std::move(instructions);
  job.prompt = std::move(prompt);
  return job;
}

EngineStatus status_with(std::vector<std::string> optional_flags) {
  EngineStatus status;
  status.engine = &kClaudeCode;
  status.path = "/opt/tools/claude";
  status.optional_flags = std::move(optional_flags);
  return status;
}

constexpr std::string_view kUrl = "https://ombrix.example:8443/api/assist/mcp";

TEST(ClaudePrepare, ArgumentsFollowTheFixedOrderWithTheOptionalFlagLast) {
  ScratchDir dir;
  const std::string system_md = (dir.path() / "system.md").string();
  const std::string mcp_json = (dir.path() / "mcp.json").string();
  // The order is part of the check. Positions 5 and 7 hold the two file paths, which the test of
  // non-UTF-8 paths reads by index.
  const std::vector<std::string> base = {
      "-p", "--output-format", "stream-json", "--verbose", "--system-prompt-file", system_md,
      "--mcp-config", mcp_json, "--strict-mcp-config", "--tools", "", "--allowedTools",
      "mcp__ombrix", "--max-turns", "16"};
  std::vector<std::string> with_flag = base;
  with_flag.emplace_back("--no-session-persistence");

  struct Case {
    const char* name;
    std::vector<std::string> optional_flags;
    std::vector<std::string> expected;
  } cases[] = {
      {"help without the flag", {}, base},
      {"help with the flag", {"--no-session-persistence"}, with_flag},
      {"other flags are not passed", {"--ephemeral"}, base},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The rows share one directory, so from the second row on prepare must also succeed over the
    // files that the previous row left.
    auto run = kClaudeCode.prepare(job_with("I", "P", "ommcp_t"), status_with(c.optional_flags), kUrl, dir.path());
    ASSERT_TRUE(run.has_value());
    EXPECT_EQ(run->args, c.expected);
    EXPECT_TRUE(run->env.empty()) << "the token must travel only in mcp.json";
  }
}

TEST(ClaudePrepare, WritesInstructionsAndServerConfigPrivatelyAndPassesThePromptAsInput) {
  ScratchDir dir;
  const std::string instructions = "Be brief.\n\xC3\xA9t\xC3\xA9 \"quoted\"\n";
  const std::string prompt = "What is 2+2?\n";
  // The quote inside the token makes sure that it is escaped when it goes into the JSON, not
  // pasted in.
  auto run = kClaudeCode.prepare(job_with(instructions, prompt, "ommcp_secret\"x"), status_with({}), kUrl, dir.path());
  ASSERT_TRUE(run.has_value());

  EXPECT_EQ(read_file(dir.path() / "system.md"), instructions);
  // An exact comparison: compact JSON with the keys of each object in alphabetical order. In these
  // raw literals the backslash before the quote is a real character of the file, the escape for
  // the token's own quote.
  EXPECT_EQ(read_file(dir.path() / "mcp.json"),
            R"({"mcpServers":{"ombrix":{"headers":{"Authorization":"Bearer ommcp_secret\"x"},)"
            R"("type":"http","url":"https://ombrix.example:8443/api/assist/mcp"}}})");
  EXPECT_EQ(mode_of(dir.path() / "system.md"), 0600u);
  EXPECT_EQ(mode_of(dir.path() / "mcp.json"), 0600u);
  EXPECT_EQ(run->stdin_text, prompt);
}

TEST(ClaudePrepare, FilesStayPrivateWhateverTheUmaskAndWhateverWasThereBefore) {
  ScratchDir dir;
  std::ofstream(dir.path() / "mcp.json") << "an older and much longer content that must go away";
  // A mode given when opening a file applies only if the file is created, so one that already
  // exists with 0666 stays open to others unless prepare tightens or replaces it.
  fs::permissions(dir.path() / "mcp.json", fs::perms(0666));
  // With a umask of 0 nothing is masked off, so 0600 has to come from prepare itself. The umask
  // belongs to the whole process and is put back before the first ASSERT, which could otherwise
  // return with it still changed.
  const mode_t old_umask = ::umask(0);
  auto run = kClaudeCode.prepare(job_with("I", "P", "ommcp_t"), status_with({}), kUrl, dir.path());
  ::umask(old_umask);
  ASSERT_TRUE(run.has_value());
  EXPECT_EQ(mode_of(dir.path() / "system.md"), 0600u);
  EXPECT_EQ(mode_of(dir.path() / "mcp.json"), 0600u);
  EXPECT_EQ(read_file(dir.path() / "mcp.json").find("older"), std::string::npos);
}

TEST(ClaudePrepare, FailsWhenAFileCannotBeWritten) {
  struct Case {
    const char* name;
    // Spoils the workspace in one way before prepare runs; lambdas without captures convert to
    // this plain function pointer.
    void (*arrange)(const fs::path& workspace);
  } cases[] = {
      {"workspace missing", [](const fs::path& ws) { fs::remove(ws); }},
      {"system.md is a directory", [](const fs::path& ws) { fs::create_directory(ws / "system.md"); }},
      {"mcp.json is a planted link",
       [](const fs::path& ws) { fs::create_symlink(ws / "elsewhere", ws / "mcp.json"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new directory for each row, since an arrangement leaves its obstacle behind.
    ScratchDir dir;
    const fs::path workspace = dir.path() / "ws";
    fs::create_directory(workspace);
    c.arrange(workspace);
    EXPECT_FALSE(kClaudeCode.prepare(job_with("I", "P", "ommcp_t"), status_with({}), kUrl, workspace).has_value());
    // The planted link points at a name that does not exist. An open that follows links and
    // creates files would make "elsewhere" and write the token there, so its absence shows that
    // the link was not followed.
    EXPECT_FALSE(fs::exists(workspace / "elsewhere")) << "a link must not redirect the token";
  }
}

TEST(ClaudePrepare, PathsThatAreNotUtf8AreReplacedInTheArguments) {
  ScratchDir dir;
  const fs::path workspace = dir.path() / "w\xFFs";
  fs::create_directory(workspace);
  auto run = kClaudeCode.prepare(job_with("I", "P", "ommcp_t"), status_with({}), kUrl, workspace);
  ASSERT_TRUE(run.has_value());
  // The byte FF never occurs in UTF-8 and becomes U+FFFD, the three bytes EF BF BD, while the
  // letters around it stay.
  EXPECT_EQ(run->args[5], (dir.path() / "w\xEF\xBF\xBDs" / "system.md").string());
  EXPECT_EQ(run->args[7], (dir.path() / "w\xEF\xBF\xBDs" / "mcp.json").string());
  // The file itself is written under the directory's real name; only the argument text is changed.
  EXPECT_EQ(read_file(workspace / "system.md"), "I");
}


// The content is pasted in as raw JSON, so a row can pass an array, a bare string or wrongly typed
// items.
std::string assistant(const std::string& content) {
  return R"({"type":"assistant","message":{"content":)" + content + "}}";
}

TEST(ClaudeInterpret, EventTables) {
  const std::string text_a = assistant(R"([{"type":"text","text":"A"}])");
  const std::string text_b = assistant(R"([{"type":"text","text":"B"}])");
  // After its lines, each row gives the expected answer, the failure text and whether the turn
  // ended. Answer and failure are separate: with is_error true, "A" stays the answer beside the
  // failure "Rate limit". Without is_error, an error_max_turns result with empty text ends the
  // turn normally if "A" came before; with no answer it fails, and the failure text falls back
  // from the result to the subtype, here "error_max_turns".
  const EventCase cases[] = {
      {"later assistant text replaces earlier, empty success result keeps it",
       {text_a, text_b, R"({"type":"result","subtype":"success","is_error":false,"result":""})"},
       "B", std::nullopt, true},
      {"text items joined by a line feed, other items skipped",
       {assistant(R"([{"type":"text","text":"x"},{"type":"tool_use","name":"s"},{"type":"text","text":"y"}])")},
       "x\ny", std::nullopt, false},
      {"blank text keeps the previous answer", {text_a, assistant(R"([{"type":"text","text":" \n\t"}])")},
       "A", std::nullopt, false},
      {"answer is stored untrimmed", {assistant(R"([{"type":"text","text":"  hi\n"}])")},
       "  hi\n", std::nullopt, false},
      {"message without text items is ignored",
       {text_a, assistant(R"([{"type":"tool_use"},{"type":"text","text":7},{"text":"no type"}])")},
       "A", std::nullopt, false},
      {"content that is not an array is ignored",
       {text_a, assistant(R"("B")"), R"({"type":"assistant","message":"B"})", R"({"type":"assistant"})"},
       "A", std::nullopt, false},
      {"success result text replaces the answer",
       {text_a, R"({"type":"result","subtype":"success","is_error":false,"result":"R"})"},
       "R", std::nullopt, true},
      {"success result without an answer ends the turn with its text",
       {R"({"type":"result","subtype":"success","result":"only"})"}, "only", std::nullopt, true},
      {"other subtype after an answer keeps the answer",
       {text_a, R"({"type":"result","subtype":"error_max_turns","is_error":false,"result":""})"},
       "A", std::nullopt, true},
      {"other subtype after an answer takes a non-blank result",
       {text_a, R"({"type":"result","subtype":"error_max_turns","result":"R"})"}, "R", std::nullopt, true},
      {"other subtype without an answer fails with the result text",
       {R"({"type":"result","subtype":"error_during_execution","result":"Please run /login"})"},
       std::nullopt, "Please run /login", true},
      {"other subtype without an answer and empty result fails with the subtype",
       {R"({"type":"result","subtype":"error_max_turns","result":""})"},
       std::nullopt, "error_max_turns", true},
      {"result without subtype or answer fails with empty text", {R"({"type":"result"})"},
       std::nullopt, "", true},
      {"is_error fails even after an answer",
       {text_a, R"({"type":"result","subtype":"success","is_error":true,"result":"Rate limit"})"},
       "A", "Rate limit", true},
      {"is_error that is not a boolean counts as false",
       {text_a, R"({"type":"result","subtype":"success","is_error":"true","result":""})"},
       "A", std::nullopt, true},
      {"a later error result replaces an earlier one",
       {R"({"type":"result","is_error":true,"result":"first"})",
        R"({"type":"result","is_error":true,"subtype":"second"})"},
       std::nullopt, "second", true},
      {"values that are not objects, odd types and unknown events are ignored",
       {"[]", R"("assistant")", "42", "null", R"({"type":1,"result":"x"})", R"({"type":"system","result":"x"})",
        R"({"type":"user","message":{"content":[{"type":"text","text":"u"}]}})"},
       std::nullopt, std::nullopt, false},
      {"lines that are not JSON are skipped",
       {"Warning: something odd", text_a, R"({"type":"result")", R"({"type":"result"} {"type":"result"})"},
       "A", std::nullopt, false},
  };
  expect_event_table(cases, kClaudeCode);
}

TEST(ClaudeInterpret, EventsAtTheEdgesOfJson) {
  // 4 << 20 is 4,194,304 characters, all in a single line of output.
  const std::string huge(4 << 20, 'h');
  // Valid JSON, 2000 arrays deep. An event holding it has no effect, so a result marked is_error
  // neither fails the job nor ends the turn, whereas a result with an array only six deep still
  // counts.
  const std::string deep = std::string(2000, '[') + std::string(2000, ']');
  const std::string text_a = assistant(R"([{"type":"text","text":"A"}])");
  // The first row's answer needs its explicit length of 18 bytes, because a plain C string would
  // stop at the NUL after "a". A lone surrogate drops its whole line, so the earlier "A" remains.
  const EventCase cases[] = {
      {"escapes are decoded, an escaped NUL kept",
       {assistant(R"([{"type":"text","text":"a\u0000b \"q\" caf\u00e9 \ud83d\ude00"}])")},
       std::string("a\0b \"q\" caf\xC3\xA9 \xF0\x9F\x98\x80", 18), std::nullopt, false},
      {"a lone surrogate escape makes the line no JSON",
       {text_a, assistant(R"([{"type":"text","text":"\ud800"}])")}, "A", std::nullopt, false},
      {"a byte-order mark before the event is passed over",
       {"\xEF\xBB\xBF" + assistant(R"([{"type":"text","text":"B"}])")}, "B", std::nullopt, false},
      {"a huge answer is kept whole", {assistant(R"([{"type":"text","text":")" + huge + R"("}])")}, huge,
       std::nullopt, false},
      {"deep nesting in events and members that are passed over",
       {R"({"type":"user","x":)" + deep + "}", text_a, R"({"type":"result","subtype":"success","x":[[[[[[]]]]]]})"},
       "A", std::nullopt, true},
      {"an event nested past the parser's depth is passed over",
       {text_a, R"({"type":"result","is_error":true,"result":"quota","x":)" + deep + "}"}, "A", std::nullopt,
       false},
  };
  expect_event_table(cases, kClaudeCode);
}

}  // namespace
}  // namespace ombrix::engines
