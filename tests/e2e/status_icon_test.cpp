// The status icon: a tray's watcher that appears after the program sees its
// item, the title says what the agent host does, and the menu's entries,
// chosen as a tray chooses them, act on the host; Quit ends the program in
// order.

#include <gtest/gtest.h>

#include <fstream>

#include "agent_tools.h"
#include "harness.h"
#include "status_watcher.h"
#include "support/process_census.h"
#include "work_area.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

// Reads the menu afresh on each call, so it can be polled. The label must match with its
// underscores, unlike in choose(). No such entry gives nullopt, which equals neither 0 nor 1, so a
// missing entry fails the comparison.
std::optional<int> toggle_of(const StatusWatcher& watcher, const std::string& item, const std::string& label) {
  for (const auto& entry : watcher.menu(item)) {
    if (entry.label == label) return entry.toggle_state;
  }
  return std::nullopt;
}

TEST(StatusIcon, ATrayListsTheItemWhoseMenuActsOnTheHostAndQuitEndsTheProgramInOrder) {
  GuiHarness harness;
  const fs::path tmp = harness.home() / "tmp";
  const fs::path pids = harness.home() / "tool-pids";
  fs::create_directories(tmp);
  // The tool writes its own pid and that of its background sleep, then waits. This keeps the job
  // running for up to 300 s, long enough for the title, the menu and Quit to be tried during it.
  auto env = install_claude(harness, "sleep 300 & echo $$ $! > '" + pids.string() + "'; wait");
  // A temporary directory of its own lets the check at the end ask simply whether it is empty.
  env["TMPDIR"] = tmp.string();
  pair_computer(harness);
  harness.service().work().push_job(claude_job("t1"));

  Child program = harness.launch({}, env);
  ASSERT_TRUE(harness.main_window(program));
  StatusWatcher watcher(harness.bus_address());  // the tray comes after the program
  ASSERT_TRUE(watcher.wait_for_item(kPatience)) << program.stderr_text();
  const std::string item = watcher.items().at(0);
  EXPECT_TRUE(eventually([&] { return watcher.title(item) == "ombrix: running a job for claude"; }))
      << watcher.title(item);
  std::vector<std::string> labels;
  for (const auto& entry : watcher.menu(item)) labels.push_back(entry.label);
  EXPECT_EQ(labels, (std::vector<std::string>{"_Show Window", "", "_Pause Taking Jobs",
                                              "_Keep Taking Jobs When Closed", "Start at _Login", "", "_Quit"}));
  EXPECT_EQ(toggle_of(watcher, item, "_Pause Taking Jobs"), 0);

  // A true result means the program replied to the click, not that the click has taken effect, so
  // the effect is polled for.
  ASSERT_TRUE(watcher.choose(item, "Pause Taking Jobs"));
  EXPECT_TRUE(eventually([&] { return toggle_of(watcher, item, "_Pause Taking Jobs") == 1; }));
  ASSERT_TRUE(watcher.choose(item, "Keep Taking Jobs When Closed"));
  EXPECT_TRUE(eventually([&] {
    return read_file(harness.config_dir() / "settings.ini").find("keep-taking-jobs=true") != std::string::npos;
  }));

  pid_t tool = 0, grandchild = 0;
  // The shell creates the file before it writes to it. Each try opens it anew and succeeds once
  // both numbers can be read.
  ASSERT_TRUE(eventually([&] {
    std::ifstream in(pids);
    return static_cast<bool>(in >> tool >> grandchild);
  }));
  ASSERT_TRUE(watcher.choose(item, "Quit"));
  EXPECT_EQ(program.wait_exit(kPatience), 0) << program.stderr_text();
  // The sleep is a process of its own and could outlive the shell that started it, so both pids
  // are checked.
  EXPECT_TRUE(ombrix::testing::ends_within(tool));
  EXPECT_TRUE(ombrix::testing::ends_within(grandchild));
  EXPECT_TRUE(eventually([&] { return fs::is_empty(tmp); })) << "no workspace is left";
  EXPECT_EQ(program.stderr_text(), "");
}

}  // namespace
}  // namespace e2e
