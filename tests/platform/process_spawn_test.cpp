/*
 * Starts real programs with spawn() and checks what a child inherits, how a failed start is
 * reported, and how a child and its descendants end. The tests of the first suite run once for
 * each SpawnPath, whose flags the fixture's command() turns into options; the later tests set up
 * thread-tied and supervised children directly. spawn() gives either a Spawned, which holds the
 * Child and our ends of the pipes asked for, or a SpawnFailure with an errno value. Waiting on a
 * Child reports its exit but leaves it unreaped; kill_and_reap() or letting go of the Child reaps
 * it.
 */
#include "platform/process_spawn.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "platform/process_streams.h"
#include "platform/signals.h"
#include "support/process_census.h"
#include "support/scratch_dir.h"
#include "support/unprivileged_user.h"

namespace ombrix::platform {
namespace {

using namespace std::chrono_literals;

// One row of the suite's parameters. The name becomes the end of the test's name, so gtest needs
// it unique and made of letters, digits and underscores.
struct SpawnPath {
  const char* name;
  bool die_with_parent;
  bool supervised = false;
};

class SpawnOnEachPath : public ::testing::TestWithParam<SpawnPath> {
 protected:
  // The test that writes to a finished child depends on this: under SIGPIPE's default action that
  // write would end the whole test program.
  static void SetUpTestSuite() { ignore_sigpipe(); }

  // Tests have to build their commands here. One built by hand would run the same way for each
  // row, as nothing else turns the parameter into options.
  Command command(std::string program, std::vector<std::string> args) const {
    Command c;
    c.program = std::move(program);
    c.args = std::move(args);
    c.die_with_parent = GetParam().die_with_parent;
    if (GetParam().supervised) c.supervision = Supervision{.grace = 200ms};
    return c;
  }
};

// Runs the command to its end and returns its standard output.
std::string output_of(Command c) {
  c.standard_output = Stdio::pipe;
  SpawnResult result = spawn(c);
  auto* spawned = std::get_if<Spawned>(&result);
  // Failures come back as bracketed text in place of the output, so the caller's comparison fails
  // and prints the reason.
  if (spawned == nullptr) return "<spawn failed: " + std::to_string(std::get<SpawnFailure>(result).error) + ">";
  // The reader starts before anything waits for the child, which could otherwise block on a full
  // pipe and never exit.
  auto text = read_to_end_detached(std::move(spawned->standard_output), 1 << 20);
  if (!text) return "<no reader>";
  // The text is received before the child is killed, since killing it first could cut its output
  // short.
  std::optional<std::string> out = text->receive_for(10s);
  spawned->child.kill_and_reap();
  return out.value_or("<no output>");
}

TEST_P(SpawnOnEachPath, ChildInheritsOnlyTheStandardStreams) {
  // Descriptors without close-on-exec, as a library might leave them.
  Fd leaked_file(fcntl(Fd(open("/dev/null", O_RDONLY)).get(), F_DUPFD, 40));
  // Without SOCK_CLOEXEC both ends would survive an exec, so together with the descriptor at 40 or
  // above there are three that would show up in the listing if they leaked.
  int sockets[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sockets), 0);
  Fd socket_a(sockets[0]), socket_b(sockets[1]);
  ASSERT_TRUE(leaked_file.valid());

  // ls holds one descriptor of its own for the directory it lists: the lowest free one.
  EXPECT_EQ(output_of(command("/bin/ls", {"/proc/self/fd"})), "0\n1\n2\n3\n");
}

TEST_P(SpawnOnEachPath, ChildStartsWithDefaultSigpipeAndNoBlockedSignals) {
  sigset_t usr1, previous;
  sigemptyset(&usr1);
  sigaddset(&usr1, SIGUSR1);
  // A child starts with the signal mask of the thread that creates it unless the mask is reset, so
  // blocking SIGUSR1 here makes a missing reset visible.
  pthread_sigmask(SIG_BLOCK, &usr1, &previous);
  const std::string status = output_of(command("/bin/grep", {"-E", "^Sig(Blk|Ign)", "/proc/self/status"}));
  // Put back before the first assertion, because a failed ASSERT returns at once and would leave
  // SIGUSR1 blocked for later tests.
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);

  const size_t blocked = status.find("SigBlk:\t");
  const size_t ignored = status.find("SigIgn:\t");
  ASSERT_NE(blocked, std::string::npos) << status;
  ASSERT_NE(ignored, std::string::npos) << status;
  // Skips the 8 characters of the label with its tab and reads 16 hexadecimal digits, a 64-bit
  // mask.
  EXPECT_EQ(std::stoull(status.substr(blocked + 8, 16), nullptr, 16), 0u) << status;
  // Signal n is bit n - 1 of the mask: SIGPIPE is 13, so its bit is 0x1000. Other bits are not
  // checked, as the test program may itself have been started with other signals ignored.
  const unsigned long long sigpipe_bit = 1ull << (SIGPIPE - 1);
  EXPECT_EQ(std::stoull(status.substr(ignored + 8, 16), nullptr, 16) & sigpipe_bit, 0u) << status;
}

TEST_P(SpawnOnEachPath, ChildGetsEnvironmentOverridesWorkingDirectoryAndInput) {
  testing::ScratchDir dir;
  // One variable is just inherited and the other is overridden through c.env, which shows that env
  // adds to the inherited environment and does not replace it.
  setenv("OMBRIX_TEST_INHERITED", "kept", 1);
  setenv("OMBRIX_TEST_REPLACED", "old", 1);
  Command c = command("/bin/sh", {"-c", "read line; printf '%s|%s|%s|%s' \"$line\" \"$OMBRIX_TEST_INHERITED\" "
                                        "\"$OMBRIX_TEST_REPLACED\" \"$(pwd -P)\""});
  c.env = {{"OMBRIX_TEST_REPLACED", "new value"}};
  c.working_directory = dir.path().string();
  c.standard_input = Stdio::pipe;
  c.standard_output = Stdio::pipe;

  SpawnResult result = spawn(c);
  ASSERT_TRUE(std::holds_alternative<Spawned>(result));
  auto& spawned = std::get<Spawned>(result);
  // Reading starts before the input is written, so the child's answer has somewhere to go.
  auto out = read_to_end_detached(std::move(spawned.standard_output), 1 << 20);
  ASSERT_TRUE(out);
  ASSERT_EQ(write(spawned.standard_input.get(), "hello\n", 6), 6);
  spawned.standard_input.reset();

  // pwd -P prints the path with its symbolic links resolved, so the expected path must be resolved
  // too in case the scratch directory is reached through a link.
  const std::string real_dir = std::filesystem::canonical(dir.path()).string();
  EXPECT_EQ(out->receive_for(10s).value_or("<none>"), "hello|kept|new value|" + real_dir);
  unsetenv("OMBRIX_TEST_INHERITED");
  unsetenv("OMBRIX_TEST_REPLACED");
}

TEST_P(SpawnOnEachPath, WritingToAChildThatNeverReadsItsInputFailsWithoutKillingUs) {
  Command c = command("/bin/true", {});
  c.standard_input = Stdio::pipe;
  SpawnResult result = spawn(c);
  ASSERT_TRUE(std::holds_alternative<Spawned>(result));
  auto& spawned = std::get<Spawned>(result);
  // The exit is awaited first because a write to a child that still runs could land in the pipe's
  // buffer and succeed.
  ExitCheck seen = spawned.child.wait_for(10s);
  ASSERT_TRUE(std::holds_alternative<ExitStatus>(seen));
  // The child is gone, so its end of the pipe is closed: EPIPE, and SIGPIPE is ignored.
  errno = 0;
  EXPECT_EQ(write(spawned.standard_input.get(), "x", 1), -1);
  EXPECT_EQ(errno, EPIPE);
}

// A failed exec or change of directory comes back from spawn() as an errno value, not as a child
// that exits at once. A missing program and a missing working directory both give ENOENT, so the
// number alone does not tell them apart. In the last check waitpid() gives -1 only when no child
// is left; a running one would give 0.
TEST_P(SpawnOnEachPath, CommandThatCannotStartIsAFailure) {
  testing::ScratchDir dir;
  const auto not_executable = dir.write("tool", "#!/bin/sh\n", 0644);
  struct Case {
    const char* name;
    std::string program;
    std::optional<std::string> working_directory;
    int error;
  };
  const Case cases[] = {
      {"missing program", (dir.path() / "absent").string(), std::nullopt, ENOENT},
      {"no execute permission", not_executable.string(), std::nullopt, EACCES},
      {"missing working directory", "/bin/true", (dir.path() / "absent").string(), ENOENT},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Command c = command(k.program, {});
    c.working_directory = k.working_directory;
    SpawnResult result = spawn(c);
    ASSERT_TRUE(std::holds_alternative<SpawnFailure>(result));
    EXPECT_EQ(std::get<SpawnFailure>(result).error, k.error);
  }
  // Nothing was left to reap.
  EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
}

TEST_P(SpawnOnEachPath, OwnProcessGroupIsLedByTheChild) {
  if (GetParam().supervised) GTEST_SKIP() << "a supervised Child is its supervisor; see SupervisedChild below";
  for (bool own : {true, false}) {
    SCOPED_TRACE(own ? "own group" : "parent's group");
    Command c = command("/bin/sleep", {"30"});
    c.own_process_group = own;
    SpawnResult result = spawn(c);
    ASSERT_TRUE(std::holds_alternative<Spawned>(result));
    Child& child = std::get<Spawned>(result).child;
    // A child that leads its group has its own pid as the group's id. Otherwise it stays in the
    // test's group, which getpgrp() names.
    EXPECT_EQ(getpgid(child.pid()), own ? child.pid() : getpgrp());
  }
}

TEST_P(SpawnOnEachPath, ForgottenChildIsKilledWithItsGroupAndReaped) {
  if (GetParam().supervised) GTEST_SKIP() << "a supervised Child is its supervisor; see SupervisedChild below";
  Command c = command("/bin/sh", {"-c", "sleep 30 & sleep 30"});
  c.own_process_group = true;
  SpawnResult result = spawn(c);
  ASSERT_TRUE(std::holds_alternative<Spawned>(result));
  pid_t pid = -1;
  {
    // Moved into this block so that its destructor runs at the closing brace. No kill is called,
    // and the destructor alone has to end the group.
    Child child = std::move(std::get<Spawned>(result).child);
    pid = child.pid();
    const auto end = std::chrono::steady_clock::now() + 5s;
    // Waits until the shell and both its sleeps exist. Letting go earlier could pass without
    // showing that the background sleep is killed as well.
    while (testing::live_processes_in_group(pid).size() < 3 && std::chrono::steady_clock::now() < end) {
      std::this_thread::sleep_for(10ms);
    }
    ASSERT_EQ(testing::live_processes_in_group(pid).size(), 3u);
  }
  EXPECT_TRUE(testing::group_empties(pid));
  EXPECT_EQ(waitpid(pid, nullptr, WNOHANG), -1) << "the child should have been reaped";
}

// An exit has either a code or a signal: "exit 3" gives code 3 and signal 0, while a death by TERM
// gives no code and SIGTERM. The supervised row expects the same values, so the supervisor has to
// pass on a death by signal as well as a code.
TEST_P(SpawnOnEachPath, CheckReportsTheExitWithoutReaping) {
  struct Case {
    const char* name;
    const char* script;
    ExitStatus expected;
  };
  const Case cases[] = {
      {"exit code", "exit 3", {3, 0}},
      {"killed by a signal", "kill -TERM $$", {std::nullopt, SIGTERM}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    SpawnResult result = spawn(command("/bin/sh", {"-c", k.script}));
    ASSERT_TRUE(std::holds_alternative<Spawned>(result));
    Child& child = std::get<Spawned>(result).child;
    const ExitCheck seen = child.wait_until(std::chrono::steady_clock::now() + 20s);
    ASSERT_TRUE(std::holds_alternative<ExitStatus>(seen));
    EXPECT_EQ(std::get<ExitStatus>(seen).code, k.expected.code);
    EXPECT_EQ(std::get<ExitStatus>(seen).signal, k.expected.signal);
    // Still unreaped until now: reaping yields the same status.
    std::optional<ExitStatus> reaped = child.kill_and_reap();
    ASSERT_TRUE(reaped);
    EXPECT_EQ(reaped->code, k.expected.code);
  }
}

TEST_P(SpawnOnEachPath, WaitUntilEndsAtTheDeadlineWithTheChildStillThere) {
  SpawnResult result = spawn(command("/bin/sleep", {"30"}));
  ASSERT_TRUE(std::holds_alternative<Spawned>(result));
  Child& child = std::get<Spawned>(result).child;
  // The deadline and the elapsed time are both counted from this moment, so 300 ms is an exact
  // lower bound.
  const auto start = std::chrono::steady_clock::now();
  const ExitCheck seen = child.wait_until(start + 300ms, 50ms);
  EXPECT_TRUE(std::holds_alternative<StillRunning>(seen));
  EXPECT_GE(std::chrono::steady_clock::now() - start, 300ms);
  EXPECT_TRUE(std::holds_alternative<StillRunning>(child.check())) << "waiting does not end or reap the child";
}

// The last row sets both flags, so supervision is tested here just together with die_with_parent.
INSTANTIATE_TEST_SUITE_P(Paths, SpawnOnEachPath,
                         ::testing::Values(SpawnPath{"PosixSpawn", false}, SpawnPath{"DiesWithParent", true},
                                           SpawnPath{"Supervised", true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// The tie is to the thread that called spawn(), not to the whole process. A caller that sets
// die_with_parent must keep that thread alive for as long as it wants the child.
TEST(SpawnDiesWithParent, ChildDiesOnlyWhenAskedWhenItsSpawningThreadEnds) {
  for (bool tied : {true, false}) {
    SCOPED_TRACE(tied ? "dies with parent" : "outlives the spawning thread");
    // Lives outside the thread, so the Child object survives the join and what ends the process
    // can only be the end of its thread.
    std::optional<Child> child;
    std::thread([&] {
      Command c;
      c.program = "/bin/sleep";
      c.args = {"30"};
      c.die_with_parent = tied;
      SpawnResult result = spawn(c);
      if (auto* spawned = std::get_if<Spawned>(&result)) child.emplace(std::move(spawned->child));
    }).join();
    ASSERT_TRUE(child);
    // For the tied child 10 s is an upper bound that is normally not reached. The other child is
    // expected to be still running, so its wait is spent in full and kept short.
    ExitCheck seen = child->wait_for(tied ? 10s : 300ms);
    if (tied) {
      ASSERT_TRUE(std::holds_alternative<ExitStatus>(seen));
      EXPECT_EQ(std::get<ExitStatus>(seen).signal, SIGKILL);
    } else {
      EXPECT_TRUE(std::holds_alternative<StillRunning>(seen));
    }
  }
}

// The first line a command writes to `file`: the pids it reports.
std::vector<pid_t> pids_in(const std::filesystem::path& file, size_t count) {
  // Reads the file afresh every 10 ms, since it may not exist yet or may hold fewer pids than
  // asked for. After 10 s it gives an empty vector, so callers check the size before they use the
  // pids.
  for (auto end = std::chrono::steady_clock::now() + 10s; std::chrono::steady_clock::now() < end;) {
    std::ifstream in(file);
    std::vector<pid_t> pids;
    for (pid_t pid; pids.size() < count && in >> pid;) pids.push_back(pid);
    if (pids.size() == count) return pids;
    std::this_thread::sleep_for(10ms);
  }
  return {};
}

Command supervised(const std::string& script, std::chrono::milliseconds grace = 300ms) {
  Command c;
  c.program = "/bin/sh";
  c.args = {"-c", script};
  c.die_with_parent = true;
  c.own_process_group = true;
  c.supervision = Supervision{.grace = grace};
  return c;
}

// Every way a supervised child ends takes along what it started, wherever
// that went: its group, a new session, or a daemon that forked twice.
TEST(SupervisedChild, EndsEveryDescendantHoweverTheChildEnds) {
  // A plain TEST does not run the set-up of the fixture above, so this is called here.
  ignore_sigpipe();
  struct Case {
    const char* name;
    const char* tail;  // after the escapees have started
    bool ended_by_us;
    // Compared only when the child ends by itself; the case that we end leaves it empty.
    std::optional<int> code;
  };
  const Case cases[] = {
      {"ended while running", "sleep 300", true, std::nullopt},
      {"exits and leaves them running", "exit 3", false, 3},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    testing::ScratchDir dir;
    const auto pids = dir.path() / "pids";
    // A new session, and an orphan of a subshell (what a daemon does).
    const std::string script = "setsid sleep 300 </dev/null >/dev/null 2>&1 & echo $! > " + pids.string() +
                               "; (sleep 301 </dev/null >/dev/null 2>&1 & echo $! >> " + pids.string() + "); " +
                               tc.tail;
    SpawnResult result = spawn(supervised(script));
    ASSERT_TRUE(std::holds_alternative<Spawned>(result));
    Child& child = std::get<Spawned>(result).child;
    // Both pids must be on file before the child is ended, or there would be nothing to look for
    // afterwards. The script creates the file with the first pid and appends the second.
    const std::vector<pid_t> escapees = pids_in(pids, 2);
    ASSERT_EQ(escapees.size(), 2u);
    if (tc.ended_by_us) {
      const auto started = std::chrono::steady_clock::now();
      child.kill_and_reap();
      EXPECT_LT(std::chrono::steady_clock::now() - started, 3s);
    } else {
      const ExitCheck seen = child.wait_until(std::chrono::steady_clock::now() + 10s);
      ASSERT_TRUE(std::holds_alternative<ExitStatus>(seen));
      EXPECT_EQ(std::get<ExitStatus>(seen).code, tc.code) << "the supervisor exits as the child did";
    }
    // The escapees are not children of this process, so they are looked up by pid instead of being
    // waited for.
    for (pid_t pid : escapees) {
      EXPECT_TRUE(testing::ends_within(pid)) << "process " << pid << " outlived the child";
    }
  }
}

// A program started with SIGCHLD ignored (which the supervisor inherits) has
// its children reaped by the kernel as they exit: the supervisor must still
// see its child's exit, and exit as it did.
TEST(SupervisedChild, SeesTheChildsExitWhenStartedWithSigchldIgnored) {
  ignore_sigpipe();
  // The read holds the child back until its input closes. It does not matter that no line ever
  // comes: read fails at end of input and "exit 7" runs all the same.
  Command c = supervised("read line; exit 7");
  c.standard_input = Stdio::pipe;
  struct sigaction ignore {}, previous {};
  ignore.sa_handler = SIG_IGN;
  ASSERT_EQ(sigaction(SIGCHLD, &ignore, &previous), 0);
  SpawnResult result = spawn(c);
  // The test's own children need their exits seen again.
  sigaction(SIGCHLD, &previous, nullptr);
  ASSERT_TRUE(std::holds_alternative<Spawned>(result));
  auto& spawned = std::get<Spawned>(result);
  // Closing the input is what lets the child exit, so its exit cannot come before SIGCHLD has been
  // put back above.
  spawned.standard_input.reset();
  const ExitCheck seen = spawned.child.wait_until(std::chrono::steady_clock::now() + 10s);
  ASSERT_TRUE(std::holds_alternative<ExitStatus>(seen)) << "the supervisor never saw its child exit";
  EXPECT_EQ(std::get<ExitStatus>(seen).code, 7);
}

// The background sleep inherits the shell's output pipe and would hold it open for 300 s after the
// shell has gone. The reader sees the end within its 10 s only if the supervisor ends the sleep,
// and the text written before that must still arrive whole.
TEST(SupervisedChild, OutputHeldOpenByADescendantEndsAfterTheGrace) {
  ignore_sigpipe();
  Command c = supervised("echo answer; sleep 300 & exit 0", 500ms);
  c.standard_output = Stdio::pipe;
  SpawnResult result = spawn(c);
  ASSERT_TRUE(std::holds_alternative<Spawned>(result));
  auto& spawned = std::get<Spawned>(result);
  auto text = read_to_end_detached(std::move(spawned.standard_output), 1 << 20);
  ASSERT_TRUE(text);
  EXPECT_EQ(text->receive_for(10s).value_or("<still open>"), "answer\n");
  const ExitCheck seen = spawned.child.wait_until(std::chrono::steady_clock::now() + 5s);
  ASSERT_TRUE(std::holds_alternative<ExitStatus>(seen));
  EXPECT_TRUE(std::get<ExitStatus>(seen).success());
}

// SIGKILL of the program: its descriptors close, the supervisor sees the
// control line end without a request, ends everything and removes the job's
// directory, which nobody else is left to remove: read-only folders the tool
// left too, which needs a user without root's rights to show (root removes
// them anyway), and `lock` last.
TEST(SupervisedChild, TheProgramsDeathEndsEverythingAndRemovesTheDirectory) {
  const std::optional<testing::UserIds> user = testing::unprivileged_user();
  if (!user) GTEST_SKIP() << "runs as root and finds no user \"nobody\" to become: root would remove anything";
  testing::ScratchDir dir;
  const auto job = dir.path() / "job";
  std::filesystem::create_directories(job / "work");
  std::ofstream(job / "lock");
  // The job runs as this user, who must own the paths to create and remove entries in them. The
  // scratch directory is included because removing "job" changes its parent, and because the
  // script writes its pids there.
  for (const auto& path : {dir.path(), job, job / "work", job / "lock"}) {
    ASSERT_EQ(chown(path.c_str(), user->uid, user->gid), 0);
  }
  const auto pids = dir.path() / "pids";
  // The forked copy plays the program that gets killed. It leaves through _exit(), so the
  // destructors of objects it shares with the test, such as the scratch directory's, do not run in
  // it.
  const pid_t program = fork();
  ASSERT_GE(program, 0);
  if (program == 0) {
    // Done before spawn(), so that the supervisor and the tool start without root's rights too.
    if (!testing::become(*user)) _exit(1);
    // Mode 500 takes the write permission from both folders, so neither the file in ro/a nor ro/a
    // itself can be removed until it is given back. The pids are written after that, so once they
    // can be read the folders are already in this state.
    Command c = supervised("mkdir -p ro/a && touch ro/a/file && chmod 500 ro/a ro; "
                           "setsid sleep 300 </dev/null >/dev/null 2>&1 & echo $$ $! > " + pids.string() +
                           "; sleep 300");
    c.working_directory = (job / "work").string();
    c.supervision->abandoned_directory = job.string();
    c.supervision->abandoned_last = "lock";
    SpawnResult result = spawn(c);
    if (!std::holds_alternative<Spawned>(result)) _exit(1);
    // Keeps the Spawned alive until the kill arrives. SIGKILL lets no destructor run, so nothing
    // in this process can end the job.
    pause();
    _exit(0);
  }
  const std::vector<pid_t> started = pids_in(pids, 2);
  ASSERT_EQ(started.size(), 2u);
  kill(program, SIGKILL);
  waitpid(program, nullptr, 0);
  for (pid_t pid : started) EXPECT_TRUE(testing::ends_within(pid)) << "process " << pid << " outlived the program";
  // The supervisor is a child of the killed program and cannot be waited for from here, so the
  // directory is polled for up to 5 s.
  for (auto end = std::chrono::steady_clock::now() + 5s;
       std::filesystem::exists(job) && std::chrono::steady_clock::now() < end;) {
    std::this_thread::sleep_for(10ms);
  }
  EXPECT_FALSE(std::filesystem::exists(job));
}

}  // namespace
}  // namespace ombrix::platform
