/*
 * Checks how the program search path is put together from the login shell's PATH, the process's
 * own PATH, per-user directories and fixed system directories. Fake shells written to a scratch
 * directory stand in for the login shell, and ScopedEnv points SHELL, PATH and HOME at test values
 * and puts the old ones back. The asking of the shell and the joining of the sources are tested
 * apart, then once together through build_search_path. The environment is shared by the whole
 * process, so these tests must not run in parallel threads.
 */
#include "worker/search_path.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/signals.h"
#include "support/scratch_dir.h"

namespace ombrix::worker {
namespace {

using namespace std::chrono_literals;

// Sets an environment variable (or removes it) for the life of the object.
class ScopedEnv {
 public:
  // The old value is copied before anything is changed, because the pointer getenv returns may
  // stop being valid after setenv.
  ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) {
      setenv(name, value->c_str(), 1);
    } else {
      unsetenv(name);
    }
  }
  // Runs also when a failed assertion leaves the test early. Two objects for the same name must be
  // destroyed in reverse order of creation, as scopes do, or the wrong value is left behind.
  ~ScopedEnv() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  // The pointer is kept and the text is not copied, so the name must outlive the object; string
  // literals do.
  const char* name_;
  // Empty when the variable was unset, which is restored differently from one set to an empty
  // string.
  std::optional<std::string> old_;
};

class LoginShellPath : public ::testing::Test {
 protected:
  // The signal's disposition belongs to the process, so once per suite is enough. With it ignored,
  // writing to a pipe whose reader has gone gives an error instead of ending the test program.
  static void SetUpTestSuite() { platform::ignore_sigpipe(); }
  testing::ScratchDir dir;
};

TEST_F(LoginShellPath, TakesTheTextBetweenTheFirstTwoMarkers) {
  struct Case {
    const char* name;
    std::string shell_body;
    std::optional<std::string> expected;
  };
  // The fake shells insist on the two arguments and run the script they are given.
  const std::string runs_script = "[ \"$1\" = -ilc ] && [ $# -eq 2 ] || exit 9\nPATH=/login/bin:/usr/bin/:\n";
  // The scripts set PATH themselves, so the results do not depend on the machine. An empty PATH
  // between two markers is a valid answer and gives "", while fewer than two markers give nullopt.
  // With three markers the text after the second is ignored, hence "/a".
  const Case cases[] = {
      {"greetings around the markers", runs_script + "echo Welcome\neval \"$2\"\necho bye", "/login/bin:/usr/bin/:"},
      {"markers on standard error", runs_script + "echo warning >&2\neval \"$2\" >&2", "/login/bin:/usr/bin/:"},
      {"failing exit status is not looked at", runs_script + "eval \"$2\"\nexit 4", "/login/bin:/usr/bin/:"},
      {"empty PATH between the markers", runs_script + "PATH=\neval \"$2\"", ""},
      {"first two of three markers", "printf '__OMBRIX_PATH__/a__OMBRIX_PATH__/b__OMBRIX_PATH__'", "/a"},
      {"one marker", "printf '__OMBRIX_PATH__/a:/b'", std::nullopt},
      {"no marker", "echo /a:/b", std::nullopt},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    ScopedEnv shell("SHELL", dir.script("shell", k.shell_body).string());
    EXPECT_EQ(login_shell_path(), k.expected);
  }
}

TEST_F(LoginShellPath, NothingFromAShellThatCannotStartOrHangs) {
  {
    ScopedEnv shell("SHELL", (dir.path() / "absent").string());
    EXPECT_EQ(login_shell_path(), std::nullopt);
  }
  // exec makes the sleep take the shell's place, so there is one process to stop. The five seconds
  // allowed below are far above the 500 ms limit and far below the 30 s sleep.
  ScopedEnv shell("SHELL", dir.script("shell", "exec sleep 30").string());
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(login_shell_path(500ms), std::nullopt);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
}

TEST_F(LoginShellPath, UnsetShellAsksBinSh) {
  ScopedEnv shell("SHELL", std::nullopt);
  // An empty home keeps the developer's own startup files out of the login shell. The value of
  // PATH still depends on the system, so the test asks merely for there to be one.
  ScopedEnv home("HOME", dir.path().string());
  EXPECT_TRUE(login_shell_path().has_value());
}

TEST(AssembleSearchPath, OrdersSourcesAndDropsEmptyAndRepeatedEntries) {
  testing::ScratchDir home;
  std::filesystem::create_directories(home.path() / ".nvm/versions/node/v18.20.0/bin");
  std::filesystem::create_directories(home.path() / ".nvm/versions/node/v22.1.0/bin");
  // This version has no bin directory and stray-file is not even a directory, yet both appear in
  // the expected list: entries are formed from names without checking that they exist.
  std::filesystem::create_directories(home.path() / ".nvm/versions/node/v9.11.2");
  home.write(".nvm/versions/node/stray-file", "");
  const std::string h = home.path().string();
  const std::string user_dirs =
      h + "/.local/bin:" + h + "/.claude/local:" + h + "/.npm-global/bin:" + h + "/.bun/bin:" + h + "/.volta/bin:" + h +
      "/.cargo/bin";
  const std::string nvm = h + "/.nvm/versions/node/";
  // Names are compared as text, greatest first: '9' sorts above '2' and '2' above '1', so v9
  // precedes v22 and v18. stray-file comes last because 's' sorts below 'v'.
  const std::string nvm_dirs =
      nvm + "v9.11.2/bin:" + nvm + "v22.1.0/bin:" + nvm + "v18.20.0/bin:" + nvm + "stray-file/bin";

  struct Case {
    const char* name;
    SearchPathSources sources;
    std::string expected;
  };
  // Repeats are found by comparing normalised spellings, but the first spelling is what stays. In
  // the second case "/usr/bin/" is kept with its slash, and both "/usr//bin" and the system's
  // "/usr/bin" are then dropped.
  const Case cases[] = {
      {"nothing but the system directories", {}, "/usr/local/bin:/usr/bin:/bin"},
      {"login shell before PATH; same directory spelled differently kept once",
       {"/opt/a:/usr/bin/", "/usr//bin:/opt/b:/opt/a/", std::nullopt},
       "/opt/a:/usr/bin/:/opt/b:/usr/local/bin:/bin"},
      {"empty segments dropped", {"::/opt/a::", "/opt/b:", std::nullopt}, "/opt/a:/opt/b:/usr/local/bin:/usr/bin:/bin"},
      {"a single dot after the first component is no component", {"/opt/./a:/opt/a", std::nullopt, std::nullopt},
       "/opt/./a:/usr/local/bin:/usr/bin:/bin"},
      {"relative entries dropped from every source", {".:bin:./bin:/bin", "node_modules/.bin:/opt/a", std::nullopt},
       "/bin:/opt/a:/usr/local/bin:/usr/bin"},
      {"a relative home adds no per-user directory", {std::nullopt, std::nullopt, "rel/home"},
       "/usr/local/bin:/usr/bin:/bin"},
      {"per-user directories, then nvm versions greatest name first",
       {std::nullopt, "/opt/p", h},
       "/opt/p:" + user_dirs + ":" + nvm_dirs + ":/usr/local/bin:/usr/bin:/bin"},
      {"home without an nvm directory", {std::nullopt, std::nullopt, h + "/elsewhere"},
       h + "/elsewhere/.local/bin:" + h + "/elsewhere/.claude/local:" + h + "/elsewhere/.npm-global/bin:" + h +
           "/elsewhere/.bun/bin:" + h + "/elsewhere/.volta/bin:" + h + "/elsewhere/.cargo/bin:/usr/local/bin:/usr/bin:/bin"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    EXPECT_EQ(assemble_search_path(k.sources), k.expected);
  }
}

// A colon separates entries and cannot be escaped, so such a directory would be read as two. The
// whole result is empty, even though /opt/a and /opt/b are fine, and it makes no difference
// whether the colon is in the home or in a version's name.
TEST(AssembleSearchPath, EmptyWhenAnEntryHoldsAColon) {
  testing::ScratchDir dir;
  std::filesystem::create_directories(dir.path() / "home/.nvm/versions/node/v1:2/bin");
  std::filesystem::create_directories(dir.path() / "ho:me");
  struct Case {
    const char* name;
    std::string home;
  };
  for (const Case& k : {Case{"home", (dir.path() / "ho:me").string()},
                        Case{"version directory", (dir.path() / "home").string()}}) {
    SCOPED_TRACE(k.name);
    EXPECT_EQ(assemble_search_path({"/opt/a", "/opt/b", k.home}), "");
  }
}

// The shell gives /login and /bin, PATH adds /own while its /login/ is a repeat, and the fixed
// list adds the two directories not yet present. HOME is unset, so no per-user directory joins in.
TEST(BuildSearchPath, CombinesLoginShellEnvironmentAndFixedDirectories) {
  platform::ignore_sigpipe();
  testing::ScratchDir dir;
  ScopedEnv shell("SHELL", dir.script("shell", "printf 'motd\\n__OMBRIX_PATH__/login:/bin__OMBRIX_PATH__'").string());
  ScopedEnv path("PATH", "/own:/login/");
  ScopedEnv home("HOME", std::nullopt);
  EXPECT_EQ(build_search_path(), "/login:/bin:/own:/usr/local/bin:/usr/bin");
}

}  // namespace
}  // namespace ombrix::worker
