// A job never outlives the program: closing the window while a tool runs a job
// ends the tool's whole process group and removes the job's workspace.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <string>

#include "harness.h"
#include "work_area.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

void write_script(const fs::path& path, const std::string& body) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
  ::chmod(path.c_str(), 0755);
}

// Alive and not a zombie waiting for its parent.
bool alive(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t close = stat.rfind(')');
  return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z';
}

TEST(WorkerExit, ClosingTheWindowMidJobEndsTheToolAndRemovesItsWorkspace) {
  GuiHarness harness;
  const fs::path bin = harness.home() / "tools";
  const fs::path tmp = harness.home() / "tmp";
  const fs::path pids = harness.home() / "tool-pids";
  fs::create_directories(tmp);
  // Answers the probes; a job starts a grandchild and waits forever.
  write_script(bin / "claude",
               "case \"$*\" in\n"
               "  --version) echo '2.1.31' ;;\n"
               "  --help) echo '--output-format --mcp-config --strict-mcp-config --tools --allowedTools' ;;\n"
               "  'auth status') echo '{\"loggedIn\":true,\"authMethod\":\"claude.ai\"}' ;;\n"
               "  *) sleep 300 & echo $$ $! > '" + pids.string() + "'; wait ;;\n"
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
  ASSERT_TRUE(eventually([&] { return fs::exists(pids) && fs::file_size(pids) > 0; }, 30s))
      << "the job's tool never started; stderr: " << program.stderr_text();
  pid_t tool = 0, grandchild = 0;
  std::ifstream(pids) >> tool >> grandchild;
  ASSERT_GT(tool, 0);
  ASSERT_GT(grandchild, 0);
  ASSERT_FALSE(fs::is_empty(tmp)) << "the workspace exists while the job runs";

  harness.close(*window);
  EXPECT_EQ(program.wait_exit(20s), 0);
  EXPECT_TRUE(eventually([&] { return !alive(tool) && !alive(grandchild); }, 5s))
      << "the tool's process group outlived the program";
  EXPECT_TRUE(fs::is_empty(tmp)) << "the workspace outlived the program";
}

}  // namespace
}  // namespace e2e
