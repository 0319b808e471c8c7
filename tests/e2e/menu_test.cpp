// Every entry of the menu does what it says when chosen through the
// accessibility interface: the Edit entries run the web view's editing
// commands, the View and Window entries act on the window (under a real
// window manager or Weston, which carry those out), and the ombrix entries set
// the agent host's state, wherever it runs.

#include <gtest/gtest.h>

#include "app_area.h"
#include "harness.h"
#include "window_manager.h"

namespace e2e {
namespace {

// The last report of `kind` once there are `count` of them.
nlohmann::json nth_report(GuiHarness& harness, const std::string& kind, size_t count) {
  // On a timeout the caller gets a null JSON value. Indexing that with a key gives null again, so
  // the caller's EXPECT fails with a message instead of the test crashing.
  if (!harness.wait_reports(kind, count)) return nullptr;
  // Takes the report by its number and not from the end, so reports that arrive later do not
  // change which one is returned.
  return harness.reports(kind)[count - 1];
}

TEST(Menu, EditEntriesRunTheWebViewsEditingCommands) {
  GuiHarness harness;
  harness.service().app().redirect_app("/test/edit");
  Child program = harness.launch();
  auto window = harness.main_window(program);
  ASSERT_TRUE(window);
  ASSERT_TRUE(harness.wait_reports("load", 1)) << program.stderr_text();
  harness.press(*window, "h e l l o space w o r l d");
  // The field may report after each letter, so this waits for the latest report to hold the whole
  // text rather than for a number of reports.
  ASSERT_TRUE(eventually([&] {
    auto inputs = harness.reports("input");
    return !inputs.empty() && inputs.back()["value"] == "hello world";
  })) << "typing reaches the field";
  // Kept only to show further down that cutting and pasting added input reports of their own.
  const size_t typed = harness.reports("input").size();

  // Select All is not checked by itself: the text that the copy report gives as selected is the
  // proof that it worked.
  harness.choose(program, {"Edit", "Select All"});
  harness.choose(program, {"Edit", "Copy"});
  auto copied = nth_report(harness, "copy", 1);
  EXPECT_EQ(copied["selected"], "hello world") << "Select All selected the text, Copy copied it";

  // Copy leaves the selection as it is, so Cut takes the whole text and the field ends up empty,
  // ready for Paste to fill.
  harness.choose(program, {"Edit", "Cut"});
  auto cut = nth_report(harness, "cut", 1);
  EXPECT_EQ(cut["value"], "") << "Cut took the selection out";

  harness.choose(program, {"Edit", "Paste"});
  auto pasted = nth_report(harness, "paste", 1);
  EXPECT_EQ(pasted["value"], "hello world") << "Paste put it back";

  // Counted afresh, since Cut and Paste have added to the reports. Undo must then be report
  // before_undo + 1 and Redo before_undo + 2; with 13 reports so far, for example, they are the
  // 14th and the 15th.
  const size_t before_undo = harness.reports("input").size();
  ASSERT_GT(before_undo, typed);
  harness.choose(program, {"Edit", "Undo"});
  auto undone = nth_report(harness, "input", before_undo + 1);
  EXPECT_EQ(undone["inputType"], "historyUndo");
  EXPECT_EQ(undone["value"], "") << "Undo took the paste back";

  harness.choose(program, {"Edit", "Redo"});
  auto redone = nth_report(harness, "input", before_undo + 2);
  EXPECT_EQ(redone["inputType"], "historyRedo");
  EXPECT_EQ(redone["value"], "hello world");
  EXPECT_EQ(program.stderr_text().find("ombrix-DEBUG"), std::string::npos) << "no trace unless asked for";
}

TEST(Menu, ViewAndWindowEntriesActOnTheWindow) {
  GuiHarness harness;
  // X11 needs a window manager to carry these out; Weston is one.
  const bool wayland = display_server() == DisplayServer::wayland;
  // The handle has to live to the end of the test, because its destructor kills the window
  // manager. Under Weston it stays empty.
  Child wm = wayland ? Child() : start_window_manager(harness);
  Child program = harness.launch();
  auto window = harness.main_window(program);
  ASSERT_TRUE(window);
  // Polls the geometry until `test` accepts it. A window that has no geometry at the moment counts
  // as not there yet, not as a failure.
  const auto size_is = [&](auto test) {
    return eventually([&] {
      auto g = harness.geometry(*window);
      return g && test(*g);
    });
  };
  // Under Weston the reading includes the toolkit's title bar and shadows,
  // so the normal size is whatever was read first.
  std::optional<GuiHarness::Geometry> normal;
  // The predicate also stores each reading, so `normal` ends up as the one that was accepted: 1280
  // by 820 on X11, the first reading under Weston. It must be set before is_normal is used, which
  // dereferences it unchecked.
  ASSERT_TRUE(size_is([&](auto g) {
    normal = g;
    return wayland || (g.width == 1280 && g.height == 820);
  }));
  // Compares the size alone, since the window may come back at another place.
  const auto is_normal = [&](auto g) { return g.width == normal->width && g.height == normal->height; };
  const auto is_full_screen = [](auto g) { return g.x == 0 && g.y == 0 && g.width == 1600 && g.height == 1000; };

  // The entry and F11 each enter full screen once and leave it once, crosswise, which shows that
  // both work on one state. Each step waits for its result before the next, since these are
  // toggles and one sent too early could undo the other.
  harness.choose(program, {"View", "Toggle Full Screen"});
  EXPECT_TRUE(size_is(is_full_screen)) << "full screen";
  harness.press(*window, "F11");
  EXPECT_TRUE(size_is(is_normal)) << "F11 leaves full screen";
  harness.press(*window, "F11");
  EXPECT_TRUE(size_is(is_full_screen)) << "and enters it";
  harness.choose(program, {"View", "Toggle Full Screen"});
  EXPECT_TRUE(size_is(is_normal)) << "the entry toggles back";

  // The check below asks for the full width of 1600 but only for more than the normal height, on
  // X11 more than 820, because a title bar may take part of the screen.
  harness.choose(program, {"Window", "Maximize"});
  // With no panel, Weston's maximised window covers the screen as a full
  // screen one does; openbox keeps its title bar.
  EXPECT_TRUE(size_is([&](auto g) { return g.width == 1600 && g.height > normal->height; })) << "maximised";
  harness.choose(program, {"Window", "Maximize"});
  EXPECT_TRUE(size_is(is_normal)) << "Maximize toggles back";

  harness.choose(program, {"Window", "Minimize"});
  EXPECT_TRUE(eventually([&] { return !visible(harness, program); })) << "minimised";
  harness.choose(program, {"Window", "Close Window"});
  // wait_exit gives nullopt while the program still runs and 128 + signal when it was killed, so
  // only a normal exit with status 0 passes.
  EXPECT_EQ(program.wait_exit(kPatience), 0) << "Close Window closes it as the user does, minimised or not";
}

namespace fs = std::filesystem;

// Whether the ombrix menu's entry `entry` is checked, as a screen reader reads it.
std::optional<bool> checked(GuiHarness& harness, const Child& program, const std::string& entry) {
  const auto states = harness.a11y(program, {"states", "menu bar:", "menu:ombrix", ":" + entry});
  // An entry that cannot be read is neither checked nor unchecked. Callers compare with == false,
  // which nullopt does not satisfy, so polling goes on until the menu can really be read.
  if (states.status != 0) return std::nullopt;
  return states.out.find("checked") != std::string::npos;
}

// Launches the program once more as a command and waits for it. One that never ends gives -1,
// which is no exit status, so it matches neither the 0 nor the 1 that callers look for.
int run_to_end(GuiHarness& harness, const std::vector<std::string>& args) {
  Child command = harness.launch(args);
  return command.wait_exit(kPatience).value_or(-1);
}

// The parameter says whether a separate background host already runs when the window starts; the
// steps and the expected results are otherwise the same.
class HostMenu : public ::testing::TestWithParam<bool> {};

TEST_P(HostMenu, TheOmbrixMenuSetsTheAgentHostAndFollowsItsStateAndCtrlQQuits) {
  const bool beside_a_background_host = GetParam();
  GuiHarness harness;
  Child background;
  if (beside_a_background_host) {
    background = harness.launch({"--background"});
    // Retried because the background host may not be ready yet; a 0 from --resume shows that it
    // answers. Only then is the window started, so that it finds this host in place.
    ASSERT_TRUE(eventually([&] { return run_to_end(harness, {"--resume"}) == 0; })) << background.stderr_text();
  }
  Child program = harness.launch();
  auto window = harness.main_window(program);
  ASSERT_TRUE(window);
  ASSERT_TRUE(harness.wait_reports("load", 1)) << program.stderr_text();
  const fs::path settings = harness.config_dir() / "settings.ini";

  // Read before the entry is chosen, so that the change to checked can only come from choosing it.
  EXPECT_TRUE(eventually([&] { return checked(harness, program, "Keep Taking Jobs When Closed") == false; }));
  harness.choose(program, {"ombrix", "Keep Taking Jobs When Closed"});
  EXPECT_TRUE(eventually([&] { return checked(harness, program, "Keep Taking Jobs When Closed") == true; }));
  // The settings are polled on their own, since the file may be written a moment after the menu
  // shows the new state.
  EXPECT_TRUE(eventually([&] { return read_file(settings).find("keep-taking-jobs=true") != std::string::npos; }))
      << read_file(settings);

  harness.choose(program, {"ombrix", "Pause Taking Jobs"});
  EXPECT_TRUE(eventually([&] { return checked(harness, program, "Pause Taking Jobs") == true; }));
  EXPECT_TRUE(eventually([&] { return read_file(settings).find("paused=true") != std::string::npos; }));
  // The resume comes from another process, and nothing is chosen in the window, so its entry can
  // only change by following the host.
  EXPECT_EQ(run_to_end(harness, {"--resume"}), 0);
  EXPECT_TRUE(eventually([&] { return checked(harness, program, "Pause Taking Jobs") == false; }))
      << "the entry follows the host's state";

  harness.press(*window, "ctrl+q");
  EXPECT_EQ(program.wait_exit(kPatience), 0) << program.stderr_text();
  if (beside_a_background_host) {
    EXPECT_EQ(background.wait_exit(kPatience), 0) << "Quit ends the agent host too";
  }
  // The closing check covers both cases: --quit exits with 1 when it finds nothing to end, so no
  // host has outlived the window.
  EXPECT_EQ(run_to_end(harness, {"--quit"}), 1) << "nothing runs any more";
}

TEST(Menu, StartAtLoginWritesAndRemovesAValidAutostartEntry) {
  GuiHarness harness;
  Child program = harness.launch();
  ASSERT_TRUE(harness.main_window(program));
  const fs::path entry = harness.home() / ".config/autostart/app.ombrix.desktop.desktop";
  EXPECT_TRUE(eventually([&] { return checked(harness, program, "Start at Login") == false; }));

  harness.choose(program, {"ombrix", "Start at Login"});
  ASSERT_TRUE(eventually([&] { return fs::exists(entry); })) << program.stderr_text();
  EXPECT_TRUE(eventually([&] { return checked(harness, program, "Start at Login") == true; }));
  const std::string text = read_file(entry);
  // The service the window works for goes with it: the host started at
  // login works for the same one.
  EXPECT_NE(text.find("\nExec=/usr/bin/env OMBRIX_URL=" + harness.service().origin() + " " +
                      fs::canonical(OMBRIX_PROGRAM).string() + " --background\n"),
            std::string::npos)
      << text;
  // The line break in front ties the key to the start of a line, which also keeps the search for
  // Exec= above from matching inside TryExec=. Both use the canonical path of the program.
  EXPECT_NE(text.find("\nTryExec=" + fs::canonical(OMBRIX_PROGRAM).string() + "\n"), std::string::npos) << text;
  Child validate = harness.start({"desktop-file-validate", entry.string()});
  EXPECT_EQ(validate.wait_exit(kPatience), 0) << validate.stderr_text();

  // The same entry undoes itself: the file has to be gone, not merely marked as disabled.
  harness.choose(program, {"ombrix", "Start at Login"});
  EXPECT_TRUE(eventually([&] { return !fs::exists(entry); }));
  EXPECT_TRUE(eventually([&] { return checked(harness, program, "Start at Login") == false; }));
  // Looks only for the program's own prefix, since the toolkit may write warnings of its own when
  // menus are chosen this way.
  EXPECT_EQ(program.stderr_text().find("ombrix: "), std::string::npos) << program.stderr_text();
}

// Names the two runs after the parameter: false is InTheWindow, true is BesideABackgroundHost.
INSTANTIATE_TEST_SUITE_P(Hosts, HostMenu, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "BesideABackgroundHost" : "InTheWindow"; });

}  // namespace
}  // namespace e2e
