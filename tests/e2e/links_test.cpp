// Deep links and the single running copy: links at launch and from later
// launches, the registration of the ombrix scheme with the desktop, and a
// desktop without a session bus.

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>

#include "harness.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

// The `to` value is the path a window is expected to load on the service's own origin: this link
// leads to origin + "/app/projects/7".
constexpr const char* kOpenProject = "ombrix://open?to=/app/projects/7";
// The fixed start of the failure notice, with the reason left off. Tests append a reason to find
// one exact line, or count this part alone: 0 when registration worked, 1 when it failed.
constexpr const char* kRegistrationLine = "ombrix: could not register ombrix:// links: ";

// A file that cannot be opened reads as an empty string, so a missing file shows up as a failed
// search in the caller and not as an exception.
std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The search moves on by one character, so overlapping matches count too: "aa" is found twice in
// "aaa". With "\n" as the part, the result is the number of finished lines.
size_t count_of(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// This does not wait: it reads whatever has arrived so far. Call it after wait_reports, or an
// empty string may only mean that the page is still loading.
std::string last_load(const GuiHarness& harness) {
  const auto loads = harness.reports("load");
  return loads.empty() ? std::string() : loads.back().value("href", "");
}

// The two cases differ only in the extra argument. With it the window opens on "/app", the page
// that a launch without a link shows, so the link is dropped but the launch still succeeds.
TEST(DeepLinks, LaunchLinkAloneSendsTheNewWindowThereAndWithAnotherArgumentIsIgnored) {
  GuiHarness harness;
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string first_page;
  };
  const Case cases[] = {
      {"the link alone", {kOpenProject}, harness.service().origin() + "/app/projects/7"},
      {"the link and a second argument", {kOpenProject, "extra"}, harness.service().origin() + "/app"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Both cases use one service. Without this, the wait for one load could be met by the previous
    // case's page, and front() would then judge the wrong launch.
    harness.service().clear_requests();
    Child program = harness.launch(c.args);
    ASSERT_TRUE(harness.main_window(program));
    ASSERT_TRUE(harness.wait_reports("load", 1)) << program.stderr_text();
    EXPECT_EQ(harness.reports("load").front().value("href", ""), c.first_page);
    // The copy must be gone before the next case starts, or that launch would hand its link to
    // this window and exit instead of opening its own.
    program.kill();
  }
}

// The number of loads keeps the account of what reached the first window: 1 after its own start, 2
// after the second launch, 3 after the fourth. The third launch and the refused one must add
// nothing.
TEST(DeepLinks, LaterLaunchesExitZeroAndHandTheirLinkToTheRunningWindow) {
  GuiHarness harness;
  Child first = harness.launch();
  ASSERT_TRUE(harness.main_window(first));
  ASSERT_TRUE(harness.wait_reports("load", 1)) << first.stderr_text();
  ASSERT_EQ(last_load(harness), harness.service().origin() + "/app");

  Child second = harness.launch({kOpenProject});
  // Waiting for the exit comes first, so that the comparison with an empty stderr covers
  // everything the launch had to say.
  EXPECT_EQ(second.wait_exit(kPatience), 0) << second.stderr_text();
  EXPECT_EQ(second.stderr_text(), "");
  ASSERT_TRUE(harness.wait_reports("load", 2)) << first.stderr_text();
  EXPECT_EQ(last_load(harness), harness.service().origin() + "/app/projects/7");

  Child third = harness.launch();
  EXPECT_EQ(third.wait_exit(kPatience), 0) << third.stderr_text();
  EXPECT_EQ(third.stderr_text(), "");

  // The origin is judged before anything else, so this one never reaches the window.
  Child refused = harness.launch({"ombrix://open?to=/account"}, {{"OMBRIX_URL", "http://example.com"}});
  // Status 2 sets a refused origin apart from the 0 that a launch gives when it reached the
  // running copy.
  EXPECT_EQ(refused.wait_exit(kPatience), 2);

  // Without a link the running window only comes forward, and the refused
  // launch handed nothing over: the next link handed over is the next page
  // loaded, and the only one.
  Child fourth = harness.launch({"ombrix://open?to=/account"});
  EXPECT_EQ(fourth.wait_exit(kPatience), 0) << fourth.stderr_text();
  ASSERT_TRUE(harness.wait_reports("load", 3)) << first.stderr_text();
  EXPECT_EQ(last_load(harness), harness.service().origin() + "/account");
  EXPECT_EQ(harness.reports("load").size(), 3u);
  // A wait of zero only polls: nullopt means that the process has not exited yet.
  EXPECT_EQ(first.wait_exit(0ms), std::nullopt) << "the first copy keeps running";
}

// The test plants an older entry and then checks each line's fate: Name is kept, Exec is replaced,
// and the MIME list "text/x-kept;" grows to "text/x-kept;x-scheme-handler/ombrix;".
TEST(SchemeRegistration, WritesTheHandlerEntryMergedWithTheOldOneAndRunsBothTools) {
  GuiHarness harness;
  const fs::path applications = harness.home() / ".local/share/applications";
  const fs::path entry = applications / "ombrix-desktop-handler.desktop";
  // Opening a stream does not create directories, so without this the old entry would silently not
  // be written.
  fs::create_directories(applications);
  // The temporary stream closes at the end of the statement, so the entry is complete on disk
  // before the program starts.
  std::ofstream(entry) << "[Desktop Entry]\nType=Application\nName=Kept name\nExec=/old/place/ombrix-desktop %u\n"
                          "MimeType=text/x-kept;\nNoDisplay=true\n";

  Child program = harness.launch();
  ASSERT_TRUE(harness.main_window(program));
  // xdg-mime is the later of the two tools, so once its call is recorded the entry and the
  // database call can be checked without waiting again.
  ASSERT_TRUE(eventually([&] { return !harness.tool_calls("xdg-mime").empty(); })) << program.stderr_text();

  const std::string text = read_text(entry);
  EXPECT_NE(text.find("Name=Kept name\n"), std::string::npos) << text;
  // The program writes its own path with symbolic links resolved, hence canonical() here, and in
  // quotes, with the %u field left outside them.
  EXPECT_NE(text.find("Exec=\"" + fs::canonical(OMBRIX_PROGRAM).string() + "\" %u\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("/old/place"), std::string::npos) << text;
  EXPECT_NE(text.find("MimeType=text/x-kept;x-scheme-handler/ombrix;\n"), std::string::npos) << text;
  // Comparing the whole list checks the number of calls as well as the argument: a second run of
  // the tool would fail here.
  EXPECT_EQ(harness.tool_calls("update-desktop-database"), std::vector<std::string>{applications.string()});
  EXPECT_EQ(harness.tool_calls("xdg-mime"),
            std::vector<std::string>{"default ombrix-desktop-handler.desktop x-scheme-handler/ombrix"});
  EXPECT_EQ(count_of(program.stderr_text(), kRegistrationLine), 0u) << program.stderr_text();
}

TEST(SchemeRegistration, AFailingOrMissingToolGivesTheOneLineAndTheWindowStillOpens) {
  GuiHarness harness;
  struct Case {
    const char* name;
    // Runs inside the loop just before the launch, not when the table is built, so each breakage
    // takes effect in its turn.
    std::function<void()> break_desktop;
    std::string error;
  };
  // In this order: the second case leaves the first one's breakage in place.
  const Case cases[] = {
      {"xdg-mime is missing", [&] { harness.remove_stand_in("xdg-mime"); }, "xdg-mime was not found"},
      {"update-desktop-database fails",
       [&] {
         // Truncating the existing file replaces its text but keeps its mode, so the script can
         // still be executed and its status 3 is what the program sees.
         std::ofstream(harness.stand_in_dir() / "update-desktop-database", std::ios::trunc) << "#!/bin/sh\nexit 3\n";
       },
       "update-desktop-database exited with status 3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    harness.service().clear_requests();
    c.break_desktop();
    // Only the stand-ins on PATH, so the desktop's own tools cannot step in.
    Child program = harness.launch({}, {{"PATH", harness.stand_in_dir().string()}});
    ASSERT_TRUE(harness.main_window(program));
    ASSERT_TRUE(harness.wait_reports("load", 1)) << program.stderr_text();
    const std::string line = std::string(kRegistrationLine) + c.error + "\n";
    EXPECT_TRUE(eventually([&] { return program.stderr_text().find(line) != std::string::npos; }))
        << program.stderr_text();
    // In the second case both tools are broken, yet one notice is expected, and it names
    // update-desktop-database because that tool runs first.
    EXPECT_EQ(count_of(program.stderr_text(), kRegistrationLine), 1u) << program.stderr_text();
    program.kill();
  }
  EXPECT_TRUE(harness.tool_calls("xdg-mime").empty()) << "registration stops at the first failure";
}

TEST(SchemeRegistration, ToolsRunOnlyWhereTheRegistrationIsNotInPlace) {
  GuiHarness harness;
  // The real tools behind the recording stand-ins, so that their work is
  // there for the next start to find.
  harness.pass_stand_in_through("update-desktop-database");
  harness.pass_stand_in_through("xdg-mime");
  const fs::path applications = harness.home() / ".local/share/applications";
  const fs::path defaults = harness.home() / ".config/mimeapps.list";
  struct Start {
    const char* name;
    std::function<void()> before;
    size_t database_runs;  // in all, after this start
    size_t default_runs;
  };
  // The counts add up over the starts, because clear_requests() leaves the recorded tool calls
  // alone. Replacing the default raises only the xdg-mime count, from 1 to 2; losing the entry or
  // the cache raises only the database count, from 1 to 2 and then to 3.
  const Start starts[] = {
      {"the first start", [] {}, 1, 1},
      {"a second start with the registration in place", [] {}, 1, 1},
      {"another handler became the default",
       [&] { std::ofstream(defaults) << "[Default Applications]\nx-scheme-handler/ombrix=other.desktop\n"; }, 1, 2},
      {"the entry is gone", [&] { fs::remove(applications / "ombrix-desktop-handler.desktop"); }, 2, 2},
      {"the cache is gone", [&] { fs::remove(applications / "mimeinfo.cache"); }, 3, 2},
  };
  for (const Start& start : starts) {
    SCOPED_TRACE(start.name);
    start.before();
    harness.service().clear_requests();
    // GLib prints debug messages only for the domains named in this variable, and the loop below
    // needs the registration trace.
    Child program = harness.launch({}, {{"G_MESSAGES_DEBUG", "ombrix"}});
    ASSERT_TRUE(harness.main_window(program));
    ASSERT_TRUE(harness.wait_reports("load", 1)) << program.stderr_text();
    // The trace says when the registration has finished, whether it ran a tool or not.
    ASSERT_TRUE(eventually([&] { return program.stderr_text().find(": registration: ") != std::string::npos; }))
        << program.stderr_text();
    // An unchanged count cannot be waited for: read too early, it would match even if a tool were
    // about to run. That is why the trace has to be seen first.
    EXPECT_EQ(harness.tool_calls("update-desktop-database").size(), start.database_runs);
    EXPECT_EQ(harness.tool_calls("xdg-mime").size(), start.default_runs);
    EXPECT_EQ(count_of(program.stderr_text(), kRegistrationLine), 0u) << program.stderr_text();
    program.kill();
  }
  // The third start found other.desktop as the default, so this shows that the real xdg-mime put
  // the handler back. The cache checked next was rebuilt by the last start.
  EXPECT_NE(read_text(defaults).find("x-scheme-handler/ombrix=ombrix-desktop-handler.desktop"), std::string::npos);
  EXPECT_NE(read_text(applications / "mimeinfo.cache").find("x-scheme-handler/ombrix=ombrix-desktop-handler.desktop"),
            std::string::npos);
}

// The bus address names a socket path under the test's home that nothing here creates, so
// connecting fails while the address itself is well formed.
TEST(SingleInstance, WithoutASessionBusTheWindowStillOpensWithOneNotice) {
  GuiHarness harness;
  Child program = harness.launch(
      {}, {{"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (harness.home() / "no-bus").string()}});
  ASSERT_TRUE(harness.main_window(program)) << program.stderr_text();
  ASSERT_TRUE(harness.wait_reports("load", 1)) << program.stderr_text();
  // One notice line and nothing else.
  const std::string text = program.stderr_text();
  // Only the start is compared, since the reason after the colon comes from the failed connection.
  // Together with the single line end below, it leaves no room for other output before or after.
  EXPECT_TRUE(text.starts_with("ombrix: later launches and links will not reach this window: ")) << text;
  EXPECT_EQ(count_of(text, "\n"), 1u) << text;
}

}  // namespace
}  // namespace e2e
