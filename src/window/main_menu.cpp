#include "window/main_menu.h"

#include <string>

#include "host/actions.h"

namespace ombrix::window {

namespace {

std::string host(std::string_view action) { return std::string(kHostActionGroup) + "." + std::string(action); }

}  // namespace

gui::Menu main_menu() {
  using gui::key;
  using gui::KeyUse;
  using gui::MenuItem;
  // One line per entry: adding a command of the window is a line in
  // gui/web_window_gtk.cpp's kWindowActions and one here.
  return gui::Menu{{
      {"&ombrix",
       {MenuItem::check_entry(host(host::actions::kPause), "&Pause Taking Jobs"),
        MenuItem::check_entry(host(host::actions::kKeepTakingJobs), "&Keep Taking Jobs When Closed"),
        MenuItem::check_entry(host(host::actions::kStartAtLogin), "Start at &Login"),
        MenuItem::separator(),
        MenuItem::entry(host(host::actions::kQuit), "&Quit", key("CmdOrCtrl+Q"))}},
      // The clipboard keys are shown but left to the web view, which acts on
      // them itself; as accelerators they would never reach it.
      {"Edit",
       {MenuItem::entry("win.undo", "Undo"), MenuItem::entry("win.redo", "Redo"), MenuItem::separator(),
        MenuItem::entry("win.cut", "Cu&t", key("CmdOrCtrl+X", KeyUse::shown)),
        MenuItem::entry("win.copy", "&Copy", key("CmdOrCtrl+C", KeyUse::shown)),
        MenuItem::entry("win.paste", "&Paste", key("CmdOrCtrl+V", KeyUse::shown)),
        MenuItem::entry("win.select-all", "Select &All", key("CmdOrCtrl+A", KeyUse::shown)), MenuItem::separator(),
        MenuItem::entry("win.find", "&Find…", key("CmdOrCtrl+F", KeyUse::shown))}},
      // F11 toggles full screen as in every GNOME application.
      {"View",
       {MenuItem::entry("win.reload", "Reload", key("CmdOrCtrl+R")), MenuItem::separator(),
        // The zoom and find keys are the window's own (gui/window_keys_gtk.cpp),
        // which also take Ctrl+= and the keypad's keys; shown here only.
        MenuItem::entry("win.zoom-in", "Zoom &In", key("CmdOrCtrl++", KeyUse::shown)),
        MenuItem::entry("win.zoom-out", "Zoom &Out", key("CmdOrCtrl+minus", KeyUse::shown)),
        MenuItem::entry("win.zoom-reset", "&Actual Size", key("CmdOrCtrl+0", KeyUse::shown)), MenuItem::separator(),
        MenuItem::entry("win.toggle-full-screen", "Toggle Full Screen", key("F11", KeyUse::hidden))}},
      {"Window",
       {MenuItem::entry("win.minimize", "&Minimize"), MenuItem::entry("win.maximize", "Ma&ximize"),
        MenuItem::separator(), MenuItem::entry("win.close", "C&lose Window")}},
  }};
}

}  // namespace ombrix::window
