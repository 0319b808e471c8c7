/*
 * Covers the path of files from clipboard or drag to the page. A clipboard target is chosen, its
 * URI list becomes local paths, the facts about those paths decide which files are kept, and a
 * notice words what was left out. The second half covers the handover itself: a file is added to a
 * table under a token, and a request takes it out again by token and origin. The table is the
 * shared state, and an entry leaves it when it is taken, when it expires or when newer entries
 * crowd it out. Times are passed in, so no test has to wait.
 */
#include "gui/file_offer.h"

#include <gtest/gtest.h>

#include "gui/file_handover.h"

namespace ombrix::gui {
namespace {

// Files win over an image, because a file manager also offers a thumbnail of what was copied. The
// order of the targets does not decide: the screenshot lists image/bmp first and still gives
// image/png, and text/uri-list comes before x-special/gnome-copied-files in the first case and
// still loses to it. A type missing from readable is passed over, so image/tiff gives way to
// image/bmp.
TEST(FileOffer, TheClipboardIsReadForFilesThenAPngThenAnotherReadableImageElseLeftToWebKit) {
  const std::vector<std::string> readable = {"image/png", "image/bmp", "image/jpeg"};
  struct Case {
    const char* name;
    std::vector<std::string> targets;
    ClipboardOffer offer;
    std::string target;
  };
  const Case cases[] = {
      {"a file manager's copy, with its thumbnail",
       {"TARGETS", "image/png", "text/uri-list", "x-special/gnome-copied-files", "UTF8_STRING"},
       ClipboardOffer::files, "x-special/gnome-copied-files"},
      {"a list of URIs alone", {"text/uri-list", "text/plain"}, ClipboardOffer::files, "text/uri-list"},
      {"a screenshot", {"TARGETS", "image/bmp", "image/png", "image/jpeg"}, ClipboardOffer::image, "image/png"},
      {"an image GdkPixbuf reads", {"image/tiff", "image/bmp"}, ClipboardOffer::image, "image/bmp"},
      {"an image GdkPixbuf does not read", {"image/x-unknown"}, ClipboardOffer::none, ""},
      {"text", {"UTF8_STRING", "text/plain", "text/html"}, ClipboardOffer::none, ""},
      {"nothing", {}, ClipboardOffer::none, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ClipboardChoice choice = choose_clipboard_target(c.targets, readable);
    EXPECT_EQ(choice.offer, c.offer);
    EXPECT_EQ(choice.target, c.target);
  }
}

TEST(FileOffer, OnlyLocalFileUrisBecomePaths) {
  // Four lines count as skipped: the file URI of another host, the https URI, the one with an
  // encoded NUL and the one with a broken escape. The action word, the comment and the blank line
  // are not counted. Escapes are decoded byte by byte, so %C3%BC becomes the UTF-8 for ü, and the
  // query and fragment are cut off, leaving /home/ann/q. Line ends may be CRLF or LF, and the
  // scheme may be in capitals.
  const UriPaths paths = local_paths_from_uri_list(
      "copy\n"
      "file:///home/ann/a%20b.txt\r\n"
      "# a comment\r\n"
      "FILE://localhost/home/ann/Gr%C3%BC%C3%9Fe.png\r\n"
      "file://elsewhere.example/etc/passwd\n"
      "https://ombrix.app/file\n"
      "file:///nul%00byte\n"
      "file:///bad%zzescape\n"
      "file:///home/ann/q?x#y\n"
      "\n",
      10);
  EXPECT_EQ(paths.paths, (std::vector<std::string>{"/home/ann/a b.txt", "/home/ann/Grüße.png", "/home/ann/q"}));
  EXPECT_EQ(paths.skipped, 4u);
  EXPECT_FALSE(paths.more);
  EXPECT_EQ(local_paths_from_uri_list("cut\nfile:///cut", 10).paths, std::vector<std::string>{"/cut"});
  EXPECT_EQ(local_paths_from_uri_list("file:///copy\ncopy", 10).paths, std::vector<std::string>{"/copy"})
      << "only a first line names the action";

  // The limit of 2 is reached with a third path still to come, which sets more; the ten allowed
  // above were not used up, so it stayed false there.
  const UriPaths limited = local_paths_from_uri_list("file:///1\nfile:///2\nfile:///3\n", 2);
  EXPECT_EQ(limited.paths.size(), 2u);
  EXPECT_TRUE(limited.more);
}

FileFacts file(std::string path, std::uint64_t size) { return {std::move(path), FileKind::regular, size}; }

TEST(FileOffer, FilesAreKeptInOrderWithinTheBoundsAndTheRestLeftOutWithTheirReason) {
  constexpr std::uint64_t kMiB = 1 << 20;
  // The sizes sit right on the limits, which the notice below words as 256 MiB a file and 512 MiB
  // in all. /at-the-bound and /second make 256 + 255 = 511 MiB, the 2 MiB of /past-the-total would
  // make 513 and are refused, and /still-fits brings the sum to exactly 512. /huge is a single
  // byte over, so it is refused for its own size and adds nothing to the total.
  std::vector<FileFacts> facts = {
      {"/folder", FileKind::folder, 0},
      {"/dev/zero", FileKind::other, 0},
      {"/secret", FileKind::unreadable, 0},
      file("/huge", kMaxHandoverFileBytes + 1),
      file("/at-the-bound", kMaxHandoverFileBytes),
      file("/second", kMaxHandoverFileBytes - kMiB),
      file("/past-the-total", 2 * kMiB),
      file("/still-fits", kMiB),
  };
  const Selection selection = select_files(facts);
  ASSERT_EQ(selection.files.size(), 3u);
  EXPECT_EQ(selection.files[0].path, "/at-the-bound");
  EXPECT_EQ(selection.files[1].path, "/second");
  EXPECT_EQ(selection.files[2].path, "/still-fits") << "a smaller file after one past the total may fit";
  const std::vector<std::pair<std::string, LeftOut>> left_out = {
      {"/folder", LeftOut::not_a_file}, {"/dev/zero", LeftOut::not_a_file}, {"/secret", LeftOut::unreadable},
      {"/huge", LeftOut::too_large},    {"/past-the-total", LeftOut::too_much},
  };
  EXPECT_EQ(selection.left_out, left_out);

  std::vector<FileFacts> many;
  // 101 files of one byte each, so that only the count can stop them: /f0 to /f99 are kept and
  // /f100 is the first one too many.
  for (int i = 0; i < 101; ++i) many.push_back(file("/f" + std::to_string(i), 1));
  // With true passed, the list of what was left out ends in an entry with an empty path, which
  // names no file but still carries the reason too_many.
  const Selection hundred = select_files(many, true);
  EXPECT_EQ(hundred.files.size(), kMaxHandoverFiles);
  EXPECT_EQ(hundred.left_out,
            (std::vector<std::pair<std::string, LeftOut>>{{"/f100", LeftOut::too_many}, {"", LeftOut::too_many}}));
}

TEST(FileOffer, TheNoticeSaysEachReasonOnceAndNothingWhenAllArrived) {
  EXPECT_EQ(left_out_notice({}), "");
  // The sentences follow an order of their own, not that of the input: not_a_file comes second
  // here and is worded first. The two too_many entries share one sentence.
  EXPECT_EQ(left_out_notice({{"/a", LeftOut::too_many}, {"/d", LeftOut::not_a_file}, {"/b", LeftOut::too_many}}),
            "Not everything reached the page. Folders and other things that are not files were left out. "
            "At most 100 files are handed over at once; the others were left out.");
  EXPECT_EQ(left_out_notice({{"/e", LeftOut::too_much}, {"/c", LeftOut::too_large}}),
            "Not everything reached the page. Files larger than 256 MiB were left out. "
            "At most 512 MiB are handed over at once; the others were left out.");
  EXPECT_EQ(file_name("/home/ann/report.pdf"), "report.pdf");
  // A trailing slash does not make the name empty; the last part before it is used.
  EXPECT_EQ(file_name("/home/ann/folder/"), "folder");
}

HandedFile handed(std::string origin) {
  return HandedFile{DiskFile{"/tmp/a", 1, 2}, "a", "text/plain", 1, std::move(origin)};
}

TEST(FileHandover, AnAddressServesItsOriginOnceWithinAMinute) {
  HandoverTable table;
  // A fixed instant handed to both add and take, so that expiry can be tested to the tick without
  // sleeping.
  const auto start = HandoverTable::Clock::time_point{} + std::chrono::hours(1);
  const std::string token = "t1";
  table.add(handed("https://ombrix.app"), token, start);
  // The origin has to be compared before the entry is removed. If take removed it first, a request
  // from the wrong origin would use up the address and the rightful one below would fail.
  EXPECT_FALSE(table.take(token, "https://evil.example", start)) << "another origin gets nothing";
  EXPECT_FALSE(table.take("t2", "https://ombrix.app", start));
  EXPECT_TRUE(table.take(token, "https://ombrix.app", start)) << "and did not use the address up";
  EXPECT_FALSE(table.take(token, "https://ombrix.app", start)) << "single use";

  table.add(handed("https://ombrix.app"), "late", start);
  // Exactly kValidity after the start is already too late, so the period excludes its end. The
  // origin and token are right here, which leaves the age as the only reason to refuse.
  EXPECT_FALSE(table.take("late", "https://ombrix.app", start + HandoverTable::kValidity));
  EXPECT_EQ(table.size(), 0u) << "expired addresses let go of what they hold";

  // The loop runs to kMaxEntries inclusive and so adds one entry more than fit. They all carry the
  // same time, so n0 goes because it was added first and not because it expired.
  for (std::size_t i = 0; i <= HandoverTable::kMaxEntries; ++i) {
    table.add(handed("https://ombrix.app"), "n" + std::to_string(i), start);
  }
  EXPECT_EQ(table.size(), HandoverTable::kMaxEntries);
  EXPECT_FALSE(table.take("n0", "https://ombrix.app", start)) << "the oldest went first";
  EXPECT_TRUE(table.take("n1", "https://ombrix.app", start));
}

TEST(FileHandover, TokensAreLongRandomAndTheSpecCarriesNamesAsData) {
  const std::string a = new_handover_token();
  EXPECT_EQ(a.size(), 43u);
  EXPECT_NE(a, new_handover_token());
  // The name holds a quote and a closing script tag to show that it stays inside its JSON string:
  // the quote gains a backslash and the rest goes through as it is. The coordinates are written as
  // floating-point numbers, so 2 becomes 2.0.
  const std::string spec = page_event_spec(PageEvent::drop, {{"ombrix-file://handover/x", "a\"');</script>.txt",
                                                              "text/plain", 3}},
                                           1.5, 2);
  EXPECT_EQ(spec,
            R"({"event":"drop","files":[{"name":"a\"');</script>.txt","size":3,"type":"text/plain",)"
            R"("url":"ombrix-file://handover/x"}],"x":1.5,"y":2.0})");
}

}  // namespace
}  // namespace ombrix::gui
