// The main menu as data: the agent host's commands first, then Edit, View and
// Window, each entry naming an action that exists, with the keys that the
// window installs or only shows.

#include "window/main_menu.h"

#include <gtest/gtest.h>

#include <set>

#include "host/actions.h"

namespace ombrix::window {
namespace {

// Searches the submenus in order and returns the first entry with this action, or nullptr when
// there is none. The pointer leads into the given menu, so the menu must stay alive and unchanged
// while the result is used; the tests keep it in a local for that reason.
const gui::MenuItem* find(const gui::Menu& menu, std::string_view action) {
  for (const auto& submenu : menu.submenus) {
    for (const auto& item : submenu.items) {
      if (item.action == action) return &item;
    }
  }
  return nullptr;
}

TEST(MainMenu, TheAgentHostsCommandsComeFirstAsChecksAndQuit) {
  const gui::Menu menu = main_menu();
  std::vector<std::string> labels;
  for (const auto& submenu : menu.submenus) labels.push_back(submenu.label);
  // Comparing whole vectors checks the order and also fails on an extra or missing submenu.
  EXPECT_EQ(labels, (std::vector<std::string>{"&ombrix", "Edit", "View", "Window"}));
  struct Case {
    std::string_view action;
    std::string label;
    bool check;
  };
  for (const Case& c : {Case{host::actions::kPause, "&Pause Taking Jobs", true},
                        Case{host::actions::kKeepTakingJobs, "&Keep Taking Jobs When Closed", true},
                        Case{host::actions::kStartAtLogin, "Start at &Login", true},
                        Case{host::actions::kQuit, "&Quit", false}}) {
    SCOPED_TRACE(c.label);
    // The constants in host::actions carry no prefix. The menu names the same commands with
    // "host." in front, so the prefix is joined on before the search.
    const gui::MenuItem* item = find(menu, "host." + std::string(c.action));
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->label, c.label);
    EXPECT_EQ(item->check, c.check);
  }
  const gui::MenuItem* quit = find(menu, "host.quit");
  // ASSERT ends the test at an entry without a key, before the lines below read through it.
  ASSERT_TRUE(quit->key);
  EXPECT_EQ(quit->key->accelerator, gui::Accelerator{"<Control>q"});
  EXPECT_EQ(quit->key->use, gui::KeyUse::installed);
}

TEST(MainMenu, ClipboardKeysAreOnlyShownReloadAndFullScreenWork) {
  const gui::Menu menu = main_menu();
  // These four keys must be shown beside their entries without being installed. Reload below is
  // the opposite case: its key is installed by the menu. Full screen has a third use, hidden.
  for (const char* action : {"win.cut", "win.copy", "win.paste", "win.select-all"}) {
    SCOPED_TRACE(action);
    const gui::MenuItem* item = find(menu, action);
    ASSERT_TRUE(item && item->key);
    EXPECT_EQ(item->key->use, gui::KeyUse::shown);
  }
  EXPECT_EQ(find(menu, "win.reload")->key->accelerator, gui::Accelerator{"<Control>r"});
  EXPECT_EQ(find(menu, "win.reload")->key->use, gui::KeyUse::installed);
  EXPECT_EQ(find(menu, "win.toggle-full-screen")->key->use, gui::KeyUse::hidden);
}

// The window's own key handler runs zoom and find (with Ctrl+= and the
// keypad too); as accelerators they would run twice or never reach the page.
TEST(MainMenu, ZoomAndFindShowTheWindowsKeys) {
  const gui::Menu menu = main_menu();
  struct Case {
    const char* action;
    const char* accelerator;
  };
  // The key is spelled by name after the modifier, so zoom in is "<Control>plus" and not a plus
  // sign.
  for (const Case& c : {Case{"win.zoom-in", "<Control>plus"}, Case{"win.zoom-out", "<Control>minus"},
                        Case{"win.zoom-reset", "<Control>0"}, Case{"win.find", "<Control>f"}}) {
    SCOPED_TRACE(c.action);
    const gui::MenuItem* item = find(menu, c.action);
    ASSERT_TRUE(item && item->key);
    EXPECT_EQ(item->key->accelerator, gui::Accelerator{c.accelerator});
    EXPECT_EQ(item->key->use, gui::KeyUse::shown);
  }
}

TEST(MainMenu, EveryEntryNamesAWindowOrHostAction) {
  // The names stand here without their "win." prefix. A new window entry in the menu has to be
  // added to this list, or the test fails.
  const std::set<std::string_view> window_actions = {
      "undo",     "redo",     "cut",   "copy",    "paste",    "select-all", "reload", "toggle-full-screen",
      "minimize", "maximize", "close", "zoom-in", "zoom-out", "zoom-reset", "find"};
  const std::set<std::string_view> host_actions = {host::actions::kShowWindow, host::actions::kPause,
                                                   host::actions::kKeepTakingJobs, host::actions::kStartAtLogin,
                                                   host::actions::kQuit};
  // The loop binds a member of the temporary menu, which keeps the whole menu alive until the loop
  // ends. Reaching the submenus through a function call instead could leave a dangling reference.
  for (const auto& submenu : main_menu().submenus) {
    for (const auto& item : submenu.items) {
      if (item.action.empty()) continue;  // a separator
      SCOPED_TRACE(item.action);
      const std::string_view action = item.action;
      if (action.starts_with("win.")) {
        // Dropping the four characters of "win." turns "win.zoom-in" into "zoom-in".
        EXPECT_TRUE(window_actions.contains(action.substr(4)));
      } else {
        // The prefix has to be asserted before the cut below, because substr(5) throws on an
        // action shorter than five characters.
        ASSERT_TRUE(action.starts_with("host."));
        EXPECT_TRUE(host_actions.contains(action.substr(5)));
      }
    }
  }
}

}  // namespace
}  // namespace ombrix::window
