// The autostart entry: where it goes, how the launcher's path is quoted, and
// that the desktop's own validator takes what is written.

#include "host/autostart.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "support/scratch_dir.h"

namespace ombrix::host {
namespace {

namespace fs = std::filesystem;

TEST(Autostart, TheEntryGoesIntoTheConfigurationFoldersAutostart) {
  // The fields are the configuration folder, the data folder and the home folder. A given
  // configuration folder wins, without one .config under home is used, and with neither there is
  // no path to return.
  EXPECT_EQ(autostart_entry_path({"/home/ann/.cfg", std::nullopt, "/home/ann"}),
            fs::path("/home/ann/.cfg/autostart/app.ombrix.desktop.desktop"));
  EXPECT_EQ(autostart_entry_path({std::nullopt, std::nullopt, "/home/ann"}),
            fs::path("/home/ann/.config/autostart/app.ombrix.desktop.desktop"));
  EXPECT_EQ(autostart_entry_path({std::nullopt, std::nullopt, std::nullopt}), std::nullopt);
}

// Two layers of escaping meet here. An argument with a reserved character goes into double quotes
// with a backslash before each of $ " ` and \, and the key file then doubles every backslash:
// /opt/$HOME/o first becomes "/opt/\$HOME/o" and is stored as "/opt/\\$HOME/o". A percent sign is
// doubled because a single one starts a field code, and it needs no quotes by itself.
TEST(Autostart, ExecArgumentsAreQuotedAsTheSpecificationSays) {
  struct Case {
    const char* argument;
    const char* exec;
  };
  const Case cases[] = {
      {"/usr/bin/ombrix-desktop", "/usr/bin/ombrix-desktop"},
      {"/home/ann/my apps/ombrix-desktop", "\"/home/ann/my apps/ombrix-desktop\""},
      {"/opt/$HOME/o", "\"/opt/\\\\$HOME/o\""},               // \$ in the argument, \\ in the key file
      {"/opt/a\"b`c\\d", "\"/opt/a\\\\\"b\\\\`c\\\\\\\\d\""},  // each of " ` \ gets a backslash
      {"/opt/100%/o", "/opt/100%%/o"},
      {"/opt/x;y", "\"/opt/x;y\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.argument);
    EXPECT_EQ(exec_argument(c.argument), c.exec);
  }
}

TEST(Autostart, WrittenEntriesPassDesktopFileValidateAndGoAgain) {
  testing::ScratchDir dir;
  for (const char* launcher : {"/usr/bin/ombrix-desktop", "/home/ann/my \"apps\"/$bin/100%/ombrix-desktop"}) {
    SCOPED_TRACE(launcher);
    // The autostart folder is not there on the first round, so writing the entry has to make it.
    const fs::path entry = dir.path() / "autostart" / "app.ombrix.desktop.desktop";
    ASSERT_EQ(write_autostart_entry(entry, launcher), std::nullopt);
    std::ifstream in(entry);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_NE(text.find(" --background\n"), std::string::npos) << text;
    // The single quotes keep the shell from splitting the path, provided the path holds none
    // itself. The validator has to be installed, since a command that is not found also gives a
    // status other than 0.
    const std::string validate = "desktop-file-validate '" + entry.string() + "' >/dev/null 2>&1";
    EXPECT_EQ(std::system(validate.c_str()), 0) << text;
    ASSERT_EQ(remove_autostart_entry(entry), std::nullopt);
    EXPECT_FALSE(fs::exists(entry));
    EXPECT_EQ(remove_autostart_entry(entry), std::nullopt) << "a missing entry is no error";
  }
}

}  // namespace
}  // namespace ombrix::host
