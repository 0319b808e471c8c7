// Files for the web app as a browser gives them: an image or files that
// another program put on the clipboard, pasted into a service page, reach
// its paste event as File objects; what is past the bounds is left out with
// a notice; a page that prevents the paste gets nothing inserted; text pastes
// as it always did; another site gets WebKit's behaviour; reading the
// clipboard from script asks once and the answer is kept.
//
// The clipboard tests run on X11 only: a Wayland compositor gives the
// selection only to the client that has the keyboard focus, and the helper
// that owns the clipboard here has no window to be focused.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "app_area.h"
#include "harness.h"

namespace e2e {
namespace {

constexpr const char* kPage = "/test/transfer";

// A helper program that owns the clipboard until it goes; its output lines.
struct ClipboardOwner {
  Child child;
  std::vector<std::string> lines;
};

ClipboardOwner own_clipboard(GuiHarness& harness, const std::vector<std::string>& args) {
  static int count = 0;
  const std::filesystem::path out = harness.home() / ("clipboard-owner-" + std::to_string(++count) + ".out");
  std::vector<std::string> argv = {OMBRIX_CLIPBOARD_OWNER};
  argv.insert(argv.end(), args.begin(), args.end());
  ClipboardOwner owner{harness.start(argv, {}, out), {}};
  const bool owned = eventually([&] { return read_file(out).ends_with("owned\n"); });
  EXPECT_TRUE(owned) << owner.child.stderr_text();
  std::istringstream text(read_file(out));
  for (std::string line; std::getline(text, line);) owner.lines.push_back(line);
  return owner;
}

struct Opened {
  Child program;
  std::string window;
};

std::optional<Opened> open_page(GuiHarness& harness, const std::string& page = kPage) {
  harness.service().app().redirect_app(page);
  Child program = harness.launch();
  auto window = harness.main_window(program);
  if (!window || !harness.wait_reports("ready", 1)) return std::nullopt;
  return Opened{std::move(program), *window};
}

nlohmann::json last(const GuiHarness& harness, const std::string& kind) {
  const auto reports = harness.reports(kind);
  return reports.empty() ? nlohmann::json() : reports.back();
}

// The paste event that carried files: the page's first, which the handover
// dispatched; WebKit's own paste follows when the page does not prevent it.
nlohmann::json paste_with_files(const GuiHarness& harness) {
  nlohmann::json found;
  eventually([&] {
    for (const auto& paste : harness.reports("paste")) {
      if (!paste["files"].empty()) found = paste;
    }
    return !found.is_null();
  });
  return found;
}

void write_bytes(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

bool notice_showing(GuiHarness& harness, const Child& program, const std::string& text) {
  const auto states = harness.a11y(program, {"states", "info bar:" + text});
  return states.status == 0 && states.out.find("showing") != std::string::npos;
}

#define SKIP_UNLESS_X11()                                                                       \
  if (display_server() != DisplayServer::x11)                                                  \
  GTEST_SKIP() << "a Wayland compositor gives the clipboard only to a focused client, which " \
                  "the helper that owns it is not"

TEST(FileHandover, APastedImageArrivesAsAPngFileWithTheBytesTheOwnerServes) {
  SKIP_UNLESS_X11();
  GuiHarness harness;
  auto opened = open_page(harness);
  ASSERT_TRUE(opened);
  ClipboardOwner owner = own_clipboard(harness, {"image", std::string(OMBRIX_SOURCE_DIR) + "/web/icon.png"});
  ASSERT_EQ(owner.lines.size(), 2u);
  std::istringstream served(owner.lines[0]);
  std::string sha;
  int width = 0, height = 0;
  served >> sha >> width >> height;

  harness.press(opened->window, "ctrl+v");
  const auto paste = paste_with_files(harness);
  ASSERT_EQ(paste["files"].size(), 1u) << paste.dump() << opened->program.stderr_text();
  const auto& file = paste["files"][0];
  EXPECT_EQ(file["name"], "image.png");
  EXPECT_EQ(file["type"], "image/png");
  EXPECT_EQ(file["sha256"], sha) << "the same bytes, so the same pixels";
  EXPECT_EQ(file["width"], width);
  EXPECT_EQ(file["height"], height);
  EXPECT_NE(std::find(paste["types"].begin(), paste["types"].end(), "Files"), paste["types"].end()) << paste.dump();
  // The page did not prevent the paste: WebKit's own follows, as before.
  EXPECT_TRUE(harness.wait_reports("edited", 1));
}

TEST(FileHandover, CopiedFilesArriveWithTheirNamesSizesAndBytes) {
  SKIP_UNLESS_X11();
  GuiHarness harness;
  const auto dir = harness.home() / "copied";
  std::filesystem::create_directories(dir);
  write_bytes(dir / "notes.txt", "first file\n");
  write_bytes(dir / "Grüße – 報告.log", std::string(70000, 'x'));
  auto opened = open_page(harness);
  ASSERT_TRUE(opened);
  ClipboardOwner owner =
      own_clipboard(harness, {"files", (dir / "notes.txt").string(), (dir / "Grüße – 報告.log").string()});

  harness.press(opened->window, "ctrl+v");
  const auto files = paste_with_files(harness)["files"];
  ASSERT_EQ(files.size(), 2u) << files.dump();
  EXPECT_EQ(files[0]["name"], "notes.txt");
  EXPECT_EQ(files[0]["size"], 11);
  EXPECT_EQ(files[0]["type"], "text/plain");
  // SHA-256 of "first file\n".
  EXPECT_EQ(files[0]["sha256"], "7ca46ed8705ae80e983715aa2d60e4c49c87465c9d9467cafddf02bfadf6fc77");
  EXPECT_EQ(files[1]["name"], "Grüße – 報告.log");
  EXPECT_EQ(files[1]["size"], 70000);
}

TEST(FileHandover, PastTheBoundsFilesAreLeftOutWithANoticeAndNoHang) {
  SKIP_UNLESS_X11();
  GuiHarness harness;
  const auto dir = harness.home() / "many";
  std::filesystem::create_directories(dir / "a folder");
  std::vector<std::string> args = {"files", (dir / "a folder").string()};
  for (int i = 0; i < 101; ++i) {
    const auto path = dir / ("file-" + std::to_string(i) + ".txt");
    write_bytes(path, "x");
    args.push_back(path.string());
  }
  auto opened = open_page(harness);
  ASSERT_TRUE(opened);
  ClipboardOwner owner = own_clipboard(harness, args);

  harness.press(opened->window, "ctrl+v");
  const auto files = paste_with_files(harness)["files"];
  ASSERT_EQ(files.size(), 100u);
  EXPECT_EQ(files[0]["name"], "file-0.txt");
  EXPECT_EQ(files[99]["name"], "file-99.txt");
  const std::string notice =
      "Not everything reached the page. Folders and other things that are not files were left out. "
      "At most 100 files are handed over at once; the others were left out.";
  EXPECT_TRUE(eventually([&] { return notice_showing(harness, opened->program, notice); }))
      << harness.a11y(opened->program, {"tree"}).out;
  harness.press(opened->window, "k");
  EXPECT_TRUE(eventually([&] { return last(harness, "key").value("key", "") == "k"; })) << "the window goes on";
}

TEST(FileHandover, ALargeFileArrivesWhileTheWindowAnswersKeys) {
  SKIP_UNLESS_X11();
  GuiHarness harness;
  const auto big = harness.home() / "big.bin";
  write_bytes(big, "");
  std::filesystem::resize_file(big, 200ull << 20);  // sparse: quick to make and to read
  auto opened = open_page(harness);
  ASSERT_TRUE(opened);
  ClipboardOwner owner = own_clipboard(harness, {"files", big.string()});

  harness.press(opened->window, "ctrl+v");
  harness.press(opened->window, "a b c");
  const auto files = paste_with_files(harness)["files"];
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0]["size"], 200ull << 20);
  EXPECT_TRUE(eventually([&] { return last(harness, "key").value("key", "") == "c"; }));
}

TEST(FileHandover, APageThatPreventsThePasteGetsTheFileAndNothingInserted) {
  SKIP_UNLESS_X11();
  GuiHarness harness;
  auto opened = open_page(harness, std::string(kPage) + "?prevent");
  ASSERT_TRUE(opened);
  ClipboardOwner owner = own_clipboard(harness, {"image", std::string(OMBRIX_SOURCE_DIR) + "/web/icon.png"});
  harness.press(opened->window, "ctrl+v");
  EXPECT_EQ(paste_with_files(harness)["files"].size(), 1u) << opened->program.stderr_text();
  harness.press(opened->window, "x");
  ASSERT_TRUE(harness.wait_reports("edited", 1));
  EXPECT_EQ(last(harness, "edited")["html"], "x") << "no image was inserted";
}

TEST(FileHandover, TextPastesAsBeforeAndAnotherSiteGetsNoFiles) {
  SKIP_UNLESS_X11();
  GuiHarness harness;
  {
    auto opened = open_page(harness);
    ASSERT_TRUE(opened);
    ClipboardOwner owner = own_clipboard(harness, {"text", "hello there"});
    harness.press(opened->window, "ctrl+v");
    ASSERT_TRUE(harness.wait_reports("paste", 1)) << opened->program.stderr_text();
    const auto paste = last(harness, "paste");
    EXPECT_EQ(paste["text"], "hello there");
    EXPECT_TRUE(paste["files"].empty());
    ASSERT_TRUE(eventually([&] { return last(harness, "edited").value("html", "") == "hello there"; }));
  }
  harness.service().clear_requests();
  const auto file = harness.home() / "secret.txt";
  write_bytes(file, "not for other sites");
  auto opened = open_page(harness, "http://localhost:" + std::to_string(harness.service().port()) + kPage);
  ASSERT_TRUE(opened);
  ClipboardOwner owner = own_clipboard(harness, {"files", file.string()});
  harness.press(opened->window, "ctrl+v");
  ASSERT_TRUE(harness.wait_reports("paste", 1)) << opened->program.stderr_text();
  EXPECT_TRUE(last(harness, "paste")["files"].empty()) << last(harness, "paste").dump();
}

bool question_showing(GuiHarness& harness, const Child& program) {
  const auto allow = harness.a11y(program, {"states", "push button:Allow"});
  return allow.status == 0 && allow.out.find("showing") != std::string::npos;
}

TEST(FileHandover, ReadingTheClipboardAsksOnceAndTheAnswerIsKept) {
  GuiHarness harness;
  const bool x11 = display_server() == DisplayServer::x11;
  {
    auto opened = open_page(harness);
    ASSERT_TRUE(opened);
    ClipboardOwner owner = x11 ? own_clipboard(harness, {"text", "copied elsewhere"}) : ClipboardOwner{};
    harness.press(opened->window, "r");
    ASSERT_TRUE(eventually([&] { return question_showing(harness, opened->program); }))
        << harness.a11y(opened->program, {"tree"}).out;
    ASSERT_EQ(harness.a11y(opened->program, {"do", "click", "push button:Allow"}).status, 0);
    ASSERT_TRUE(harness.wait_reports("read", 1)) << opened->program.stderr_text();
    EXPECT_EQ(last(harness, "read")["result"], "granted");
    if (x11) EXPECT_EQ(last(harness, "read")["text"], "copied elsewhere");
  }
  const std::string kept = read_file(harness.config_dir() / "notification-permissions.json");
  EXPECT_NE(kept.find("\"clipboard-read\""), std::string::npos) << kept;

  harness.service().clear_requests();
  auto opened = open_page(harness);
  ASSERT_TRUE(opened);
  harness.press(opened->window, "r");
  ASSERT_TRUE(harness.wait_reports("read", 1)) << opened->program.stderr_text();
  EXPECT_EQ(last(harness, "read")["result"], "granted");
  EXPECT_FALSE(question_showing(harness, opened->program)) << "not asked again";
}

}  // namespace
}  // namespace e2e
