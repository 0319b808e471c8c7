/*
 * Exercises writing, replacing and reading files meant for their owner alone, on real files in a
 * scratch folder made anew for each test that writes. Writing in place refuses a symbolic link,
 * while replacing swaps the name for a new file and leaves the link's target as it was. Content
 * and mode are checked together, since either could change without the other. Where a test counts
 * folder entries, it looks for leftover temporaries.
 */
#include "platform/private_file.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <vector>

#include "support/scratch_dir.h"

namespace ombrix::platform {
namespace {

namespace fs = std::filesystem;

// A file that cannot be opened also reads as empty, so compare with non-empty text to prove that
// it exists.
std::string read_all(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Uses lstat so that a link is not mistaken for its target. A failure gives 0, which matches none
// of the modes expected here.
mode_t mode_of(const fs::path& file) {
  struct stat status {};
  return ::lstat(file.c_str(), &status) == 0 ? status.st_mode & 07777 : 0;
}

TEST(PrivateFile, IsTheOwnersAloneWhetherNewOrThereBefore) {
  testing::ScratchDir dir;
  const fs::path fresh = dir.path() / "fresh";
  EXPECT_FALSE(write_private_file(fresh, "secret"));
  EXPECT_EQ(read_all(fresh), "secret");
  EXPECT_EQ(mode_of(fresh), 0600u);

  const fs::path readable = dir.write("readable", "a much longer old content", 0644);
  // Without truncation the file would hold "newuch longer old content".
  EXPECT_FALSE(write_private_file(readable, "new"));
  EXPECT_EQ(read_all(readable), "new") << "the old content is replaced, not overwritten in part";
  EXPECT_EQ(mode_of(readable), 0600u);
}

TEST(PrivateFolder, IsMadeWithItsParentsOrClosedToOthersWhateverItsModeWas) {
  testing::ScratchDir dir;
  const fs::path fresh = dir.path() / "a" / "b";
  EXPECT_FALSE(make_private_folder(fresh));
  EXPECT_EQ(mode_of(fresh), 0700u);
  const fs::path open = dir.path() / "open";
  fs::create_directory(open);
  // Set explicitly, because the umask may have narrowed the mode at creation.
  fs::permissions(open, fs::perms(0775));
  EXPECT_FALSE(make_private_folder(open));
  EXPECT_EQ(mode_of(open), 0700u);
  const fs::path file = dir.path() / "file";
  ASSERT_FALSE(write_private_file(file, ""));
  EXPECT_TRUE(make_private_folder(file)) << "a file where the folder should be";
}

TEST(PrivateFile, NeverWritesThroughALink) {
  testing::ScratchDir dir;
  const fs::path target = dir.write("someone-elses", "theirs", 0644);
  const fs::path link = dir.path() / "agents.json";
  fs::create_symlink(target, link);
  // Error codes compare by category as well as value, so ELOOP has to come in the generic
  // category.
  EXPECT_EQ(write_private_file(link, "token"), std::error_code(ELOOP, std::generic_category()));
  EXPECT_EQ(read_all(target), "theirs");
  EXPECT_EQ(mode_of(target), 0644u);
}

TEST(PrivateFile, ReplacingPutsANewPrivateFileWhereverTheNamePointedBefore) {
  testing::ScratchDir dir;
  const fs::path target = dir.write("someone-elses", "theirs", 0644);
  const fs::path link = dir.path() / "agents.json";
  fs::create_symlink(target, link);
  EXPECT_FALSE(replace_private_file(link, "token"));
  // Checked apart from the content, because read_all follows links and would find "token" through
  // one too.
  EXPECT_FALSE(fs::is_symlink(link)) << "the link itself is replaced";
  EXPECT_EQ(read_all(link), "token");
  EXPECT_EQ(mode_of(link), 0600u);
  EXPECT_EQ(read_all(target), "theirs");
  EXPECT_EQ(mode_of(target), 0644u);

  const fs::path readable = dir.write("readable", "old", 0644);
  EXPECT_FALSE(replace_private_file(readable, "new"));
  EXPECT_EQ(read_all(readable), "new");
  EXPECT_EQ(mode_of(readable), 0600u);
  // The three are the target, agents.json and readable; a forgotten temporary would be a fourth.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 3) << "nothing else left";
}

TEST(PrivateFile, AWriteThatFailsPartWayLeavesTheOldFileWhole) {
  testing::ScratchDir dir;
  const fs::path file = dir.write("agents.json", "the old pairing", 0600);
  // A file size limit stands in for a full disk: writes past it fail (EFBIG).
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // By default SIGXFSZ kills the process, and the write would never get to return EFBIG.
    signal(SIGXFSZ, SIG_IGN);
    // Set in the child, so the limit ends with it. A first write may still store 4 of the 37 bytes
    // before the next one fails.
    const rlimit limit{4, 4};
    setrlimit(RLIMIT_FSIZE, &limit);
    // Exit status 0 means that an error was reported. _exit skips destructors and exit handlers,
    // leaving the scratch folder and the test runner's state to the parent.
    _exit(replace_private_file(file, "a new pairing, longer than four bytes") ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the write reported its failure";
  EXPECT_EQ(read_all(file), "the old pairing");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1) << "no temporary left";
}

TEST(PrivateFile, ReadingOwnFileSaysWhyThereIsNoContent) {
  testing::ScratchDir dir;
  // The limit below is 8 bytes: eight are accepted, nine are not.
  dir.write("at-limit", "12345678");
  dir.write("past-limit", "123456789");
  dir.write("empty", "");
  fs::create_directory(dir.path() / "folder");
  // Nobody writes to this pipe, so a plain blocking open for reading would hang the test.
  ASSERT_EQ(::mkfifo((dir.path() / "fifo").c_str(), 0600), 0);
  // Points at a file that is itself accepted, so a refusal can only be due to the link.
  fs::create_symlink(dir.path() / "at-limit", dir.path() / "link");
  struct Case {
    const char* name;
    std::optional<std::string> content;
    std::string why;
  };
  const std::vector<Case> cases = {
      {"at-limit", "12345678", ""},
      {"empty", "", ""},
      {"past-limit", std::nullopt, "too large"},
      {"folder", std::nullopt, "not a regular file"},
      {"fifo", std::nullopt, "not a regular file"},
      {"link", std::nullopt, "a symbolic link"},
      {"missing", std::nullopt, std::strerror(ENOENT)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const OwnFile read = read_own_file(dir.path() / c.name, 8);
    // An empty file gives an empty string, which differs from nullopt, the sign of a refusal.
    EXPECT_EQ(read.content, c.content);
    EXPECT_EQ(read.why, c.why);
    EXPECT_EQ(read_private_file(dir.path() / c.name, 8), c.content) << "both readers take the same files";
  }
}

TEST(PrivateFile, AFileLongerThanItsSizeSaidIsReadWholeWithinTheLimitAndNotPastIt) {
  // procfs gives its files a size of 0 and then reads out more.
  const std::optional<std::string> whole = read_private_file("/proc/self/status", 1 << 20);
  ASSERT_TRUE(whole);
  EXPECT_TRUE(whole->starts_with("Name:")) << *whole;
  // The leading newline keeps PPid: and TracerPid: from matching.
  EXPECT_NE(whole->find("\nPid:"), std::string::npos) << "read past the first buffer";
  // With a stated size of 0, the limit can only be noticed by counting the bytes read.
  EXPECT_EQ(read_own_file("/proc/self/status", 16).why, "too large");
}

}  // namespace
}  // namespace ombrix::platform
