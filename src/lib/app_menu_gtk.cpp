/*
 * Builds the application menu and answers the one item in it that the program handles itself. The
 * two functions share kReloadItem: build_app_menu gives that id to the Reload item, and
 * on_menu_event compares incoming ids with it. The other entries are StandardItem values or
 * separators, with no handler here.
 */
#include "lib/app_menu.h"

#include "desktop/app.h"
#include "lib/main_window.h"

namespace ombrix::lib {

// Always returns the Menu alternative; no path here produces the error string.
std::variant<desktop::Menu, std::string> build_app_menu(desktop::App&) {
  using desktop::MenuItem;
  using desktop::StandardItem;
  // An accelerator that does not parse leaves Reload without one.
  MenuItem reload = MenuItem::custom(std::string(kReloadItem), "Reload",
                                     desktop::parse_accelerator("CmdOrCtrl+R"));
  desktop::Submenu edit{"Edit",
                        true,
                        {MenuItem::of(StandardItem::undo), MenuItem::of(StandardItem::redo),
                         MenuItem::separator(), MenuItem::of(StandardItem::cut),
                         MenuItem::of(StandardItem::copy), MenuItem::of(StandardItem::paste),
                         MenuItem::of(StandardItem::select_all)}};
  desktop::Submenu view{"View",
                        true,
                        {std::move(reload), MenuItem::separator(),
                         MenuItem::of(StandardItem::toggle_full_screen)}};
  desktop::Submenu window{"Window",
                          true,
                          {MenuItem::of(StandardItem::minimize), MenuItem::of(StandardItem::maximize),
                           MenuItem::separator(), MenuItem::of(StandardItem::close_window)}};
  return desktop::Menu{{std::move(edit), std::move(view), std::move(window)}};
}

void on_menu_event(desktop::App& app, std::string_view item_id) {
  if (item_id != kReloadItem) return;
  // Looks the window up by label at each event instead of keeping a pointer, so Reload does
  // nothing when there is no main window.
  if (desktop::Window* main = app.window(kMainWindowLabel)) main->reload();
}

}  // namespace ombrix::lib
