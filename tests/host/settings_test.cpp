// settings.ini: the defaults, what a person may have written there, and a
// damaged file.

#include "host/settings.h"

#include <gtest/gtest.h>

#include <fstream>

#include "support/scratch_dir.h"

namespace ombrix::host {
namespace {

namespace fs = std::filesystem;

// A file that cannot be opened reads as an empty string, so a check for text in it fails rather
// than throws.
std::string read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(HostSettings, ReadsTheFileOrTheDefaultsWithOneLine) {
  testing::ScratchDir dir;
  const fs::path file = dir.path() / "settings.ini";
  struct Case {
    const char* name;
    std::optional<std::string> text;  // nullopt: no file
    // The braces in the cases below fill the flags in the order keep_taking_jobs, paused,
    // told_keeps_taking_jobs, portal_autostart.
    HostSettings expected;
    const char* problem;  // part of the line, or null for none
  };
  // A value that is no boolean costs only its own key: with keep-taking-jobs=yes the flag stays at
  // its default false, while paused=true beside it still counts. The oversized text hides its
  // padding in a comment line, so its size is the only thing wrong with it: 15 bytes more than
  // kMaxSettingsBytes.
  const Case cases[] = {
      {"NoFileIsTheDefaultsSilently", std::nullopt, {}, nullptr},
      {"BothSet", "[agent-host]\nkeep-taking-jobs=true\npaused=true\n", {true, true, false, false}, nullptr},
      {"CommentsAndOtherGroupsAreFine", "# mine\n[other]\nx=1\n[agent-host]\npaused=true\n",
       {false, true, false, false}, nullptr},
      {"AnEmptyFileIsTheDefaults", "", {}, nullptr},
      {"NotAKeyFile", "this is not a key file\n", {}, "settings.ini: "},
      {"AValueThatIsNoBoolean", "[agent-host]\nkeep-taking-jobs=yes\npaused=true\n", {false, true, false, false},
       "keep-taking-jobs is neither true nor false; using the default settings"},
      {"TooLarge", "[agent-host]\n#" + std::string(kMaxSettingsBytes, 'x') + "\n", {}, "larger than 64 KiB"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one path, so the file of the case before has to go, or a case without text
    // would read it.
    fs::remove(file);
    // The stream is a temporary that closes at the end of this statement, which puts the text into
    // the file before it is read.
    if (c.text) std::ofstream(file, std::ios::binary) << *c.text;
    const SettingsRead read = read_host_settings(file);
    EXPECT_EQ(read.settings, c.expected);
    if (c.problem == nullptr) {
      // The message is evaluated only when the expectation fails, and then there is a problem to
      // take it from.
      EXPECT_FALSE(read.problem) << read.problem->message;
    } else {
      ASSERT_TRUE(read.problem);
      // rfind with position 0 can match only at the start, so a result of 0 means that the message
      // begins with this text.
      EXPECT_EQ(read.problem->message.rfind("could not read " + file.string(), 0), 0u) << read.problem->message;
      EXPECT_NE(read.problem->message.find(c.problem), std::string::npos) << read.problem->message;
    }
  }
}

TEST(HostSettings, AnUnreadableFileIsTheDefaultsWithOneLine) {
  testing::ScratchDir dir;
  const fs::path file = dir.path() / "settings.ini";
  fs::create_directories(file);  // a folder where the file should be
  const SettingsRead read = read_host_settings(file);
  EXPECT_EQ(read.settings, HostSettings{});
  EXPECT_TRUE(read.problem);
}

TEST(HostSettings, WritingKeepsWhatElseTheFileHoldsAndReadsBack) {
  testing::ScratchDir dir;
  const fs::path file = dir.path() / "config" / "settings.ini";
  const HostSettings settings{.keep_taking_jobs = true, .paused = false, .told_keeps_taking_jobs = true,
                              .portal_autostart = false};
  // Writing returns a problem or nothing, so a false result is success.
  ASSERT_FALSE(write_host_settings(file, settings)) << "the folder is made";
  EXPECT_EQ(read_host_settings(file).settings, settings);

  // The leading newline and the appended group stand for what a person adds by hand after the host
  // has written the file.
  std::ofstream(file, std::ios::app) << "\n# a note\n[other]\nkept=1\n";
  ASSERT_FALSE(write_host_settings(file, HostSettings{.paused = true}));
  const std::string text = read_all(file);
  EXPECT_NE(text.find("# a note"), std::string::npos) << text;
  EXPECT_NE(text.find("kept=1"), std::string::npos) << text;
  EXPECT_NE(text.find("paused=true"), std::string::npos) << text;
  // The first write had set keep_taking_jobs and told_keeps_taking_jobs to true. Equality with a
  // value that only has paused set shows that the second write also turned those two back to
  // false.
  EXPECT_EQ(read_host_settings(file).settings, HostSettings{.paused = true});
}

TEST(HostSettings, ASymbolicLinkIsReplacedNotWrittenThrough) {
  testing::ScratchDir dir;
  const fs::path elsewhere = dir.path() / "elsewhere";
  std::ofstream(elsewhere) << "untouched";
  const fs::path file = dir.path() / "settings.ini";
  fs::create_symlink(elsewhere, file);
  ASSERT_FALSE(write_host_settings(file, HostSettings{.paused = true}));
  EXPECT_EQ(read_all(elsewhere), "untouched");
  EXPECT_FALSE(fs::is_symlink(file));
  EXPECT_TRUE(read_host_settings(file).settings.paused);
}

TEST(HostSettings, AFolderThatCannotBeMadeIsOneLine) {
  testing::ScratchDir dir;
  // A plain file in the place of the folder makes creating the folder fail for every user, where a
  // folder without write permission would not stop root.
  std::ofstream(dir.path() / "blocked") << "";
  const auto problem = write_host_settings(dir.path() / "blocked" / "settings.ini", HostSettings{});
  ASSERT_TRUE(problem);
  EXPECT_EQ(problem->message.rfind("could not keep the settings in ", 0), 0u) << problem->message;
}

}  // namespace
}  // namespace ombrix::host
