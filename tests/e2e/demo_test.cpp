// `make demo` without a display, end to end: scripts/demo starts its own X
// server, bus, development service and the program, the web app's autopilot
// pairs the computer and sends one job, the scripted claude answers it through
// the tool server, and the script stops everything it started.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "harness.h"
#include "support/scratch_dir.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Leaves room for the walk-through's own limit of 60 s and for stopping.
constexpr auto kScriptLimit = 100s;

// This process's environment without a display, so the demo takes its
// headless road whatever desktop the tests run under.
std::vector<std::string> headless_environment() {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string entry(*e);
    if (entry.starts_with("DISPLAY=") || entry.starts_with("WAYLAND_DISPLAY=")) continue;
    env.push_back(entry);
  }
  return env;
}

// Starts `argv` in a process group of its own, output and errors to `log`.
pid_t start(const std::vector<std::string>& argv, const fs::path& log) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attr, 0);
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  const std::vector<std::string> env = headless_environment();
  std::vector<char*> envp;
  for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, args[0], &actions, &attr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  return rc == 0 ? pid : -1;
}

// Live children of this process: with this process as the subreaper, whatever
// the demo left behind ends up here once the script has gone.
std::set<pid_t> live_children() {
  std::set<pid_t> found;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::string stat = e2e::read_file(entry.path() / "stat");
    const size_t close = stat.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(stat.substr(close + 1));
    char state = 0;
    pid_t ppid = 0;
    if (rest >> state >> ppid && ppid == ::getpid() && state != 'Z') found.insert(std::stoi(name));
  }
  return found;
}

TEST(DemoTest, HeadlessDemoPairsRunsOneJobThroughTheScriptedToolAndStopsEverything) {
  ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  ombrix::testing::ScratchDir scratch;
  const fs::path shots = scratch.path() / "shots";
  const fs::path log = scratch.path() / "demo.log";
  const std::string build = fs::path(OMBRIX_PROGRAM).parent_path().string();

  std::vector<std::string> argv = {"/bin/bash", std::string(OMBRIX_SOURCE_DIR) + "/scripts/demo", "--headless",
                                   "--build", build, "--shots", shots.string(), "--timeout", "60"};
  const bool wayland = e2e::display_server() == e2e::DisplayServer::wayland;
  if (wayland) argv.push_back("--wayland");
  pid_t pid = start(argv, log);
  ASSERT_GT(pid, 0);
  e2e::Child script(pid, log);  // kills the group if the test gives up early
  const std::optional<int> status = script.wait_exit(kScriptLimit);
  const std::string output = e2e::read_file(log);
  ASSERT_EQ(status, 0) << output;

  // The steps, in the order they must happen.
  const std::vector<std::string> steps = {
      wayland ? "demo: display server: Wayland" : "demo: display server: X11",
      "window: the program's window is open",
      "page: the window shows the web app",
      "pairing: the page asks the window to pair as device ",
      "report: claude_code ready 2.1.0 (subscription)",
      "job: demo-1 queued for claude_code: ",
      "claim: the computer took demo-1 for claude_code",
      "tools: the agent connected to the tool server",
      "tools: the agent asked for the list of tools",
      R"(tools: the agent called add {"a":2,"b":3})",
      "tools: the agent called get_time {}",
      "answer: demo-1: Scripted claude read your prompt (",
      "The tool server says 2 + 3 = 5, and the time is 20",
      "demo: paired, ran one job through the scripted claude and got its answer",
      "demo: stopped everything it started",
  };
  size_t at = 0;
  for (const auto& step : steps) {
    const size_t found = output.find(step, at);
    EXPECT_NE(found, std::string::npos) << "missing, or out of order: " << step << "\n" << output;
    if (found != std::string::npos) at = found + step.size();
  }
  EXPECT_EQ(output.find("failed"), std::string::npos) << output;

  // One screenshot per step, each a PNG.
  std::map<std::string, int> labels;
  for (const auto& entry : fs::directory_iterator(shots)) {
    const std::string name = entry.path().filename().string();
    EXPECT_EQ(e2e::read_file(entry.path()).substr(0, 8), "\x89PNG\r\n\x1a\n") << name;
    const size_t dash = name.find('-');
    ++labels[name.substr(dash + 1, name.rfind('.') - dash - 1)];
  }
  for (const char* label : {"window", "page", "pairing", "report", "job", "claim", "tools", "answer"}) {
    EXPECT_GE(labels[label], 1) << label;
  }

  // Nothing outlived the script, and its working directory is gone.
  EXPECT_TRUE(e2e::eventually([] { return live_children().empty(); }));
  for (pid_t orphan : live_children()) {
    ADD_FAILURE() << "left running: " << e2e::read_file("/proc/" + std::to_string(orphan) + "/cmdline");
    ::kill(orphan, SIGKILL);
  }
  while (::waitpid(-1, nullptr, WNOHANG) > 0) {
  }
  const size_t named = output.find("demo: working in ");
  ASSERT_NE(named, std::string::npos);
  const std::string work = output.substr(named + 17, output.find('\n', named) - named - 17);
  EXPECT_FALSE(fs::exists(work)) << work;
}

}  // namespace
