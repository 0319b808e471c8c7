#pragma once
// The application's one window, labelled "main": the splash page first, the
// injected desktop object on every page, and the page-load handler that keeps
// WindowContext's current page.

#include <string>
#include <string_view>
#include <variant>

namespace ombrix::gui {
class Application;
class WebWindow;
struct LocalPages;
}  // namespace ombrix::gui

namespace ombrix::window {

inline constexpr std::string_view kMainWindowLabel = "main";

// Creates the main window from the WindowContext and PairingStore state registered on `app`.
// The error text is the context's.
[[nodiscard]] std::variant<gui::WebWindow*, std::string> create_main_window(gui::Application& app);

// The splash page's three files with their content-security policy.
[[nodiscard]] gui::LocalPages splash_pages();

}  // namespace ombrix::window
