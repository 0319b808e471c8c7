#include "platform/private_file.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <iterator>

#include "support/scratch_dir.h"

namespace ombrix::platform {
namespace {

namespace fs = std::filesystem;

std::string read_all(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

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
  EXPECT_FALSE(write_private_file(readable, "new"));
  EXPECT_EQ(read_all(readable), "new") << "the old content is replaced, not overwritten in part";
  EXPECT_EQ(mode_of(readable), 0600u);
}

TEST(PrivateFile, NeverWritesThroughALink) {
  testing::ScratchDir dir;
  const fs::path target = dir.write("someone-elses", "theirs", 0644);
  const fs::path link = dir.path() / "agents.json";
  fs::create_symlink(target, link);
  EXPECT_EQ(write_private_file(link, "token"), std::error_code(ELOOP, std::generic_category()));
  EXPECT_EQ(read_all(target), "theirs");
  EXPECT_EQ(mode_of(target), 0644u);
}

}  // namespace
}  // namespace ombrix::platform
