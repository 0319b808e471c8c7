#pragma once
// The application menu: Edit, View (with the program's own Reload) and Window.

#include <string>
#include <string_view>
#include <variant>

#include "desktop/menu.h"

namespace ombrix::desktop {
class App;
}

namespace ombrix::lib {

inline constexpr std::string_view kReloadItem = "reload";

// Built once while the application is built.
[[nodiscard]] std::variant<desktop::Menu, std::string> build_app_menu(desktop::App& app);
// Reloads the main window's page for the Reload item; ignores every other id.
void on_menu_event(desktop::App& app, std::string_view item_id);

}  // namespace ombrix::lib
