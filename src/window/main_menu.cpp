#include "window/main_menu.h"

#include <string>

#include "host/actions.h"
#include "platform/translation.h"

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
      // TRANSLATORS: "&" marks the letter that chooses an entry with Alt;
      // within one menu, no two entries should share it.
      {_("&ombrix"),
       {MenuItem::check_entry(host(host::actions::kPause), _("&Pause Taking Jobs")),
        MenuItem::check_entry(host(host::actions::kKeepTakingJobs), _("&Keep Taking Jobs When Closed")),
        MenuItem::check_entry(host(host::actions::kStartAtLogin), _("Start at &Login")),
        MenuItem::separator(),
        MenuItem::entry(host(host::actions::kQuit), _("&Quit"), key("CmdOrCtrl+Q"))}},
      // The clipboard keys are shown but left to the web view, which acts on
      // them itself; as accelerators they would never reach it.
      {_("Edit"),
       {MenuItem::entry("win.undo", _("Undo")), MenuItem::entry("win.redo", _("Redo")), MenuItem::separator(),
        MenuItem::entry("win.cut", _("Cu&t"), key("CmdOrCtrl+X", KeyUse::shown)),
        MenuItem::entry("win.copy", _("&Copy"), key("CmdOrCtrl+C", KeyUse::shown)),
        MenuItem::entry("win.paste", _("&Paste"), key("CmdOrCtrl+V", KeyUse::shown)),
        MenuItem::entry("win.select-all", _("Select &All"), key("CmdOrCtrl+A", KeyUse::shown)), MenuItem::separator(),
        MenuItem::entry("win.find", _("&Find…"), key("CmdOrCtrl+F", KeyUse::shown))}},
      // F11 toggles full screen as in every GNOME application.
      {_("View"),
       {MenuItem::entry("win.reload", _("Reload"), key("CmdOrCtrl+R")), MenuItem::separator(),
        // The zoom and find keys are the window's own (gui/window_keys_gtk.cpp),
        // which also take Ctrl+= and the keypad's keys; shown here only.
        MenuItem::entry("win.zoom-in", _("Zoom &In"), key("CmdOrCtrl++", KeyUse::shown)),
        MenuItem::entry("win.zoom-out", _("Zoom &Out"), key("CmdOrCtrl+minus", KeyUse::shown)),
        MenuItem::entry("win.zoom-reset", _("&Actual Size"), key("CmdOrCtrl+0", KeyUse::shown)), MenuItem::separator(),
        MenuItem::entry("win.toggle-full-screen", _("Toggle Full Screen"), key("F11", KeyUse::hidden))}},
      {_("Window"),
       {MenuItem::entry("win.minimize", _("&Minimize")), MenuItem::entry("win.maximize", _("Ma&ximize")),
        MenuItem::separator(), MenuItem::entry("win.close", _("C&lose Window"))}},
  }};
}

}  // namespace ombrix::window
