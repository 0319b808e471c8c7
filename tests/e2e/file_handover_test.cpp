// Files for the web app as a browser gives them: an image or files that
// another program put on the clipboard, pasted into a service page, reach
// its paste event as File objects, and files dragged from another program
// its drag events; what is past the bounds is left out with a notice; a page
// that prevents the paste gets nothing inserted; text pastes and a drag
// inside the page go as they always did; another site gets WebKit's
// behaviour; reading the clipboard from script asks once and the answer is
// kept.
//
// All but the clipboard question run on X11 only, each for the reason its
// skip gives: under Weston the helper cannot own the clipboard, and the drag
// and the chooser are reached through X windows, which Weston's are not.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <sstream>

#include "app_area.h"
#include "harness.h"

namespace e2e {
namespace {

constexpr const char* kPage = "/test/transfer";

// The helper program that owns the clipboard or offers a drag until it goes,
// once it does; its output lines.
struct TransferSource {
  Child child;
  std::vector<std::string> lines;  // when it said "owned"
  std::filesystem::path out;       // all it says
};

TransferSource start_source(GuiHarness& harness, const std::vector<std::string>& args) {
  static int count = 0;
  const std::filesystem::path out = harness.home() / ("transfer-source-" + std::to_string(++count) + ".out");
  std::vector<std::string> argv = {OMBRIX_TRANSFER_SOURCE};
  argv.insert(argv.end(), args.begin(), args.end());
  TransferSource owner{harness.start(argv, {}, out), {}, out};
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

#define SKIP_UNLESS_X11(why) \
  if (display_server() != DisplayServer::x11) GTEST_SKIP() << why

constexpr const char* kClipboardOnX11 =
    "a Wayland compositor gives the clipboard only to a focused client, which the helper that owns it is not";
constexpr const char* kDragOnX11 =
    "the drag is made with xdotool's pointer between places read from X windows, and under Weston neither window is one";
constexpr const char* kChooserOnX11 =
    "the chooser is found and typed into through X, and under Weston it is no X window";

TEST(FileHandover, APastedImageArrivesAsAPngFileWithTheBytesTheOwnerServes) {
  SKIP_UNLESS_X11(kClipboardOnX11);
  GuiHarness harness;
  auto opened = open_page(harness);
  ASSERT_TRUE(opened);
  TransferSource owner = start_source(harness, {"image", std::string(OMBRIX_SOURCE_DIR) + "/web/icon.png"});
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

// The paste events that carried files, oldest first.
std::vector<nlohmann::json> pastes_with_files(const GuiHarness& harness) {
  std::vector<nlohmann::json> found;
  for (const auto& paste : harness.reports("paste")) {
    if (!paste["files"].empty()) found.push_back(paste);
  }
  return found;
}

TEST(FileHandover, CopiedFilesArriveWithTheirNamesSizesAndBytesThroughEveryDoor) {
  SKIP_UNLESS_X11(kClipboardOnX11);
  GuiHarness harness;
  const auto dir = harness.home() / "copied";
  std::filesystem::create_directories(dir);
  write_bytes(dir / "notes.txt", "first file\n");
  write_bytes(dir / "Grüße – 報告.log", std::string(70000, 'x'));
  auto opened = open_page(harness);
  ASSERT_TRUE(opened);
  TransferSource owner =
      start_source(harness, {"files", (dir / "notes.txt").string(), (dir / "Grüße – 報告.log").string()});

  struct Door {
    const char* name;
    std::function<void()> paste;
  };
  const Door doors[] = {
      {"Ctrl+V", [&] { harness.press(opened->window, "ctrl+v"); }},
      {"Shift+Insert", [&] { harness.press(opened->window, "shift+Insert"); }},
      {"Edit > Paste", [&] { harness.choose(opened->program, {"Edit", "Paste"}); }},
      {"the context menu's Paste", [&] {
         ASSERT_FALSE(harness.open_context_menu(opened->program, opened->window).empty());
         ASSERT_EQ(harness.a11y(opened->program, {"do", "click", "menu item:Paste"}).status, 0);
       }},
  };
  size_t count = 0;
  for (const Door& door : doors) {
    SCOPED_TRACE(door.name);
    door.paste();
    ++count;
    ASSERT_TRUE(eventually([&] { return pastes_with_files(harness).size() == count; }))
        << opened->program.stderr_text();
    const auto files = pastes_with_files(harness).back()["files"];
    ASSERT_EQ(files.size(), 2u) << files.dump();
    EXPECT_EQ(files[0]["name"], "notes.txt");
    EXPECT_EQ(files[0]["size"], 11);
    EXPECT_EQ(files[0]["type"], "text/plain");
    // SHA-256 of "first file\n".
    EXPECT_EQ(files[0]["sha256"], "7ca46ed8705ae80e983715aa2d60e4c49c87465c9d9467cafddf02bfadf6fc77");
    EXPECT_EQ(files[1]["name"], "Grüße – 報告.log");
    EXPECT_EQ(files[1]["size"], 70000);
  }
}

TEST(FileHandover, PastTheBoundsFilesAreLeftOutWithANoticeAndNoHang) {
  SKIP_UNLESS_X11(kClipboardOnX11);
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
  TransferSource owner = start_source(harness, args);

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
  SKIP_UNLESS_X11(kClipboardOnX11);
  GuiHarness harness;
  const auto big = harness.home() / "big.bin";
  write_bytes(big, "");
  std::filesystem::resize_file(big, 200ull << 20);  // sparse: quick to make and to read
  auto opened = open_page(harness);
  ASSERT_TRUE(opened);
  TransferSource owner = start_source(harness, {"files", big.string()});

  harness.press(opened->window, "ctrl+v");
  harness.press(opened->window, "a b c");
  const auto files = paste_with_files(harness)["files"];
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0]["size"], 200ull << 20);
  EXPECT_TRUE(eventually([&] { return last(harness, "key").value("key", "") == "c"; }));
}

TEST(FileHandover, APageThatPreventsThePasteGetsTheFileAndNothingInserted) {
  SKIP_UNLESS_X11(kClipboardOnX11);
  GuiHarness harness;
  auto opened = open_page(harness, std::string(kPage) + "?prevent");
  ASSERT_TRUE(opened);
  TransferSource owner = start_source(harness, {"image", std::string(OMBRIX_SOURCE_DIR) + "/web/icon.png"});
  harness.press(opened->window, "ctrl+v");
  EXPECT_EQ(paste_with_files(harness)["files"].size(), 1u) << opened->program.stderr_text();
  harness.press(opened->window, "x");
  ASSERT_TRUE(harness.wait_reports("edited", 1));
  EXPECT_EQ(last(harness, "edited")["html"], "x") << "no image was inserted";
}

TEST(FileHandover, TextPastesAsBeforeAndAnotherSiteGetsNoFiles) {
  SKIP_UNLESS_X11(kClipboardOnX11);
  GuiHarness harness;
  {
    auto opened = open_page(harness);
    ASSERT_TRUE(opened);
    TransferSource owner = start_source(harness, {"text", "hello there"});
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
  TransferSource owner = start_source(harness, {"files", file.string()});
  harness.press(opened->window, "ctrl+v");
  ASSERT_TRUE(harness.wait_reports("paste", 1)) << opened->program.stderr_text();
  EXPECT_TRUE(last(harness, "paste")["files"].empty()) << last(harness, "paste").dump();
}

// Moves the pointer by one pixel back and forth until `seen` holds: X sends
// motion only when the pointer moves, and a drag is answered motion by motion.
bool wiggle_until(GuiHarness& harness, const std::function<bool()>& seen) {
  int sign = 1;
  return eventually([&] {
    harness.xdotool({"mousemove_relative", "--", std::to_string(sign), std::to_string(sign)});
    sign = -sign;
    return seen();
  });
}

// Presses the button at (x, y) and pulls the pointer four steps of (dx, dy)
// from there, as a drag begins: the toolkit starts one only once the pointer
// has moved past its drag threshold with the button held.
void press_and_pull(GuiHarness& harness, int x, int y, int dx, int dy) {
  harness.xdotool({"mousemove", std::to_string(x), std::to_string(y)});
  harness.xdotool({"mousedown", "1"});
  for (int step = 1; step <= 4; ++step) {
    harness.xdotool({"mousemove", std::to_string(x + dx * step), std::to_string(y + dy * step)});
  }
}

// The drag goes with the pointer, as a person drags, from the middle of the
// source's window to the middle of the window under test: both positions
// are what the windows themselves say.
TEST(FileHandover, FilesDroppedFromAnotherProgramArriveAndHoverFirst) {
  SKIP_UNLESS_X11(kDragOnX11);
  GuiHarness harness;
  const auto dir = harness.home() / "dragged";
  std::filesystem::create_directories(dir);
  write_bytes(dir / "one.txt", "1");
  write_bytes(dir / "two words.csv", "a,b\n");
  auto opened = open_page(harness);
  ASSERT_TRUE(opened);
  TransferSource source =
      start_source(harness, {"drag", (dir / "one.txt").string(), (dir / "two words.csv").string()});
  ASSERT_EQ(source.lines.size(), 2u);
  const auto target = harness.geometry(opened->window);
  ASSERT_TRUE(target);
  const std::string to_x = std::to_string(target->x + target->width / 2);
  const std::string to_y = std::to_string(target->y + target->height / 2);
  std::istringstream from(source.lines[0]);
  int from_x = 0, from_y = 0;
  from >> from_x >> from_y;

  press_and_pull(harness, from_x, from_y, -10, 0);
  const bool begun = wiggle_until(harness, [&] { return read_file(source.out).find("dragging") != std::string::npos; });
  harness.xdotool({"mousemove", to_x, to_y});
  const bool hovered = begun && wiggle_until(harness, [&] {
    return !harness.reports("dragenter").empty() && read_file(source.out).find("accepted") != std::string::npos;
  });
  if (!hovered) harness.xdotool({"mouseup", "1"});
  ASSERT_TRUE(begun) << source.child.stderr_text();
  ASSERT_TRUE(hovered) << opened->program.stderr_text();
  const auto types = last(harness, "dragenter")["types"];
  EXPECT_NE(std::find(types.begin(), types.end(), "Files"), types.end()) << types.dump();
  EXPECT_EQ(last(harness, "dragenter")["count"], 2);
  harness.xdotool({"mouseup", "1"});  // once the page took the files where they are

  ASSERT_TRUE(harness.wait_reports("drop", 1)) << opened->program.stderr_text();
  const auto files = last(harness, "drop")["files"];
  ASSERT_EQ(files.size(), 2u) << files.dump();
  EXPECT_EQ(files[0]["name"], "one.txt");
  EXPECT_EQ(files[0]["size"], 1);
  EXPECT_EQ(files[1]["name"], "two words.csv");
  EXPECT_EQ(files[1]["size"], 4);
  EXPECT_EQ(last(harness, "load")["href"], harness.service().origin() + kPage) << "nothing navigated";
}

// While the question is open the page's process waits for the answer and
// cannot answer the accessibility interface, so the button is reached
// through its bar, before the search would walk into the page.
constexpr const char* kQuestion = "info bar:ombrix would like to see what you copied.";

TEST(FileHandover, ADragInsideThePageStaysThePagesOwn) {
  SKIP_UNLESS_X11(kDragOnX11);
  GuiHarness harness;
  auto opened = open_page(harness);
  ASSERT_TRUE(opened);
  const auto ready = last(harness, "ready");
  const auto window = harness.geometry(opened->window);
  ASSERT_TRUE(window);
  // Where the page's viewport is on the screen, as the page itself sees it.
  harness.xdotool({"mousemove", std::to_string(window->x + window->width / 2),
                   std::to_string(window->y + window->height / 2)});
  ASSERT_TRUE(wiggle_until(harness, [&] { return !harness.reports("pointer").empty(); }));
  const int dx = last(harness, "pointer")["x"], dy = last(harness, "pointer")["y"];
  const int from_x = dx + ready["handle"]["x"].get<int>(), from_y = dy + ready["handle"]["y"].get<int>();
  const int to_x = dx + ready["zone"]["x"].get<int>(), to_y = dy + ready["zone"]["y"].get<int>();

  press_and_pull(harness, from_x, from_y, 5, 5);
  harness.xdotool({"mousemove", std::to_string(to_x), std::to_string(to_y)});
  // Let go only once the page has taken the drag over the zone: a drop let
  // go before WebKit has answered the toolkit's first motion is refused.
  const bool over_zone = wiggle_until(harness, [&] {
    const auto entered = harness.reports("dragenter");
    const auto over = harness.reports("dragover");
    return !entered.empty() && entered.back()["target"] == "zone" && !over.empty() &&
           over.back()["target"] == "zone";
  });
  harness.xdotool({"mouseup", "1"});
  ASSERT_TRUE(over_zone) << opened->program.stderr_text();
  EXPECT_EQ(last(harness, "dragenter")["count"], 1) << "the page's own data, not files";

  ASSERT_TRUE(harness.wait_reports("drop", 1)) << opened->program.stderr_text();
  const auto drop = last(harness, "drop");
  EXPECT_EQ(drop["text"], "from the page");
  EXPECT_EQ(drop["target"], "zone");
  EXPECT_TRUE(drop["files"].empty());
}

// The page's file input opens GTK's own file chooser (the desktop portal's
// where the program is sandboxed: WebKit's chooser is a GtkFileChooserNative),
// and the file chosen in it reaches the page.
TEST(FileHandover, TheFileInputOpensGtksChooserAndThePageGetsTheFileChosen) {
  SKIP_UNLESS_X11(kChooserOnX11);
  GuiHarness harness;
  const auto chosen = harness.home() / "chosen file.txt";
  write_bytes(chosen, "chosen\n");
  auto opened = open_page(harness);
  ASSERT_TRUE(opened);
  harness.press(opened->window, "o");
  std::string dialog;
  ASSERT_TRUE(eventually([&] {
    std::istringstream found(harness.xdotool({"search", "--onlyvisible", "--name", "^Select File$"}));
    return static_cast<bool>(found >> dialog);
  }));
  // The location entry, as a person types a path into the chooser.
  harness.press(dialog, "ctrl+l");
  harness.xdotool({"type", "--delay", "10", chosen.string()});
  // The entry may first complete the name it was given; Return again then.
  const bool picked = eventually([&] {
    if (!harness.xdotool({"search", "--onlyvisible", "--name", "^Select File$"}).empty()) harness.press(dialog, "Return");
    return !harness.reports("picked").empty();
  }, 20s);
  ASSERT_TRUE(picked) << harness.a11y(opened->program, {"tree"}).out;
  const auto files = last(harness, "picked")["files"];
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0]["name"], "chosen file.txt");
  EXPECT_EQ(files[0]["size"], 7);
}

bool question_showing(GuiHarness& harness, const Child& program) {
  const auto allow = harness.a11y(program, {"states", kQuestion, "push button:Allow"});
  return allow.status == 0 && allow.out.find("showing") != std::string::npos;
}

TEST(FileHandover, ReadingTheClipboardAsksOnceAndTheAnswerIsKept) {
  GuiHarness harness;
  const bool x11 = display_server() == DisplayServer::x11;
  {
    auto opened = open_page(harness);
    ASSERT_TRUE(opened);
    TransferSource owner = x11 ? start_source(harness, {"text", "copied elsewhere"}) : TransferSource{};
    harness.press(opened->window, "r");
    ASSERT_TRUE(eventually([&] { return question_showing(harness, opened->program); }))
        << harness.a11y(opened->program, {"tree"}).out;
    ASSERT_EQ(harness.a11y(opened->program, {"do", "click", kQuestion, "push button:Allow"}).status, 0);
    ASSERT_TRUE(harness.wait_reports("read", 1)) << opened->program.stderr_text();
    EXPECT_EQ(last(harness, "read")["result"], "granted");
    if (x11) {
      EXPECT_EQ(last(harness, "read")["text"], "copied elsewhere");
    }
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

// A page that loops on reading the clipboard before the person answers gets
// one question, and the one answer settles every read it started.
TEST(FileHandover, ReadsAskedAgainAndAgainBeforeTheAnswerAreSettledByOneQuestion) {
  GuiHarness harness;
  auto opened = open_page(harness);
  ASSERT_TRUE(opened);
  harness.press(opened->window, "R");
  ASSERT_TRUE(eventually([&] { return question_showing(harness, opened->program); }));
  ASSERT_EQ(harness.a11y(opened->program, {"do", "click", kQuestion, "push button:Allow"}).status, 0);
  ASSERT_TRUE(harness.wait_reports("read", 100)) << opened->program.stderr_text();
  for (const auto& read : harness.reports("read")) EXPECT_EQ(read["result"], "granted") << read.dump();
  EXPECT_FALSE(question_showing(harness, opened->program)) << "nothing left to ask";
}

}  // namespace
}  // namespace e2e
