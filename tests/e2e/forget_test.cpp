// --forget-this-computer while the window runs: the window ends first, then
// the service forgets the pairing and nothing the program set up is left.

#include <gtest/gtest.h>

#include <fstream>

#include "agent_tools.h"
#include "harness.h"
#include "work_area.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

TEST(Forget, EndsTheRunningWindowUnpairsAndRemovesTheAutostartEntryAndTheHandler) {
  GuiHarness harness;
  pair_computer(harness);
  // The harness creates only .config, so the autostart folder has to be made first. The temporary
  // stream closes at the end of its statement, which puts the whole entry on disk before the
  // program starts.
  const fs::path autostart = harness.home() / ".config/autostart/app.ombrix.desktop.desktop";
  fs::create_directories(autostart.parent_path());
  std::ofstream(autostart) << "[Desktop Entry]\nType=Application\nName=ombrix\nExec=ombrix-desktop --background\n";
  const fs::path handler = harness.home() / ".local/share/applications/ombrix-desktop-handler.desktop";

  Child program = harness.launch();
  ASSERT_TRUE(harness.main_window(program)) << program.stderr_text();
  // Without this wait the forget run could come before the handler is written, and its absence
  // afterwards would prove nothing.
  ASSERT_TRUE(eventually([&] { return fs::exists(handler); })) << "the handler is registered once the web app shows\n"
                                                               << program.stderr_text();

  const fs::path out = harness.home() / "forget.txt";
  Child forget = harness.start({OMBRIX_PROGRAM, "--forget-this-computer"}, {}, out);
  // wait_exit gives no value on a timeout and 128 plus the signal number for a killed process, 137
  // for SIGKILL, so only a normal exit with code 0 passes.
  EXPECT_EQ(forget.wait_exit(kPatience), 0) << forget.stderr_text();
  EXPECT_EQ(program.wait_exit(kPatience), 0) << "the window ends first\n" << program.stderr_text();

  const auto unpairs = harness.service().work().unpairs();
  // Stops the test here when the list is empty, since unpairs[0] is read next.
  ASSERT_EQ(unpairs.size(), 1u);
  EXPECT_EQ(unpairs[0].token, "omdev_" + std::string(24, 'k'));
  const std::string said = read_file(out);
  // Each path must be both absent and named in the output, because a file that never existed would
  // pass the first check alone.
  for (const fs::path& gone : {harness.data_dir() / "agents.json", autostart, handler}) {
    EXPECT_FALSE(fs::exists(gone)) << gone;
    EXPECT_NE(said.find(gone.string()), std::string::npos) << said;
  }
  EXPECT_NE(said.find("Ended the running ombrix."), std::string::npos) << said;
}

}  // namespace
}  // namespace e2e
