#include "worker/workspace.h"

#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace ombrix::worker {
namespace {

namespace fs = std::filesystem;

class WorkspaceTest : public testing::Test {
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

  EXPECT_EQ(remove_stale_workspaces(), 1);
  EXPECT_FALSE(fs::exists(abandoned));
  EXPECT_TRUE(fs::exists(supervised / "mcp.json"));
  EXPECT_TRUE(fs::exists(in_use->path()));
  EXPECT_TRUE(fs::exists(no_lock)) << "without a lock nothing proves it is over";
  EXPECT_TRUE(fs::exists(other_name));
}

}  // namespace
}  // namespace ombrix::worker
