/*
 * Checks how engine tools are found on a search path and what a scan concludes from probing them.
 * The lookup runs against real files, directories and links, while the scan runs shell scripts
 * that answer the version, help and sign-in probes according to their arguments. A scan returns
 * claude first and codex second whether or not they were found, so the tests pick statuses by
 * position.
 */
#include "engines/scan.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>

#include "engines/claude_adapter.h"
#include "engines/codex_adapter.h"
#include "platform/signals.h"
#include "support/scratch_dir.h"

namespace ombrix::engines {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// In the skip cases the unsuitable candidate comes first and real/claude second, so getting the
// real one back proves that the search went on past the first.
TEST(LocateEngine, TakesTheFirstExecutableRegularFileOnThePath) {
  testing::ScratchDir dir;
  dir.write("no-exec/claude", "#!/bin/sh\n", 0644);
  fs::create_directories(dir.path() / "a-dir/claude");
  const auto real = dir.script("real/claude", "");
  // Mode 0610 sets the execute bit for the group but not for the owner. The lookup is expected to
  // take this file, so it must go by the mode bits and not by whether the current user may run it.
  const auto group_only = dir.write("group-only/claude", "#!/bin/sh\n", 0610);
  fs::create_directories(dir.path() / "link");
  // The expected result for this link is the link's own path, not the script it points to.
  fs::create_symlink(real, dir.path() / "link/claude");
  fs::create_directories(dir.path() / "dir-link");
  fs::create_symlink(dir.path() / "a-dir/claude", dir.path() / "dir-link/claude");
  const std::string d = dir.path().string();

  struct Case {
    const char* name;
    std::string search_path;
    std::optional<fs::path> expected;
  };
  const Case cases[] = {
      {"no execute bit is skipped", d + "/no-exec:" + d + "/real", real},
      {"directory of that name is skipped", d + "/a-dir:" + d + "/real", real},
      {"symbolic link to an executable is taken", d + "/link:" + d + "/real", dir.path() / "link/claude"},
      {"symbolic link to a directory is skipped", d + "/dir-link:" + d + "/real", real},
      {"any execute bit counts", d + "/group-only:" + d + "/real", group_only},
      {"trailing slash on the directory", d + "/real/", dir.path() / "real/claude"},
      {"missing directory", d + "/absent", std::nullopt},
      {"nothing found", d + "/no-exec:" + d + "/a-dir", std::nullopt},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    EXPECT_EQ(locate_engine(kClaudeCode, k.search_path), k.expected);
  }
  EXPECT_EQ(locate_engine(kCodex, d + "/real"), std::nullopt) << "codex is looked up by its own name";
}

// A scripted tool that answers the three probes.
std::string tool_script(std::string_view version, std::string_view help_args, std::string_view help,
                        std::string_view sign_in_args, std::string_view sign_in, int sign_in_exit = 0) {
  // "$*" joins the arguments with spaces, so a two-word probe such as auth status matches one
  // quoted pattern. The texts are pasted between single quotes and so must not contain one
  // themselves.
  std::string s = "case \"$*\" in\n";
  s += "  --version) printf '%s\\n' '" + std::string(version) + "' ;;\n";
  s += "  '" + std::string(help_args) + "') printf '%s\\n' '" + std::string(help) + "' ;;\n";
  // The sign-in answer goes to stderr, unlike the other two, so the expected sign-in kinds come
  // out only if the scan reads that stream as well.
  s += "  '" + std::string(sign_in_args) + "') printf '%s\\n' '" + std::string(sign_in) + "' >&2; exit " +
       std::to_string(sign_in_exit) + " ;;\n";
  // A probe with other arguments than the expected ones fails with no output, so a changed probe
  // command line shows up as a failed test.
  s += "  *) exit 64 ;;\nesac";
  return s;
}

// The last flag is the one the tests expect back in optional_flags; the flags before it are not
// reported there.
constexpr std::string_view kClaudeHelp =
    "--output-format --mcp-config --strict-mcp-config --tools --allowedTools --no-session-persistence";
constexpr std::string_view kCodexHelp = "--json --skip-git-repo-check --sandbox --ignore-user-config --ephemeral";

class ScanEngines : public ::testing::Test {
 protected:
  // The setting holds for the whole process. Without it, writing to a pipe whose reader has
  // already exited would kill the test program instead of failing with EPIPE.
  static void SetUpTestSuite() { platform::ignore_sigpipe(); }
  testing::ScratchDir dir;
};

TEST_F(ScanEngines, ProbesEachFoundToolInCatalogueOrder) {
  const auto claude = dir.script("bin/claude", tool_script("2.1.31 (Claude Code)", "--help", kClaudeHelp,
                                                           "auth status", R"({"loggedIn":true,"authMethod":"claude.ai"})"));
  const auto codex = dir.script("bin/codex", tool_script("codex-cli 0.151.0", "exec --help", kCodexHelp,
                                                         "login status", "API key configured - sk-proj-x"));
  const std::vector<EngineStatus> statuses = scan_engines((dir.path() / "bin").string() + ":/usr/bin:/bin");

  ASSERT_EQ(statuses.size(), 2u);
  EXPECT_EQ(statuses[0].engine, &kClaudeCode);
  EXPECT_EQ(statuses[0].path, claude.string());
  // The version is picked out of the surrounding text: "2.1.31 (Claude Code)" has words after it,
  // "codex-cli 0.151.0" has them before.
  EXPECT_EQ(statuses[0].version, (Version{2, 1, 31}));
  EXPECT_EQ(statuses[0].auth, AuthKind::subscription);
  EXPECT_EQ(statuses[0].optional_flags, std::vector<std::string>{"--no-session-persistence"});
  EXPECT_TRUE(statuses[0].ready());
  EXPECT_EQ(statuses[1].engine, &kCodex);
  EXPECT_EQ(statuses[1].path, codex.string());
  EXPECT_EQ(statuses[1].version, (Version{0, 151, 0}));
  EXPECT_EQ(statuses[1].auth, AuthKind::api_key);
  EXPECT_EQ(statuses[1].optional_flags, std::vector<std::string>{"--ephemeral"});
  EXPECT_TRUE(statuses[1].ready());
}

TEST_F(ScanEngines, EveryProbeGetsTheExtraVariablesAndStillTheSearchPath) {
  const std::filesystem::path seen = dir.path() / "seen";
  // Logs a line before answering, so the file records the probes in the order they ran. Only the
  // first argument is logged, which is why the sign-in probe appears as auth.
  dir.script("bin/claude", "printf '%s|%s|%s\\n' \"$1\" \"$HTTPS_PROXY\" \"$PATH\" >> '" + seen.string() + "'\n" +
                               tool_script("2.1.31", "--help", kClaudeHelp, "auth status", R"({"loggedIn":true})"));
  const std::string search_path = (dir.path() / "bin").string() + ":/usr/bin:/bin";
  (void)scan_engines(search_path, kEngineProbeLimit, {{"HTTPS_PROXY", "http://p.example:3128"}, {"PATH", "/elsewhere"}});
  std::ifstream in(seen);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  // Exactly three probes ran, and in each the search path won over the PATH among the extra
  // variables, while HTTPS_PROXY came through.
  EXPECT_EQ(lines, (std::vector<std::string>{"--version|http://p.example:3128|" + search_path,
                                             "--help|http://p.example:3128|" + search_path,
                                             "auth|http://p.example:3128|" + search_path}));
}

TEST_F(ScanEngines, DegradesEachToolOnItsOwn) {
  struct Case {
    const char* name;
    std::string claude_body;  // empty: no claude on the path
    std::optional<EngineReason> reason;
    AuthKind auth;
  };
  // Output outweighs the exit status: a version printed with exit 1 still counts, and a signed-out
  // answer with exit 1 is read as signed out. A sign-in probe that hangs leaves the tool without a
  // reason against it, but with auth none. The script that kills itself with SIGSEGV gives no
  // version at all and is broken.
  const Case cases[] = {
      {"missing tool", "", EngineReason::not_found, AuthKind::none},
      {"version probe fails but prints a version",
       "[ \"$1\" = --version ] && { echo 2.1.0; exit 1; }\n" + tool_script("", "--help", kClaudeHelp, "auth status",
                                                                           R"({"loggedIn":true})"),
       std::nullopt, AuthKind::subscription},
      {"signed out answer with a failing exit",
       tool_script("2.1.0", "--help", kClaudeHelp, "auth status", R"({"loggedIn":false})", 1),
       EngineReason::signed_out, AuthKind::none},
      {"hung sign-in probe counts as undetermined",
       "[ \"$1\" = auth ] && exec sleep 30\n" + tool_script("2.1.0", "--help", kClaudeHelp, "", ""), std::nullopt,
       AuthKind::none},
      {"tool that crashes on every probe", "kill -SEGV $$", EngineReason::broken, AuthKind::none},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // A directory per case, in place of the fixture's, keeps one case's script from being found by
    // the next.
    testing::ScratchDir bin;
    if (!k.claude_body.empty()) bin.script("claude", k.claude_body);
    // The 1 s limit cuts off the script that sleeps for 30 s. The system directories let the
    // scripts find commands such as sleep.
    const std::vector<EngineStatus> statuses = scan_engines(bin.path().string() + ":/usr/bin:/bin", 1s);
    ASSERT_EQ(statuses.size(), 2u);
    EXPECT_EQ(statuses[0].reason, k.reason);
    EXPECT_EQ(statuses[0].auth, k.auth);
    // The path is set whenever the script exists, even if the tool turns out broken or signed out.
    EXPECT_EQ(statuses[0].path.has_value(), !k.claude_body.empty());
    // Codex is never written here, so its status must stay the same whatever claude does. This
    // needs a machine with no codex in /usr/bin or /bin.
    EXPECT_EQ(statuses[1].reason, EngineReason::not_found);
    EXPECT_FALSE(statuses[1].path);
  }
}

}  // namespace
}  // namespace ombrix::engines
