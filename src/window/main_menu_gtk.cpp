/*
 * Builds the menu bar and answers its one custom entry. The id kReloadItem ties the two together:
 * the builder gives it to Reload, and the event handler compares incoming ids with it before
 * reloading.
 */
#include "window/main_menu_gtk.h"

#include "gui/application.h"
#include "window/main_window_gtk.h"

namespace ombrix::window {

// The result is always the Menu alternative; no path here returns the string.
std::variant<gui::Menu, std::string> build_main_menu(gui::Application&) {
  using gui::MenuItem;
  using gui::StandardItem;
  // An accelerator that does not parse leaves Reload without one.
  MenuItem reload = MenuItem::custom(std::string(kReloadItem), "Reload",
                                     gui::parse_accelerator("CmdOrCtrl+R"));
  gui::Submenu edit{"Edit",
                        true,
                        {MenuItem::of(StandardItem::undo), MenuItem::of(StandardItem::redo),
                         MenuItem::separator(), MenuItem::of(StandardItem::cut),
                         MenuItem::of(StandardItem::copy), MenuItem::of(StandardItem::paste),
                         MenuItem::of(StandardItem::select_all)}};
  // reload is moved from here and must not be used below.
  gui::Submenu view{"View",
                        true,
                        {std::move(reload), MenuItem::separator(),
                         MenuItem::of(StandardItem::toggle_full_screen)}};
  gui::Submenu window{"Window",
                          true,
                          {MenuItem::of(StandardItem::minimize), MenuItem::of(StandardItem::maximize),
                           MenuItem::separator(), MenuItem::of(StandardItem::close_window)}};
  return gui::Menu{{std::move(edit), std::move(view), std::move(window)}};
}

void on_menu_event(gui::Application& app, std::string_view item_id) {
  if (item_id != kReloadItem) return;
  // Looked up at each event: when no window has the label, the pointer is null and Reload does
  // nothing.
  if (gui::WebWindow* main = app.window(kMainWindowLabel)) main->reload();
}

}  // namespace ombrix::window
