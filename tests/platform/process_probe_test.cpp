/*
 * Runs small programs through run_probe and checks the success flag and the joined output it
 * returns, or that it returns nothing. Most tests write a shell script into the fixture's scratch
 * directory, wrap it with grouped() and pass a time limit, and two pass a ProbeTiming as well. A
 * script whose processes must be looked up later writes a pid into the same directory, and
 * read_pid() reads it back once the probe has returned. A process that was made to leave the group
 * is killed by the test itself.
 */
#include "platform/process_probe.h"

#include <signal.h>

#include <gtest/gtest.h>

#include <fstream>

#include "platform/signals.h"
#include "support/process_census.h"
#include "support/scratch_dir.h"
#include "support/thread_census.h"

namespace ombrix::platform {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// How agent tools are started: their own process group, tied to this thread.
Command grouped(const std::filesystem::path& program, std::string path) {
  Command command;
  command.program = program.string();
  command.env["PATH"] = std::move(path);
  command.own_process_group = true;
  command.die_with_parent = true;
  return command;
}

class ProbeRunner : public ::testing::Test {
 protected:
  // A write to a pipe whose reader is gone then fails with EPIPE instead of ending the test
  // process.
  static void SetUpTestSuite() { ignore_sigpipe(); }

  // Stays at -1 when the file is absent or empty, and becomes 0 when its text is no number.
  // Callers assert a value above 0 before they use it, because kill() takes 0 and -1 as a whole
  // group and as every process it may signal.
  pid_t read_pid(const char* name) const {
    std::ifstream in(dir.path() / name);
    pid_t pid = -1;
    in >> pid;
    return pid;
  }

  // gtest builds a new fixture for each test, so the names "tool" and "pid" can be used again.
  testing::ScratchDir dir;
};

// The output is standard output followed by standard error, whichever was written first: the
// second case writes y before x and still gives "xy". A stream that is not valid UTF-8 is dropped
// whole, while the other one is kept.
TEST_F(ProbeRunner, CollectsExitAndBothStreamsInOrder) {
  struct Case {
    const char* name;
    std::string body;
    bool success;
    std::string output;
  };
  // More than the 64 KiB a Linux pipe holds by default. A runner that read standard output to its
  // end before touching standard error would leave the tool blocked on its write.
  const std::string big(300000, 'e');
  const Case cases[] = {
      {"failure exit with both streams", "printf x; printf y >&2; exit 3", false, "xy"},
      {"stderr written before stdout", "printf y >&2; printf x", true, "xy"},
      {"invalid UTF-8 on stdout keeps stderr", "printf 'a\\377b'; printf ok >&2", true, "ok"},
      {"invalid UTF-8 on stderr keeps stdout", "printf ok; printf '\\300\\200' >&2", true, "ok"},
      {"valid multi-byte text", "printf 'caf\\303\\251'", true, "caf\xC3\xA9"},
      {"more than a pipe holds on stderr first",
       "head -c 300000 /dev/zero | tr '\\0' e >&2; printf x", true, "x" + big},
      {"PATH is the search path", "printf '%s' \"$PATH\"", true, "/usr/bin:/bin"},
      {"no descriptor inherited beyond the standard three", "exec ls /proc/self/fd", true, "0\n1\n2\n3\n"},
      {"standard input is the null device", "cat; printf end", true, "end"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const auto tool = dir.script("tool", k.body);
    std::optional<ProbeResult> result = run_probe(grouped(tool, "/usr/bin:/bin"), 10s);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->success, k.success);
    // Size and content are checked apart, and the content inside EXPECT_TRUE, so a mismatch in the
    // 300001-byte case prints 200 bytes at most and not both strings.
    EXPECT_EQ(result->output.size(), k.output.size());
    EXPECT_TRUE(result->output == k.output) << result->output.substr(0, 200);
  }
}

// A program that cannot start gives no result at all, unlike one that starts and exits nonzero,
// which gives a result with success false.
TEST_F(ProbeRunner, NothingWhenTheProgramCannotStart) {
  EXPECT_FALSE(run_probe(grouped((dir.path() / "absent"), ""), 10s));
  const auto not_executable = dir.write("tool", "#!/bin/sh\necho hi\n", 0644);
  EXPECT_FALSE(run_probe(grouped(not_executable, ""), 10s));
}

TEST_F(ProbeRunner, ProbePastItsLimitYieldsNothingAndItsGroupIsKilled) {
  // $$ is the shell's pid and also its group's id, since grouped() asks for a group of its own.
  // With one sleep in the background and one in front, killing the shell alone would leave the
  // group populated.
  const auto tool = dir.script("tool", "echo $$ > " + (dir.path() / "pid").string() +
                                           "\nsleep 30 &\necho started\nsleep 30");
  const auto start = Clock::now();
  std::optional<ProbeResult> result = run_probe(grouped(tool, "/usr/bin:/bin"), 1s);
  const auto took = Clock::now() - start;

  EXPECT_FALSE(result);
  EXPECT_GE(took, 1s);
  // Nominally 100 ms of slack; generous here because the machine may be loaded.
  EXPECT_LT(took, 3s);
  const pid_t group = read_pid("pid");
  ASSERT_GT(group, 0);
  EXPECT_TRUE(testing::group_empties(group));
}

TEST_F(ProbeRunner, DescendantOutsideTheGroupHoldingThePipesCostsOnlyTheStreamWaits) {
  // The script waits until the descendant has left the group, or the group's
  // kill would catch it first.
  const std::string pid_file = (dir.path() / "pid").string();
  const auto tool = dir.script("tool", "printf partial\nsetsid sh -c 'echo $$ > " + pid_file +
                                           "; exec sleep 30' &\nwhile [ ! -s " + pid_file +
                                           " ]; do sleep 0.01; done\nexit 0");
  const ProbeTiming timing{100ms, 500ms};
  const auto start = Clock::now();
  std::optional<ProbeResult> result = run_probe(grouped(tool, "/usr/bin:/bin"), 10s, timing);
  const auto took = Clock::now() - start;

  const pid_t leaked = read_pid("pid");
  ASSERT_GT(leaked, 0);
  // Killed before the result is asserted, so that a failed assertion does not leave the sleep
  // running.
  kill(leaked, SIGKILL);
  ASSERT_TRUE(result);
  EXPECT_TRUE(result->success);
  EXPECT_EQ(result->output, "") << "a stream that never ended counts as empty";
  // The descendant holds both pipes open, so neither stream ends and the two waits run out one
  // after the other.
  EXPECT_GE(took, 2 * timing.stream_wait);
  EXPECT_LT(took, 2 * timing.stream_wait + 2s);
}

TEST_F(ProbeRunner, EachStreamKeepsItsFirstMebibyteAndDrainsTheRest) {
  // An ASCII byte, then three MiB of a two-byte character: the cut after one
  // MiB falls inside a character, which goes too, so the text stays UTF-8.
  const auto tool = dir.script(
      "tool", "printf x\nawk 'BEGIN { for (i = 0; i < 1572864; i++) printf \"\\303\\251\" }'\nprintf tail >&2");
  std::optional<ProbeResult> result = run_probe(grouped(tool, "/usr/bin:/bin"), 30s);
  ASSERT_TRUE(result);
  EXPECT_TRUE(result->success);
  // The first MiB holds the x and 1048575 bytes of two-byte characters. That number is odd, so the
  // last character is cut and its single byte dropped: 1048575 bytes stay, and "tail" from the
  // other stream adds 4.
  ASSERT_EQ(result->output.size(), (size_t{1} << 20) - 1 + 4);
  EXPECT_EQ(result->output.substr(0, 3), "x\xC3\xA9");
  EXPECT_EQ(result->output.substr(result->output.size() - 6), "\xC3\xA9tail");
}

TEST_F(ProbeRunner, ReadersEndAfterTheProbeWhileADescendantKeepsWriting) {
  // Taken before the probe, so that the threads it starts are what must be gone again at the end.
  const size_t threads_before = testing::thread_count();
  const std::string pid_file = (dir.path() / "pid").string();
  const auto tool = dir.script("tool", "setsid sh -c 'echo $$ > " + pid_file +
                                           "; exec yes' &\nwhile [ ! -s " + pid_file +
                                           " ]; do sleep 0.01; done\nexit 0");
  std::optional<ProbeResult> result = run_probe(grouped(tool, "/usr/bin:/bin"), 10s, ProbeTiming{100ms, 200ms});
  EXPECT_TRUE(result);
  // The descendant still writes to both pipes; its readers must not keep on.
  EXPECT_TRUE(testing::threads_drop_to(threads_before, 2s));
  const pid_t leaked = read_pid("pid");
  ASSERT_GT(leaked, 0);
  kill(leaked, SIGKILL);
}

// With own_process_group and die_with_parent left at their defaults, a tool that exits nonzero
// still has its output returned.
TEST_F(ProbeRunner, CommandWithoutItsOwnGroupRuns) {
  Command command;
  command.program = "/bin/sh";
  command.args = {"-c", "printf hi; exit 1"};
  std::optional<ProbeResult> result = run_probe(command, 10s);
  ASSERT_TRUE(result);
  EXPECT_FALSE(result->success);
  EXPECT_EQ(result->output, "hi");
}

}  // namespace
}  // namespace ombrix::platform
