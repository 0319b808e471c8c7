/*
 * Runs run_engine on real processes: small shell scripts that print the tools' JSON lines, write
 * to standard error, exit, hang or leave children behind. The outcome is either the answer text or
 * a FailureKind. Each script first records its pid in a file, which the fixture reads after the
 * run to check that the process group is gone. Shortened graces in EngineRunTiming keep the timing
 * tests quick. The tests that call end_running_job do so in a child process, because that call
 * also affects jobs started later in the same process.
 */
#include "worker/engine_run.h"

#include <signal.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <sstream>
#include <thread>

#include "engines/claude_adapter.h"
#include "engines/codex_adapter.h"
#include "support/process_census.h"
#include "support/scratch_dir.h"
#include "support/thread_census.h"
#include "worker/running_job.h"

namespace ombrix::worker {
namespace {

using engines::Job;
using namespace std::chrono_literals;
using engines::Engine;
using engines::kClaudeCode;
using engines::kCodex;
using engines::FailureKind;
using engines::RunOutcome;
using Clock = std::chrono::steady_clock;

// Event lines as the tools print them.
const std::string kClaudeAnswer = R"({"type":"assistant","message":{"content":[{"type":"text","text":" the answer \n"}]}})";
const std::string kClaudeDone = R"({"type":"result","subtype":"success","is_error":false,"result":""})";
const std::string kCodexAnswer = R"({"type":"item.completed","item":{"type":"agent_message","text":"the answer"}})";
const std::string kCodexDone = R"({"type":"turn.completed"})";

// Shell text that prints `line` and a line feed.
std::string emit(const std::string& line) { return "printf '%s\\n' '" + line + "'\n"; }

// std::get throws when the text did not parse, so a mistyped address in a test fails at once.
url::Url parse_url(std::string_view text) {
  url::ParseResult parsed = url::Url::parse(text);
  return std::get<url::Url>(parsed);
}

class EngineRun : public ::testing::Test {
 protected:
  // The members, dir among them, are built before this body runs, so workspace() already has a
  // directory to build on. The mode is set separately because create_directories leaves it to the
  // umask.
  EngineRun() {
    std::filesystem::create_directories(workspace() / "work");
    ::chmod(workspace().c_str(), 0700);
  }

  std::filesystem::path workspace() const { return dir.path() / "ombrix-agent-0123456789abcdef"; }
  // Lies beside the workspace and not in it, so it can still be read after a run that removed the
  // workspace.
  std::string pid_file() const { return (dir.path() / "pid").string(); }

  // A tool whose body first records its pid, which is also its process group.
  engines::EngineStatus tool(const Engine* kind, const std::string& body) const {
    engines::EngineStatus status;
    status.engine = kind;
    // The redirection overwrites the pid of an earlier run, so in a table of cases
    // expect_group_gone looks at the tool of the current row.
    status.path = dir.script("tool", "echo $$ > " + pid_file() + "\n" + body).string();
    return status;
  }

  // A missing or still empty file leaves -1 in place, so a result of 0 or less means that no tool
  // has recorded itself yet.
  pid_t tool_pid() const {
    std::ifstream in(pid_file());
    pid_t pid = -1;
    in >> pid;
    return pid;
  }

  // The default limit is well above what the quick scripts need; the test of time bounds passes 1
  // second instead.
  Job job_for(const Engine* kind, uint64_t timeout_seconds = 30) const {
    Job job;
    job.token = "ommcp_job_token";
    job.tools = {"search"};
    job.turn = "t1";
    job.engine = kind;
    job.instructions = "Be brief.";
    job.prompt = "What is 2+2?";
    job.timeout_seconds = timeout_seconds;
    return job;
  }

  // The PATH is fixed here, so the tool sees these two directories and not the PATH of the test
  // process.
  RunOutcome run(const Job& job, const engines::EngineStatus& status, const EngineRunTiming& timing = {}) const {
    return run_engine(origin, job, status, "/usr/bin:/bin", workspace(), timing);
  }

  // The tool and everything it left in its group are gone once the run returned.
  void expect_group_gone() const {
    const pid_t pid = tool_pid();
    // ASSERT returns from this helper only; the calling test carries on after the failure.
    ASSERT_GT(pid, 0);
    EXPECT_TRUE(testing::group_empties(pid)) << "process group " << pid << " survived";
  }

  testing::ScratchDir dir;
  url::Url origin = parse_url("http://127.0.0.1:9/app/page?q=1#f");
};

// The body is the script without its pid line, which tool() adds.
struct OutcomeCase {
  const char* name;
  const Engine* engine;
  std::string body;
  RunOutcome expected;
};

TEST_F(EngineRun, OutcomeFollowsWhatTheToolSaidAndHowItEnded) {
  // Writes 20000 bytes to standard error, more than the 8192 that are kept. Text printed before it
  // is pushed out of the kept end, and text printed after it stays in.
  const std::string tail_filler = "head -c 20000 /dev/zero | tr '\\0' x >&2\n";
  // The rows fix an order of precedence. An answer with a completed turn wins over the exit code;
  // without one it counts only if the tool exits with 0. An error reported in the result replaces
  // an answer already seen, but a codex error is forgotten once the turn completes. With neither
  // answer nor reported error, the end of standard error decides, and engine_failed is what
  // remains when nothing there is recognised. The claude text is printed with blanks around it and
  // expected without them.
  const OutcomeCase cases[] = {
      {"claude answer with end of turn", &kClaudeCode, emit(kClaudeAnswer) + emit(kClaudeDone),
       std::string("the answer")},
      {"codex answer with end of turn", &kCodex, emit(kCodexAnswer) + emit(kCodexDone),
       std::string("the answer")},
      {"answer without end of turn and exit 0", &kClaudeCode, emit(kClaudeAnswer) + "exit 0",
       std::string("the answer")},
      {"answer without end of turn and exit 1 is classified from stderr", &kClaudeCode,
       emit(kClaudeAnswer) + "echo 'Error: not logged in' >&2\nexit 1", FailureKind::signed_out},
      {"end of turn counts even when the exit code is not 0", &kCodex,
       emit(kCodexAnswer) + emit(kCodexDone) + "exit 3", std::string("the answer")},
      {"usage limit reported in the result", &kClaudeCode,
       emit(kClaudeAnswer) + emit(R"({"type":"result","is_error":true,"result":"You have hit your limit"})"),
       FailureKind::usage_limit},
      {"sign-in asked for in the result", &kClaudeCode,
       emit(R"({"type":"result","is_error":true,"result":"Invalid API key · Please run /LOGIN"})"),
       FailureKind::signed_out},
      {"codex failed turn", &kCodex,
       emit(R"({"type":"turn.failed","error":{"message":"You hit your usage limit."}})"),
       FailureKind::usage_limit},
      {"codex reconnects and then completes the turn", &kCodex,
       emit(R"j({"type":"error","message":"Reconnecting... 1/5 (stream disconnected before completion)"})j") +
           emit(kCodexAnswer) + emit(kCodexDone),
       std::string("the answer")},
      {"codex error without a completed turn", &kCodex,
       emit(kCodexAnswer) + emit(R"({"type":"error","message":"429 Too Many Requests"})"),
       FailureKind::usage_limit},
      {"no answer: stderr decides", &kCodex, "echo 'quota exceeded' >&2", FailureKind::usage_limit},
      {"no answer and nothing known on stderr", &kCodex, "echo 'segfault' >&2\nexit 139",
       FailureKind::engine_failed},
      {"only the last 8192 bytes of stderr are classified", &kClaudeCode,
       "echo 'rate limit' >&2\n" + tail_filler, FailureKind::engine_failed},
      {"the end of a long stderr is classified", &kClaudeCode, tail_filler + "echo 'rate limit' >&2",
       FailureKind::usage_limit},
      {"spaces around one JSON value are fine, two values on a line are skipped", &kClaudeCode,
       "printf '  %s \\t\\n' '" + kClaudeAnswer + "'\n" +
           emit(R"({"type":"result","is_error":true,"result":"quota"} {"type":"result"})") + emit(kClaudeDone),
       std::string("the answer")},
      {"lines that are not JSON are skipped, CRLF endings are fine", &kClaudeCode,
       "echo 'Warning: config not found'\nprintf '%s\\r\\n' '" + kClaudeAnswer + "'\nprintf '%s\\r\\n' '" +
           kClaudeDone + "'",
       std::string("the answer")},
      {"a last line without line feed counts", &kClaudeCode,
       "printf '%s' '" + std::string(R"({"type":"result","subtype":"success","result":"last"})") + "'",
       std::string("last")},
      {"a byte-order mark before a line is passed over, not the line", &kClaudeCode,
       "printf '\\357\\273\\277%s\\n' '" + std::string(R"({"type":"result","subtype":"success","result":"marked"})") +
           "'",
       std::string("marked")},
      {"a line that is not UTF-8 stops the reading", &kClaudeCode,
       emit(R"({"type":"result","subtype":"success","result":"first"})") + "printf 'bad \\377 line\\n'\n" +
           emit(R"({"type":"result","is_error":true,"result":"rate limit"})"),
       std::string("first")},
  };
  for (const OutcomeCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Runs with the default timing and a limit of 30 seconds, so the rows depend on what the
    // script printed and how it exited, not on a limit running out.
    EXPECT_EQ(run(job_for(c.engine), tool(c.engine, c.body)), c.expected);
    expect_group_gone();
  }
}

TEST_F(EngineRun, ToolGetsItsInputDirectoryPathAndToken) {
  // The codex tool reports what it was given as its answer; line feeds become '~'.
  const std::string body =
      "input=$(cat | tr '\\n' '~')\n"
      "printf '{\"type\":\"item.completed\",\"item\":{\"type\":\"agent_message\",\"text\":\"%s|%s|%s|%s\"}}\\n' "
      "\"$input\" \"$PWD\" \"$PATH\" \"$OMBRIX_MCP_TOKEN\"\n" +
      emit(kCodexDone);
  // Line feeds are replaced because a raw one is not allowed inside a JSON string. tr runs before
  // the shell strips trailing line feeds, so an extra one at the end of the input would show up as
  // '~'.
  const RunOutcome outcome = run(job_for(&kCodex), tool(&kCodex, body));
  EXPECT_EQ(outcome, RunOutcome(std::string("Be brief.~~---~~What is 2+2?|") + (workspace() / "work").string() +
                                "|/usr/bin:/bin|ommcp_job_token"));

  // The claude tool echoes its prompt; its tool server is the origin's /api/assist/mcp.
  const std::string echo_prompt =
      "printf '{\"type\":\"result\",\"subtype\":\"success\",\"result\":\"%s\"}\\n' \"$(cat)\"";
  // Here standard input holds the prompt alone, whereas codex gets the instructions in front of
  // it, separated by a line of dashes.
  EXPECT_EQ(run(job_for(&kClaudeCode), tool(&kClaudeCode, echo_prompt)),
            RunOutcome(std::string("What is 2+2?")));
  std::ifstream mcp(workspace() / "mcp.json");
  std::stringstream config;
  config << mcp.rdbuf();
  EXPECT_NE(config.str().find(R"("url":"http://127.0.0.1:9/api/assist/mcp")"), std::string::npos) << config.str();
}

TEST_F(EngineRun, ToolThatCannotRunOrBePreparedFails) {
  struct Case {
    const char* name;
    // Each row spoils one thing in a set-up that would otherwise succeed. The arguments are
    // references, so the change reaches the run.
    std::function<void(Job&, engines::EngineStatus&, url::Url&)> arrange;
    FailureKind expected;
  };
  // In the fourth row a directory takes the place of mcp.json, so the file cannot be opened for
  // writing. In the last, a mailto address has no host or path hierarchy on which a tool server
  // path could be resolved.
  const Case cases[] = {
      {"program missing", [&](Job&, engines::EngineStatus& s, url::Url&) { s.path = (dir.path() / "absent").string(); },
       FailureKind::engine_missing},
      {"program not executable",
       [&](Job&, engines::EngineStatus& s, url::Url&) { s.path = dir.write("plain", "#!/bin/sh\n", 0644).string(); },
       FailureKind::engine_missing},
      {"no program path", [](Job&, engines::EngineStatus& s, url::Url&) { s.path.reset(); },
       FailureKind::engine_missing},
      {"claude files cannot be written",
       [&](Job&, engines::EngineStatus&, url::Url&) { std::filesystem::create_directory(workspace() / "mcp.json"); },
       FailureKind::engine_failed},
      {"tool server address cannot be formed",
       [](Job&, engines::EngineStatus&, url::Url& o) { o = parse_url("mailto:someone@example.com"); },
       FailureKind::engine_failed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // An earlier row may have left a file or a directory under this name. It must go, since
    // create_directory in the fourth row would fail on an existing file.
    std::filesystem::remove_all(workspace() / "mcp.json");
    Job job = job_for(&kClaudeCode);
    engines::EngineStatus status = tool(&kClaudeCode, emit(kClaudeAnswer) + emit(kClaudeDone));
    // A copy, so that the last row does not change the fixture's origin.
    url::Url base = origin;
    c.arrange(job, status, base);
    EXPECT_EQ(run_engine(base, job, status, "/usr/bin:/bin", workspace(), {}), RunOutcome(c.expected));
  }
}

TEST_F(EngineRun, RunEndsWithinItsBoundsAndLeavesNoProcessOfTheGroup) {
  struct Case {
    const char* name;
    std::string body;
    RunOutcome expected;
    // The lower bound shows that the limit or grace was really waited for; the upper one shows
    // that the run did not wait for the script's 30-second sleep.
    std::chrono::milliseconds at_least;
    std::chrono::milliseconds below;
  };
  const std::string answer = emit(kClaudeAnswer) + emit(kClaudeDone);
  // The job's limit is 1 second and each grace 300 ms. In the fifth row the tool exits after 0.8
  // s, so the stream grace would last until 1.1 s; the limit comes first and the outcome is a
  // timeout, although the same answer counts in the row before. A complete answer does not help a
  // tool that is still running at the limit.
  const Case cases[] = {
      {"answer and end of turn, then running on with output open", answer + "sleep 30", FailureKind::timeout, 1000ms,
       3000ms},
      {"silent tool", "sleep 30", FailureKind::timeout, 1000ms, 3000ms},
      {"keeps writing after its answer without pause",
       answer + "while :; do echo '{\"type\":\"system\"}'; done", FailureKind::timeout, 1000ms, 3000ms},
      {"child left behind in the group holding the output: the answer after the stream grace",
       emit(kClaudeAnswer) + "sleep 30 &\nexit 0", std::string("the answer"), 300ms, 2000ms},
      {"the same past the job's limit", emit(kClaudeAnswer) + "sleep 30 &\nsleep 0.8\nexit 0", FailureKind::timeout,
       1000ms, 3000ms},
      {"child left behind without the output", answer + "sleep 30 >/dev/null 2>&1 &\nexit 0",
       std::string("the answer"), 0ms, 1000ms},
      {"output closed while still running: killed after the grace", emit(kClaudeAnswer) + "exec >&-\nsleep 30",
       FailureKind::engine_failed, 300ms, 2000ms},
  };
  EngineRunTiming timing;
  timing.exit_grace = 300ms;
  timing.stream_grace = 300ms;
  timing.descendant_grace = 300ms;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Clock::time_point start = Clock::now();
    // job_for gets a limit of 1 second here, which is where the 1000 ms lower bounds come from.
    EXPECT_EQ(run(job_for(&kClaudeCode, 1), tool(&kClaudeCode, c.body), timing), c.expected);
    const auto took = Clock::now() - start;
    EXPECT_GE(took, c.at_least);
    // Generous: the machine may be loaded.
    EXPECT_LT(took, c.below);
    expect_group_gone();
  }
}

TEST_F(EngineRun, DescendantThatLeftTheSessionIsEndedAfterTheGrace) {
  const std::string escapee = (dir.path() / "escapee").string();
  // setsid takes the child out of the tool's group as well as its session, so a signal to the
  // group does not reach it. The loop holds back the answer until the child has written its pid,
  // or the run might end before the child had left. exec keeps that pid valid for the sleep.
  const std::string body = "setsid sh -c 'echo $$ > " + escapee + "; exec sleep 30' >/dev/null &\n" +
                           "while [ ! -s " + escapee + " ]; do sleep 0.01; done\n" + emit(kCodexAnswer) +
                           emit(kCodexDone);
  EngineRunTiming timing;
  timing.descendant_grace = 200ms;
  const Clock::time_point start = Clock::now();
  EXPECT_EQ(run(job_for(&kCodex), tool(&kCodex, body), timing), RunOutcome(std::string("the answer")));
  // The grace given, not the default 2 s; generous for a loaded machine.
  EXPECT_LT(Clock::now() - start, 1500ms);
  // The group check cannot see the escapee, which is why its own pid is read and checked below.
  expect_group_gone();
  std::ifstream in(escapee);
  pid_t pid = -1;
  in >> pid;
  ASSERT_GT(pid, 0);
  EXPECT_TRUE(testing::ends_within(pid)) << "the escapee outlived its job";
}

TEST_F(EngineRun, AnswerCountsWhenADescendantHoldsTheOutputAfterTheToolExited) {
  const Clock::time_point start = Clock::now();
  // The sleep inherits standard output, so the end of the stream does not come when the tool
  // exits. There is no end of turn either: the answer counts because the exit code is 0.
  EXPECT_EQ(run(job_for(&kClaudeCode), tool(&kClaudeCode, emit(kClaudeAnswer) + "sleep 600 &\nexit 0")),
            RunOutcome(std::string("the answer")));
  // The default grace of 2 s, not the job's 30 s; generous for a loaded machine.
  EXPECT_LT(Clock::now() - start, 6s);
  expect_group_gone();
}

TEST_F(EngineRun, LineLongerThanTheLimitFailsTheRunAndStopsTheTool) {
  // 67108865 bytes are 64 MiB plus one, all on one line. The answer printed before it does not
  // save the run, and the final sleep keeps the tool alive, so an empty group shows that the run
  // ended it.
  const std::string body = emit(kClaudeAnswer) + "head -c 67108865 /dev/zero | tr '\\0' x\n" +
                           "echo\n" + emit(kClaudeDone) + "sleep 30";
  EXPECT_EQ(run(job_for(&kClaudeCode), tool(&kClaudeCode, body)), RunOutcome(FailureKind::engine_failed));
  expect_group_gone();
}

TEST_F(EngineRun, ReadersEndWithTheRunWhileADescendantKeepsWriting) {
  // Taken before the run starts its readers, as the number to which the count must return.
  const size_t threads_before = testing::thread_count();
  const std::string escapee = (dir.path() / "escapee").string();
  // The descendant leaves the group and writes on to both inherited pipes: lines
  // to standard output, and to standard error, for ever.
  const std::string body = "setsid sh -c 'echo $$ > " + escapee + "; while :; do echo \"{}\"; echo e >&2; done' &\n" +
                           "while [ ! -s " + escapee + " ]; do sleep 0.01; done\n" + emit(kClaudeAnswer) +
                           emit(kClaudeDone) + "exit 0";
  // Neither pipe reaches its end while the descendant holds it, so only these waits, cut to 200
  // ms, can end the reading. A reader that waited for the end of its stream would remain as an
  // extra thread.
  EngineRunTiming timing;
  timing.stream_grace = 200ms;
  timing.tail_wait = 200ms;
  EXPECT_EQ(run(job_for(&kClaudeCode), tool(&kClaudeCode, body), timing), RunOutcome(std::string("the answer")));
  EXPECT_TRUE(testing::threads_drop_to(threads_before, 2s)) << testing::thread_count() << " threads";
  // The writer loops without end, so the test also kills it by pid. The result of kill is not
  // checked, as the process may be gone already.
  std::ifstream in(escapee);
  pid_t pid = -1;
  in >> pid;
  ASSERT_GT(pid, 0);
  ::kill(pid, SIGKILL);
}

// The supervisor runs as the tool's user, so the tool can kill or stop it;
// what then left the tool's group goes free (see ARCHITECTURE.md), but the
// program notices that the supervisor never said everything had ended: the
// tool's group is ended, the workspace removed, and the job fails whatever
// the tool said.
TEST_F(EngineRun, ASupervisorTheToolKilledOrStoppedFailsTheJobAndEndsTheToolsGroup) {
  struct Case {
    const char* name;
    std::string body;
  };
  // Kept outside the workspace, which this run is expected to remove before the file is read.
  const std::string member = (dir.path() / "member").string();
  const std::string answer = emit(kClaudeAnswer) + emit(kClaudeDone);
  // $! is the background sleep, a member of the tool's group, and $PPID is the supervisor, the
  // tool's parent. Both scripts print a complete answer first, so the failure can only come from
  // what happened to the supervisor.
  const Case cases[] = {
      // The member holds the output open, so the run ends on the supervisor's exit.
      {"killed", "sleep 300 &\necho $! > " + member + "\n" + answer + "kill -KILL $PPID\nsleep 300"},
      // Nothing holds the output, and the supervisor never exits by itself.
      {"stopped", "sleep 300 >/dev/null 2>&1 &\necho $! > " + member + "\n" + answer + "kill -STOP $PPID\nexit 0"},
  };
  EngineRunTiming timing;
  timing.exit_grace = 300ms;
  timing.stream_grace = 300ms;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The previous row's run removed the workspace, and its member file would offer an old pid if
    // this row's script failed to write one.
    std::filesystem::create_directories(workspace() / "work");
    std::filesystem::remove(member);
    EXPECT_EQ(run(job_for(&kClaudeCode), tool(&kClaudeCode, c.body), timing), RunOutcome(FailureKind::engine_failed));
    std::ifstream in(member);
    pid_t pid = -1;
    in >> pid;
    ASSERT_GT(pid, 0);
    EXPECT_TRUE(testing::ends_within(pid)) << "the tool's group outlived its supervisor";
    EXPECT_FALSE(std::filesystem::exists(workspace()));
  }
}

TEST_F(EngineRun, ToolThatNeverReadsItsInputStillAnswers) {
  Job job = job_for(&kClaudeCode);
  // 4 << 20 is 4194304 bytes. The tool closes its input without reading, so the prompt cannot be
  // delivered in full; the run must neither block on writing it nor count that as a failure.
  job.prompt.assign(4 << 20, 'p');  // far more than a pipe holds
  EXPECT_EQ(run(job, tool(&kClaudeCode, "exec 0<&-\n" + emit(kClaudeAnswer) + emit(kClaudeDone))),
            RunOutcome(std::string("the answer")));
  expect_group_gone();
}

TEST_F(EngineRun, EndingTheRunningJobKillsItAndRemovesItsWorkspace) {
  // This style starts the test program afresh for the child process, which suits a body that
  // creates threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The exit code tells which check failed: 2 for a wrong outcome, 3 for a workspace still there
  // after 5 seconds, 4 for a surviving process group. Code 0 needs all three to hold, and the join
  // makes sure the outcome has been stored before it is read.
  EXPECT_EXIT(
      {
        std::atomic<int> code{2};
        std::thread job([&] {
          // run blocks until the tool ends, so it needs its own thread while the main one waits
          // for the pid and then ends the job.
          const RunOutcome outcome = run(job_for(&kCodex), tool(&kCodex, "sleep 30"));
          if (outcome == RunOutcome(FailureKind::engine_failed)) code = 0;
        });
        while (tool_pid() <= 0) std::this_thread::sleep_for(10ms);
        const pid_t pid = tool_pid();
        end_running_job();
        // The tool may have started before the run registered it; the run then
        // ends the job itself as it registers, just after this.
        for (auto end = Clock::now() + 5s; std::filesystem::exists(workspace()) && Clock::now() < end;) {
          std::this_thread::sleep_for(10ms);
        }
        if (std::filesystem::exists(workspace())) std::_Exit(3);
        if (!testing::group_empties(pid)) std::_Exit(4);
        job.join();
        std::_Exit(code);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(EngineRun, JobStartedAfterTheEndIsKilledAtOnce) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Ending comes first here, with no job running, and must still apply to the one started next.
  // The script would sleep for 30 seconds, so finishing in under 5 shows it was killed; exit code
  // 2 stands for a wrong outcome as well as a late one.
  EXPECT_EXIT(
      {
        end_running_job();
        const Clock::time_point start = Clock::now();
        const RunOutcome outcome = run(job_for(&kCodex), tool(&kCodex, "sleep 30"));
        std::_Exit(outcome == RunOutcome(FailureKind::engine_failed) && Clock::now() - start < 5s ? 0 : 2);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace ombrix::worker
