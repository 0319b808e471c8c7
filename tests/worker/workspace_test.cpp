#include "worker/workspace.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "support/unprivileged_user.h"

namespace ombrix::worker {
namespace {

namespace fs = std::filesystem;

class WorkspaceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/ombrix-workspace-test-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    root_ = pattern;
    const char* old = std::getenv("TMPDIR");
    if (old) old_tmpdir_ = old;
    ::setenv("TMPDIR", root_.c_str(), 1);
  }
  void TearDown() override {
    if (old_tmpdir_) ::setenv("TMPDIR", old_tmpdir_->c_str(), 1); else ::unsetenv("TMPDIR");
    fs::remove_all(root_);
  }
  fs::path root_;
  std::optional<std::string> old_tmpdir_;
};

TEST_F(WorkspaceTest, IsPrivateFreshlyNamedAndGoneWithEverythingInIt) {
  fs::path path;
  {
    auto workspace = make_workspace();
    ASSERT_TRUE(workspace);
    path = workspace->path();
    EXPECT_EQ(path.parent_path(), root_);
    const std::string name = path.filename();
    ASSERT_EQ(name.size(), std::string("ombrix-agent-").size() + 16);
    EXPECT_EQ(name.find_first_not_of("0123456789abcdef", 13), std::string::npos) << name;
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_TRUE(fs::is_directory(path / "work"));
    std::ofstream(path / "work" / "left-over") << "x";

    auto other = make_workspace();
    ASSERT_TRUE(other);
    EXPECT_NE(other->path(), path);
  }
  EXPECT_FALSE(fs::exists(path));
  EXPECT_TRUE(fs::is_empty(root_));
}

TEST_F(WorkspaceTest, FailsWhenTheTemporaryDirectoryIsNotADirectory) {
  std::ofstream(root_ / "file") << "x";
  ::setenv("TMPDIR", (root_ / "file").c_str(), 1);
  EXPECT_FALSE(make_workspace());
}

TEST_F(WorkspaceTest, CreatesAMissingTemporaryDirectory) {
  ::setenv("TMPDIR", (root_ / "a" / "b").c_str(), 1);
  auto workspace = make_workspace();
  ASSERT_TRUE(workspace);
  EXPECT_EQ(workspace->path().parent_path(), root_ / "a" / "b");
}

TEST_F(WorkspaceTest, AtStartOnlyWorkspacesThatNobodyHoldsAreRemoved) {
  // What a copy that was killed leaves: the workspace with its lock file. Its
  // job's supervisor may still be at work in it, holding the lock.
  auto left_behind = [this](const char* hex) {
    const fs::path path = root_ / (std::string("ombrix-agent-") + hex);
    fs::create_directories(path / "work");
    std::ofstream(path / "lock");
    std::ofstream(path / "mcp.json") << "the job's token";
    return path;
  };
  const fs::path abandoned = left_behind("00000000000000aa");
  const fs::path supervised = left_behind("00000000000000bb");
  platform::Fd supervisor = hold_workspace(supervised);
  ASSERT_TRUE(supervisor.valid());
  auto in_use = make_workspace();  // this copy's own running job
  ASSERT_TRUE(in_use);
  const fs::path no_lock = root_ / "ombrix-agent-00000000000000cc";
  const fs::path other_name = root_ / "ombrix-agent-notours";
  fs::create_directories(no_lock);
  fs::create_directories(other_name);
  std::ofstream(other_name / "lock");
  // Another user's, which only root can make here.
  std::optional<fs::path> foreign;
  const std::optional<testing::UserIds> user = testing::unprivileged_user();
  if (::geteuid() == 0 && user) {
    foreign = left_behind("00000000000000ff");
    ASSERT_EQ(::chown(foreign->c_str(), user->uid, user->gid), 0);
  }
  // A link with a workspace's name, to a folder that looks abandoned.
  const fs::path elsewhere = left_behind("00000000000000dd");
  const fs::path target = root_ / "not-a-workspace";
  fs::rename(elsewhere, target);
  fs::create_directory_symlink(target, elsewhere);

  EXPECT_EQ(remove_stale_workspaces(), 1);
  EXPECT_FALSE(fs::exists(abandoned));
  EXPECT_TRUE(fs::exists(supervised / "mcp.json"));
  EXPECT_TRUE(fs::exists(in_use->path()));
  EXPECT_TRUE(fs::exists(no_lock)) << "without a lock nothing proves it is over";
  EXPECT_TRUE(fs::exists(other_name));
  EXPECT_TRUE(fs::is_symlink(elsewhere));
  EXPECT_TRUE(fs::exists(target / "mcp.json")) << "the sweep followed a link";
  if (foreign) {
    EXPECT_TRUE(fs::exists(*foreign / "mcp.json")) << "the sweep took another user's folder";
  }
}

// mkdir -p of `levels` folders under `base`, through descriptors: the path
// grows longer than a path may be.
void make_deep_tree(const fs::path& base, int levels) {
  int fd = ::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  for (int i = 0; i < levels && fd >= 0; ++i) {
    ::mkdirat(fd, "d", 0700);
    const int next = ::openat(fd, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ::close(fd);
    fd = next;
  }
  if (fd >= 0) ::close(fd);
}

TEST_F(WorkspaceTest, WhatCannotBeRemovedKeepsTheLockButNotTheToken) {
  fs::path path;
  {
    auto workspace = make_workspace();
    ASSERT_TRUE(workspace);
    path = workspace->path();
    std::ofstream(path / "mcp.json") << "the job's token";
    std::ofstream(path / "system.md") << "the instructions";
    // Deeper than the removal goes.
    make_deep_tree(path / "work", 300);
  }
  EXPECT_TRUE(fs::exists(path / "work"));
  EXPECT_FALSE(fs::exists(path / "mcp.json"));
  EXPECT_FALSE(fs::exists(path / "system.md"));
  EXPECT_TRUE(fs::exists(path / "lock")) << "without it the rest would stay for ever";
  EXPECT_EQ(remove_stale_workspaces(), 0);
  EXPECT_TRUE(fs::exists(path / "lock"));
}

// What a tool may leave in its folder: folders its owner may not write,
// search or read, with files and folders in them, and a link to a read-only
// folder outside, which must stay as it is.
void leave_read_only_folders(const fs::path& work, const fs::path& outside) {
  for (const char* folder : {"ro/a/b", "no-read/x", "no-search/y", "none/z"}) {
    fs::create_directories(work / folder);
    std::ofstream(work / folder / "file") << "x";
  }
  ::chmod((work / "ro/a/b").c_str(), 0500);
  ::chmod((work / "ro/a").c_str(), 0500);
  ::chmod((work / "ro").c_str(), 0500);
  ::chmod((work / "no-read").c_str(), 0300);
  ::chmod((work / "no-search").c_str(), 0600);
  ::chmod((work / "none").c_str(), 0000);
  fs::create_directories(outside);
  std::ofstream(outside / "file") << "x";
  ::chmod(outside.c_str(), 0500);
  fs::create_directory_symlink(outside, work / "link");
}

// As a user without root's rights (root removes what the folder's owner may
// not): the job's own removal, and the start-up sweep of a workspace whose
// copy was killed.
// The exit status: 0, or 1 with the reason on standard error.
int remove_read_only_folders(const fs::path& root) {
  auto failed = [](const char* why) {
    std::fprintf(stderr, "%s\n", why);
    return 1;
  };
  const fs::path outside = root / "outside";
  fs::path removed_by_owner;
  {
    auto workspace = make_workspace();
    if (!workspace) return failed("no workspace");
    removed_by_owner = workspace->path();
    std::ofstream(removed_by_owner / "mcp.json") << "the job's token";
    leave_read_only_folders(removed_by_owner / "work", outside);
  }
  if (fs::exists(removed_by_owner)) return failed("the job's own removal left the workspace");

  const fs::path abandoned = root / "ombrix-agent-00000000000000ee";
  fs::create_directories(abandoned / "work");
  std::ofstream(abandoned / "lock");
  std::ofstream(abandoned / "mcp.json") << "the job's token";
  leave_read_only_folders(abandoned / "work", outside);
  if (remove_stale_workspaces() != 1 || fs::exists(abandoned)) return failed("the sweep left the workspace");

  struct stat status {};
  if (::stat(outside.c_str(), &status) != 0 || (status.st_mode & 0777) != 0500 || !fs::exists(outside / "file")) {
    return failed("a link was followed");
  }
  return 0;
}

TEST_F(WorkspaceTest, ReadOnlyFoldersAToolLeftAreRemovedToo) {
  const std::optional<testing::UserIds> user = testing::unprivileged_user();
  if (!user) GTEST_SKIP() << "runs as root and finds no user \"nobody\" to become: root would remove anything";
  ASSERT_EQ(::chown(root_.c_str(), user->uid, user->gid), 0);
  // A fresh process for the fork: the test program may have threads by now.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        ::chown(root_.c_str(), user->uid, user->gid);
        const pid_t child = ::fork();
        if (child == 0) _exit(testing::become(*user) ? remove_read_only_folders(root_) : 2);
        int status = 0;
        ::waitpid(child, &status, 0);
        std::error_code ignored;
        fs::remove_all(root_, ignored);
        std::_Exit(WIFEXITED(status) ? WEXITSTATUS(status) : 3);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace ombrix::worker
