// A job never outlives the program: however the program ends while a tool runs
// a job (its window closed, a signal, SIGKILL), the tool and everything it
// started end, including what moved to a session of its own, and the job's
// workspace goes.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <fstream>
#include <string>

#include "harness.h"
#include "support/process_census.h"
#include "work_area.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

void write_script(const fs::path& path, const std::string& body) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
  ::chmod(path.c_str(), 0755);
}

struct Ending {
  const char* name;
  int signal;  // 0: the window is closed
  int status;  // the program's exit status
};

class WorkerExit : public ::testing::TestWithParam<Ending> {};

TEST_P(WorkerExit, EndingTheProgramMidJobEndsTheToolAndAllItStartedAndRemovesTheWorkspace) {
  const Ending& ending = GetParam();
  GuiHarness harness;
  const fs::path bin = harness.home() / "tools";
  const fs::path tmp = harness.home() / "tmp";
  const fs::path pids = harness.home() / "tool-pids";
  fs::create_directories(tmp);
  // Answers the probes; a job starts a grandchild in its group and one in a
  // session of its own, and waits forever.
  write_script(bin / "claude",
               "case \"$*\" in\n"
               "  --version) echo '2.1.31' ;;\n"
               "  --help) echo '--output-format --mcp-config --strict-mcp-config --tools --allowedTools' ;;\n"
               "  'auth status') echo '{\"loggedIn\":true,\"authMethod\":\"claude.ai\"}' ;;\n"
               "  *) sleep 300 & a=$!; setsid sleep 301 </dev/null >/dev/null 2>&1 & "
               "echo $$ $a $! > '" + pids.string() + "'; wait ;;\n"
               "esac");
  write_script(harness.home() / "login-shell",
               "printf '__OMBRIX_PATH__%s__OMBRIX_PATH__' '" + bin.string() + ":/usr/bin:/bin'");
  fs::create_directories(harness.data_dir());
  std::ofstream(harness.data_dir() / "agents.json")
      << R"({"device":"7","token":"omdev_)" << std::string(24, 'k') << R"("})";
  harness.service().work().push_job({{"token", "ommcp_job"}, {"tools", nlohmann::json::array()},
                                     {"turn", "t"}, {"hop", 1}, {"engine", "claude_code"},
                                     {"instructions", "i"}, {"prompt", "p"}, {"timeoutSeconds", 600}});

  Child program = harness.launch({}, {{"SHELL", (harness.home() / "login-shell").string()},
                                      {"TMPDIR", tmp.string()}});
  auto window = harness.main_window(program);
  ASSERT_TRUE(window);
  std::vector<pid_t> started(3, 0);
  ASSERT_TRUE(eventually(
      [&] {
        std::ifstream in(pids);
        return static_cast<bool>(in >> started[0] >> started[1] >> started[2]);
      },
      kPatience))
      << "the job's tool never started; stderr: " << program.stderr_text();
  ASSERT_FALSE(fs::is_empty(tmp)) << "the workspace exists while the job runs";
  const fs::path geometry = harness.config_dir() / ".window-state.json";
  fs::remove(geometry);

  if (ending.signal == 0) {
    harness.close(*window);
  } else {
    ::kill(program.pid(), ending.signal);
  }
  EXPECT_EQ(program.wait_exit(kPatience), ending.status);
  for (pid_t pid : started) {
    EXPECT_TRUE(ombrix::testing::ends_within(pid)) << "process " << pid << " outlived the program";
  }
  EXPECT_TRUE(eventually([&] { return fs::is_empty(tmp); })) << "the workspace outlived the program";
  if (ending.signal != SIGKILL) {
    EXPECT_TRUE(fs::exists(geometry)) << "the window's geometry was not saved";
  }
}

INSTANTIATE_TEST_SUITE_P(Endings, WorkerExit,
                         ::testing::Values(Ending{"WindowClosed", 0, 0}, Ending{"Terminated", SIGTERM, 0},
                                           Ending{"Interrupted", SIGINT, 0}, Ending{"HungUp", SIGHUP, 0},
                                           Ending{"Killed", SIGKILL, 128 + SIGKILL}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace e2e
