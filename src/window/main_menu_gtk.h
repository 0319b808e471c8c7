#pragma once
// The main window's menu bar: Edit, View (with the program's own Reload) and Window.

#include <string>
#include <string_view>
#include <variant>

#include "gui/menu.h"

namespace ombrix::gui {
class Application;
}  // namespace ombrix::gui

namespace ombrix::window {

inline constexpr std::string_view kReloadItem = "reload";

// Built once while the application is built.
[[nodiscard]] std::variant<gui::Menu, std::string> build_main_menu(gui::Application& app);
// Reloads the main window's page for the Reload item; ignores every other id.
void on_menu_event(gui::Application& app, std::string_view item_id);

}  // namespace ombrix::window
