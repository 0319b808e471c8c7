/*
 * Checks how a download reserves its file name before any data arrives. Claiming picks a free name
 * and creates an empty placeholder there, so a second claim sees it as taken. Releasing removes
 * that placeholder again, unless something else has taken its place or filled it.
 */
#include "window/download_claim.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "support/parsed_url.h"
#include "support/scratch_dir.h"

namespace ombrix::window {
namespace {

namespace fs = std::filesystem;
using testing::parsed_url;
using testing::ScratchDir;

// Each proposal here has a usable file name, so the URL's last segment, export, does not appear in
// the results.
const url::Url kUrl = parsed_url("https://ombrix.app/files/export");

TEST(DownloadClaim, TwoDownloadsStartedTogetherGetDifferentNames) {
  ScratchDir folder;
  // Neither file has been written by the web view yet: only the claims exist.
  auto first = claim_download_destination(folder.path(), folder.path() / "report.pdf", kUrl);
  // The same proposal again: only the placeholder from the first claim makes this one move on to
  // number 1.
  auto second = claim_download_destination(folder.path(), folder.path() / "report.pdf", kUrl);
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->path, folder.path() / "report.pdf");
  EXPECT_EQ(second->path, folder.path() / "report (1).pdf");
  EXPECT_TRUE(first->placeholder && second->placeholder);
  EXPECT_TRUE(fs::is_regular_file(first->path));
  EXPECT_TRUE(fs::is_regular_file(second->path));
}

TEST(DownloadClaim, NoFolderMeansNoDownload) {
  EXPECT_FALSE(claim_download_destination(std::nullopt, "report.pdf", kUrl));
}

TEST(DownloadClaim, WithoutAPlaceholderTheWebViewMeetsTheObstacle) {
  ScratchDir folder;
  // Takes the plain name and the numbers 1 to 999, which leaves no name to claim.
  for (int n = 0; n <= 999; ++n) {
    folder.write(n == 0 ? std::string("name.txt") : "name (" + std::to_string(n) + ").txt", "kept");
  }
  auto all_taken = claim_download_destination(folder.path(), folder.path() / "name.txt", kUrl);
  ASSERT_TRUE(all_taken);
  EXPECT_EQ(all_taken->path, folder.path() / "name (999).txt");
  EXPECT_FALSE(all_taken->placeholder) << "an existing file is never claimed";

  // The folder is not created, so no placeholder can be made; a path still comes back, without
  // one.
  const fs::path missing = folder.path() / "missing";
  auto unwritable = claim_download_destination(missing, missing / "report.pdf", kUrl);
  ASSERT_TRUE(unwritable);
  EXPECT_EQ(unwritable->path, missing / "report.pdf");
  EXPECT_FALSE(unwritable->placeholder);
}

TEST(DownloadClaim, ReleaseRemovesOnlyTheUntouchedPlaceholder) {
  struct Case {
    const char* name;
    // Stands for whatever happens to the file between claim and release.
    void (*after_claim)(const fs::path&);
    bool remains;
  };
  // The size alone would not tell the renamed empty file from the placeholder, and the file's
  // identity alone would not reveal content written into it, so release has to respect both.
  const Case cases[] = {
      {"untouched placeholder is removed", [](const fs::path&) {}, false},
      {"a file with content stays", [](const fs::path& p) { std::ofstream(p) << "downloaded"; }, true},
      {"an empty file renamed over it stays",
       [](const fs::path& p) {
         // Made while the placeholder exists, so it cannot reuse its inode.
         const fs::path replacement = p.string() + ".new";
         // Braces make this a temporary that creates the empty file; with parentheses it would
         // declare a variable named replacement.
         std::ofstream{replacement};
         fs::rename(replacement, p);
       },
       true},
      {"already gone is fine", [](const fs::path& p) { fs::remove(p); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir folder;
    auto claim = claim_download_destination(folder.path(), folder.path() / "report.pdf", kUrl);
    ASSERT_TRUE(claim && claim->placeholder);
    c.after_claim(claim->path);
    release_download_claim(*claim);
    EXPECT_EQ(fs::exists(claim->path), c.remains);
  }
}

}  // namespace
}  // namespace ombrix::window
