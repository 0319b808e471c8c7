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

// An explicit configuration folder wins over the home folder, where .config is added. With neither
// known there is no path at all, instead of one relative to the current folder.
TEST(Autostart, TheEntryGoesIntoTheConfigurationFoldersAutostart) {
  EXPECT_EQ(autostart_entry_path({"/home/ann/.cfg", std::nullopt, "/home/ann"}),
            fs::path("/home/ann/.cfg/autostart/app.ombrix.desktop.desktop"));
  EXPECT_EQ(autostart_entry_path({std::nullopt, std::nullopt, "/home/ann"}),
            fs::path("/home/ann/.config/autostart/app.ombrix.desktop.desktop"));
  EXPECT_EQ(autostart_entry_path({std::nullopt, std::nullopt, std::nullopt}), std::nullopt);
}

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

// std::get throws when parsing gave an error instead of a URL, so a mistyped address stops the
// test at once.
url::Url origin_of(const char* text) { return std::get<url::Url>(url::Url::parse(text)); }
url::Url default_origin() { return origin_of("https://ombrix.app/"); }

TEST(Autostart, WrittenEntriesPassDesktopFileValidateAndGoAgain) {
  testing::ScratchDir dir;
  // The second path combines a space, quotes, a dollar sign and a percent sign. Neither launcher
  // has to exist, since this test looks at the form of the entry and not at whether it would
  // start.
  for (const char* launcher : {"/usr/bin/ombrix-desktop", "/home/ann/my \"apps\"/$bin/100%/ombrix-desktop"}) {
    SCOPED_TRACE(launcher);
    const fs::path entry = dir.path() / "autostart" / "app.ombrix.desktop.desktop";
    // An empty result is success; otherwise it holds the text of the error. The autostart folder
    // is missing in the first round, so the writer has to create it.
    ASSERT_EQ(write_autostart_entry(entry, launcher, default_origin()), std::nullopt);
    std::ifstream in(entry);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_NE(text.find(" --background\n"), std::string::npos) << text;
    // The validator has to be installed: without it the shell reports a failure too, and the
    // expectation below does not hold.
    const std::string validate = "desktop-file-validate '" + entry.string() + "' >/dev/null 2>&1";
    EXPECT_EQ(std::system(validate.c_str()), 0) << text;
    ASSERT_EQ(remove_autostart_entry(entry), std::nullopt);
    EXPECT_FALSE(fs::exists(entry));
    EXPECT_EQ(remove_autostart_entry(entry), std::nullopt) << "a missing entry is no error";
  }
}

// The entry names the service the pairing was made with, starts whatever the
// launcher's path holds, and the menu's check shows whether it really would.
TEST(Autostart, TheEntryStartsTheLauncherForItsServiceWhateverItsPath) {
  testing::ScratchDir dir;
  // Both launchers are really created, with the executable bit set, because the check at the end
  // of each round is about a program that can be started.
  const fs::path plain = dir.write("bin/ombrix-desktop", "#!/bin/sh\n", 0755);
  const fs::path percent = dir.write("apps%20beta/ombrix-desktop", "#!/bin/sh\n", 0755);
  const std::string p = plain.string(), q = percent.string();
  struct Case {
    const char* name;
    fs::path launcher;
    url::Url origin;
    std::string exec;
  };
  // The plain launcher is named directly for the default service. Another service needs OMBRIX_URL
  // set, which /usr/bin/env does, and a path with a % goes through env as well, since a %% in the
  // program's own name does not start. As an argument of env, apps%20beta is written apps%%20beta.
  const Case cases[] = {
      {"the default service", plain, default_origin(), p + " --background"},
      {"another service", plain, origin_of("http://127.0.0.1:9/"),
       "/usr/bin/env OMBRIX_URL=http://127.0.0.1:9 " + p + " --background"},
      {"a % in the path", percent, default_origin(), "/usr/bin/env " + q.substr(0, q.find('%')) + "%%20beta/ombrix-desktop --background"},
      {"both", percent, origin_of("https://elsewhere.example/"),
       "/usr/bin/env OMBRIX_URL=https://elsewhere.example " + q.substr(0, q.find('%')) + "%%20beta/ombrix-desktop --background"},
  };
  const fs::path entry = dir.path() / "autostart" / "app.ombrix.desktop.desktop";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(write_autostart_entry(entry, c.launcher, c.origin), std::nullopt);
    std::ifstream in(entry);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // The newline in front matters: without it the search for Exec= could also match inside the
    // TryExec= line. TryExec holds the path as it is, with a single %, because field codes belong
    // to Exec only.
    EXPECT_NE(text.find("\nExec=" + c.exec + "\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nTryExec=" + c.launcher.string() + "\n"), std::string::npos) << text;
    const std::string validate = "desktop-file-validate '" + entry.string() + "' >/dev/null 2>&1";
    EXPECT_EQ(std::system(validate.c_str()), 0) << text;
    EXPECT_TRUE(autostart_entry_would_start(entry)) << text;
  }

  // What would not start shows as off.
  ASSERT_EQ(write_autostart_entry(entry, plain, default_origin()), std::nullopt);
  // The entry itself is unchanged, so only a look at the launcher on disk can tell that it no
  // longer starts.
  fs::remove(plain);
  EXPECT_FALSE(autostart_entry_would_start(entry)) << "the program is gone";
  // Each text has a single reason not to start. The first names a launcher that does exist, so its
  // %% outside env is what counts; the next two run /bin/sh and are switched off by one key each.
  const struct {
    const char* name;
    std::string text;
  } dead[] = {
      {"a path with %% and no env", "[Desktop Entry]\nType=Application\nName=o\nExec=" + q.substr(0, q.find('%')) +
                                        "%%20beta/ombrix-desktop --background\n"},
      {"hidden", "[Desktop Entry]\nType=Application\nName=o\nHidden=true\nExec=/bin/sh\n"},
      {"disabled", "[Desktop Entry]\nType=Application\nName=o\nX-GNOME-Autostart-enabled=false\nExec=/bin/sh\n"},
      {"no Exec", "[Desktop Entry]\nType=Application\nName=o\n"},
  };
  for (const auto& d : dead) {
    SCOPED_TRACE(d.name);
    std::ofstream(entry, std::ios::trunc) << d.text;
    EXPECT_FALSE(autostart_entry_would_start(entry));
  }
  // The counterpart of the texts above: the same entry without the disabling key starts, so it was
  // the key that made the difference.
  std::ofstream(entry, std::ios::trunc) << "[Desktop Entry]\nType=Application\nName=o\nExec=/bin/sh\n";
  EXPECT_TRUE(autostart_entry_would_start(entry));
  // env takes every leading argument with a = in it as a variable to set, so this launcher's path
  // would never be run as a program. The other service makes env necessary, and the writer reports
  // the problem.
  EXPECT_EQ(write_autostart_entry(entry, "/opt/a=b/ombrix-desktop", origin_of("http://127.0.0.1:9/")),
            "could not start at login: the program's path has a '=' in it (/opt/a=b/ombrix-desktop)");
}

}  // namespace
}  // namespace ombrix::host
