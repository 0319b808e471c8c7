// Downloads of the main window: where files land, under which names, and what
// the program asks the file manager to show, watched on the private bus.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <glib.h>
#include <signal.h>
#include <spawn.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>

#include "app_area.h"
#include "harness.h"

extern char** environ;

namespace e2e {
namespace {

namespace fs = std::filesystem;

const std::string kReportPdf = "%PDF-1.4\n% ombrix test report\n%%EOF\n";

std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::set<std::string> names_in(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

std::string listing(const fs::path& folder) {
  std::string out;
  for (const auto& name : names_in(folder)) out += "[" + name + "] " + std::to_string(fs::file_size(folder / name)) + " bytes\n";
  return out;
}

std::string file_uri(const fs::path& path) {
  gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
  std::string text = uri != nullptr ? uri : "";
  g_free(uri);
  return text;
}

// Writes every call to the file manager's and the portal's interfaces on the
// bus to a file, whether or not anything answers them.
class BusMonitor {
 public:
  BusMonitor(const std::string& address, fs::path log) : log_(std::move(log)) {
    const int out = ::open(log_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out, 1);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attr, 0);
    std::vector<std::string> args = {"dbus-monitor", "--address", address,
                                     "type='method_call',interface='org.freedesktop.FileManager1'",
                                     "type='method_call',interface='org.freedesktop.portal.OpenURI'"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawnp(&pid, "dbus-monitor", &actions, &attr, argv.data(), environ) == 0) child_ = Child(pid, {});
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    ::close(out);
  }

  // Once it is a monitor, the bus tells it that it lost its own name.
  bool ready() const {
    return eventually([&] { return text().find("NameLost") != std::string::npos; });
  }
  [[nodiscard]] std::string text() const { return read_text(log_); }

 private:
  fs::path log_;
  Child child_;
};

TEST(Downloads, TwoDownloadsAtOnceKeepBothFilesAndEachIsShown) {
  GuiHarness harness;
  harness.service().app().redirect_app("/test/desktop/downloads");
  Child program = harness.launch();
  BusMonitor bus(harness.bus_address(), harness.home() / "bus.log");
  ASSERT_TRUE(bus.ready());
  auto window = harness.main_window(program);
  ASSERT_TRUE(window);
  ASSERT_TRUE(harness.wait_reports("load", 1)) << program.stderr_text();

  const fs::path folder = harness.download_dir();
  harness.press(*window, "t");  // two download links, answered together
  ASSERT_TRUE(eventually([&] {
    return names_in(folder) == std::set<std::string>{"report.pdf", "report (1).pdf"} &&
           read_text(folder / "report (1).pdf") == kReportPdf && read_text(folder / "report.pdf") == kReportPdf;
  })) << listing(folder) << program.stderr_text();

  // One at a time: a navigation of the page cancels one still under way.
  harness.press(*window, "n");  // the page navigates to the attachment
  ASSERT_TRUE(eventually([&] { return read_text(folder / "report (2).pdf") == kReportPdf; }))
      << listing(folder) << program.stderr_text();
  harness.press(*window, "u");  // and to a file that the view cannot show
  ASSERT_TRUE(eventually([&] { return read_text(folder / "archive.bin") == kReportPdf; }))
      << listing(folder) << program.stderr_text();
  EXPECT_EQ(names_in(folder),
            (std::set<std::string>{"report.pdf", "report (1).pdf", "report (2).pdf", "archive.bin"}));
  EXPECT_EQ(harness.reports("load").size(), 1u) << "downloads leave the page where it is";

  for (const char* name : {"report.pdf", "report (1).pdf", "report (2).pdf", "archive.bin"}) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(eventually([&] { return bus.text().find("string \"" + file_uri(folder / name) + "\"") != std::string::npos; }))
        << bus.text();
  }
  EXPECT_NE(bus.text().find("member=ShowItems"), std::string::npos);
  EXPECT_EQ(program.stderr_text().find("ombrix:"), std::string::npos) << program.stderr_text();
}

TEST(Downloads, WithoutADownloadFolderNothingIsSavedAndNothingIsSaid) {
  GuiHarness harness;
  std::ofstream(harness.home() / ".config/user-dirs.dirs", std::ios::trunc) << "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n";
  harness.service().app().redirect_app("/test/desktop/downloads");
  Child program = harness.launch({}, {{"G_MESSAGES_DEBUG", "ombrix"}});
  auto window = harness.main_window(program);
  ASSERT_TRUE(window);
  ASSERT_TRUE(harness.wait_reports("load", 1)) << program.stderr_text();

  harness.press(*window, "n");
  ASSERT_TRUE(harness.service().wait_for_requests("/test/desktop/report.pdf", 1, kPatience));
  // The download is cancelled before it is given a destination, so once the
  // program says so, nothing can be written any more.
  ASSERT_TRUE(eventually([&] {
    return program.stderr_text().find("download: cancelled, no download folder") != std::string::npos;
  })) << program.stderr_text();
  for (const auto& entry : fs::recursive_directory_iterator(harness.home())) {
    EXPECT_NE(entry.path().filename(), "report.pdf") << entry.path();
  }
  EXPECT_EQ(program.stderr_text().find("ombrix:"), std::string::npos) << program.stderr_text();
}

}  // namespace
}  // namespace e2e
