// The window's recovery when its web process dies: it reloads the page, until
// the process has died three times within a minute.

#include <gtest/gtest.h>

#include <signal.h>

#include <fstream>
#include <sstream>

#include "harness.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

const std::string kGaveUp = "ombrix: the page keeps crashing; reload it from the View menu\n";
const std::string kReloading = "page: its web process ended, reloading";

// SIGKILLs every live web process that the program started; returns how many.
int kill_web_processes(pid_t program) {
  int killed = 0;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream in(entry.path() / "stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // pid (comm) state ppid ...; the command name may hold spaces, so read after the last ')'.
    const auto open = stat.find('(');
    const auto close = stat.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    const std::string comm = stat.substr(open + 1, close - open - 1);
    std::istringstream rest(stat.substr(close + 1));
    char state = 0;
    pid_t parent = 0;
    rest >> state >> parent;
    if (parent != program || state == 'Z' || comm.rfind("WebKitWebProces", 0) != 0) continue;
    if (::kill(std::stoi(name), SIGKILL) == 0) ++killed;
  }
  return killed;
}

// How many times the trace says the page was reloaded after a crash.
size_t reloads(const std::string& trace) {
  size_t count = 0;
  for (size_t at = trace.find(kReloading); at != std::string::npos; at = trace.find(kReloading, at + 1)) ++count;
  return count;
}

TEST(Recovery, ReloadsAfterACrashAndStopsAfterTheThirdWithinAMinute) {
  GuiHarness harness;
  Child program = harness.launch({}, {{"G_MESSAGES_DEBUG", "ombrix"}});
  auto window = harness.main_window(program);
  ASSERT_TRUE(window);
  ASSERT_TRUE(harness.wait_reports("load", 1)) << program.stderr_text();

  for (size_t crash = 1; crash <= 2; ++crash) {
    SCOPED_TRACE(crash);
    ASSERT_GT(kill_web_processes(program.pid()), 0);
    ASSERT_TRUE(harness.wait_reports("load", crash + 1)) << "the page is loaded again\n" << program.stderr_text();
    EXPECT_EQ(harness.reports("load").back()["href"], harness.service().origin() + "/app");
  }

  ASSERT_GT(kill_web_processes(program.pid()), 0);
  ASSERT_TRUE(eventually([&] { return program.stderr_text().find(kGaveUp) != std::string::npos; }))
      << program.stderr_text();
  // The answer to each end is decided when it is reported, so the third one
  // was answered by the line instead of a reload.
  EXPECT_EQ(reloads(program.stderr_text()), 2u) << "no reload after the third crash\n" << program.stderr_text();
  EXPECT_EQ(harness.reports("load").size(), 3u);
  const std::string said = program.stderr_text();
  EXPECT_EQ(said.find("ombrix:"), said.find(kGaveUp)) << said;
  EXPECT_EQ(said.find("ombrix:", said.find(kGaveUp) + 1), std::string::npos) << "one line\n" << said;

  harness.choose(program, {"View", "Reload"});
  EXPECT_TRUE(harness.wait_reports("load", 4)) << "the View menu's Reload still brings the page back";
}

}  // namespace
}  // namespace e2e
