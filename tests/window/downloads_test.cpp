/*
 * Checks where a download is saved and which file is shown afterwards. The name comes from the web
 * view's proposal or, failing that, from the URL's last segment, with a fixed name as the last
 * resort. It is then cleaned and numbered against what the folder holds, so each case runs in a
 * real scratch folder. Revealing works on the finished file and resolves it to its real path.
 */
#include "window/downloads.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/parsed_url.h"
#include "support/scratch_dir.h"

namespace ombrix::window {
namespace {

using testing::parsed_url;
using testing::ScratchDir;

TEST(DownloadPath, CleansTheNameAndNumbersItWhileTaken) {
  struct Case {
    const char* name;
    std::string suggested;  // file name of the proposed destination
    // Files to create beforehand; an entry written "a -> b" becomes a symbolic link a pointing to
    // b.
    std::vector<std::string> taken;
    std::string expected;
    // Comes last so that cases which do not depend on the URL can leave it out.
    const char* url = "https://ombrix.app/files/export";
  };
  // With all of these present the search ends at the last number, so the result is name (999).txt
  // although that file exists.
  std::vector<std::string> all_numbers_taken = {"name.txt"};
  for (int n = 1; n <= 999; ++n) all_numbers_taken.push_back("name (" + std::to_string(n) + ").txt");

  // Leading dots and white space are stripped together until neither is left, so " . ." cannot
  // shield a dot behind it. The number goes before the last dot: archive.tar.gz becomes
  // archive.tar (1).gz. White space includes U+00A0 and U+3000, written as UTF-8 bytes, and the
  // two bytes of the control U+0085 give one underscore. Some literals are split because a hex
  // escape would otherwise swallow a following letter such as d.
  const Case cases[] = {
      {"free name", "report.pdf", {}, "report.pdf"},
      {"taken name gets a number", "report.pdf", {"report.pdf"}, "report (1).pdf"},
      {"next free number", "report.pdf", {"report.pdf", "report (1).pdf"}, "report (2).pdf"},
      {"number goes before the last suffix", "archive.tar.gz", {"archive.tar.gz"}, "archive.tar (1).gz"},
      {"no dot: number at the end", "name", {"name"}, "name (1)"},
      {"trailing dot stays after the number", "file.", {"file."}, "file (1)."},
      {"leading dot removed", ".profile", {}, "profile"},
      {"only dots", "...", {}, "ombrix-download"},
      {"only spaces", "   ", {}, "ombrix-download"},
      {"white space before a dot does not keep it", " .profile", {}, "profile"},
      {"Unicode white space before a dot", "\xc2\xa0.bashrc", {}, "bashrc"},
      {"dots and white space in turn", " . .\xe3\x80\x80..profile ", {}, "profile"},
      {"white space before dots that climb", " ..", {}, "ombrix-download"},
      {"a dot after other characters is kept", "a .profile", {}, "a .profile"},
      {"Unicode white space trimmed", "\xc2\xa0report.pdf\xe3\x80\x80", {}, "report.pdf"},
      {"backslash, tab and controls become underscores", "a\\b\tc\x01" "d\x7f" "e\xc2\x85" "f.txt", {},
       "a_b_c_d_e_f.txt"},
      {"other non-ASCII kept", "r\xc3\xa9sum\xc3\xa9.pdf", {}, "r\xc3\xa9sum\xc3\xa9.pdf"},
      {"symbolic link to a file takes the name", "linked.txt", {"target.txt", "linked.txt -> target.txt"},
       "linked (1).txt"},
      {"every number up to 999 taken", "name.txt", all_numbers_taken, "name (999).txt"},
      {"no suggestion: URL segment as written", "", {}, "my%20file.pdf", "https://ombrix.app/d/my%20file.pdf"},
      {"suggestion not UTF-8: URL segment", "bad\xff.pdf", {}, "report.csv", "https://ombrix.app/d/report.csv?x=1"},
      {"no suggestion, URL ends in a slash", "", {}, "ombrix-download", "https://ombrix.app/d/"},
      {"no suggestion, URL without segments", "", {}, "ombrix-download", "data:text/plain,hello"},
      {"URL segment of dots", "", {}, "ombrix-download", "https://ombrix.app/d/..."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir folder;
    for (const std::string& entry : c.taken) {
      const auto arrow = entry.find(" -> ");
      if (arrow == std::string::npos) {
        folder.write(entry, "");
      } else {
        // The 4 skips the arrow with its spaces. The target is relative, so it is looked up in the
        // scratch folder, where target.txt was created first.
        std::filesystem::create_symlink(entry.substr(arrow + 4), folder.path() / entry.substr(0, arrow));
      }
    }
    // Only the last component may matter: the folder in front must not appear in the result. An
    // empty suggestion leaves a path without a file name.
    const std::filesystem::path proposed = std::filesystem::path("/tmp/webkit-suggestion") / c.suggested;
    EXPECT_EQ(download_path(folder.path(), proposed, parsed_url(c.url)), folder.path() / c.expected);
  }
}

// Whether a name is taken is judged by following the link, so one whose target does not exist
// counts as free, unlike linked.txt above.
TEST(DownloadPath, DanglingSymbolicLinkDoesNotTakeTheName) {
  ScratchDir folder;
  std::filesystem::create_symlink(folder.path() / "gone.txt", folder.path() / "report.txt");
  EXPECT_EQ(download_path(folder.path(), "report.txt", parsed_url("https://ombrix.app/r")),
            folder.path() / "report.txt");
}

// A missing folder gives no destination at all, not a fallback folder; with one, the result is the
// cleaned path inside it.
TEST(DownloadDestination, CancelsWithoutADownloadFolder) {
  const url::Url url = parsed_url("https://ombrix.app/files/report.pdf");
  EXPECT_EQ(download_destination(std::nullopt, "/tmp/x/report.pdf", url), std::nullopt);
  ScratchDir folder;
  EXPECT_EQ(download_destination(folder.path(), "/tmp/x/report.pdf", url), folder.path() / "report.pdf");
}

TEST(DownloadToReveal, ShowsOnlyAFinishedFileResolvedToItsRealPath) {
  ScratchDir scratch;
  const std::filesystem::path file = scratch.write("real/report.pdf", "%PDF");
  std::filesystem::create_directory_symlink(scratch.path() / "real", scratch.path() / "link");
  // The temporary folder may itself lie behind a symbolic link, so the expected path is resolved
  // too instead of being built from the scratch path.
  const std::filesystem::path real = std::filesystem::canonical(file);
  struct Case {
    const char* name;
    bool succeeded;
    std::optional<std::filesystem::path> final_path;
    std::optional<std::filesystem::path> revealed;
  };
  // Success alone is not enough: a missing final path or a file that no longer exists, like
  // gone.pdf, which is not created here, reveals nothing.
  const Case cases[] = {
      {"finished file", true, file, real},
      {"through a symbolic link", true, scratch.path() / "link" / "report.pdf", real},
      {"failed download", false, file, std::nullopt},
      {"no final path", true, std::nullopt, std::nullopt},
      {"file already gone", true, scratch.path() / "gone.pdf", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(download_to_reveal(c.succeeded, c.final_path), c.revealed);
  }
}

}  // namespace
}  // namespace ombrix::window
