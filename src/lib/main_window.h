#pragma once
// The application's one window, labelled "main": the splash page first, the
// injected desktop object on every page, and the page-load handler that keeps
// Shell's current page.

#include <string>
#include <string_view>
#include <variant>

namespace ombrix::desktop {
class App;
class Window;
struct LocalPages;
}  // namespace ombrix::desktop

namespace ombrix::lib {

inline constexpr std::string_view kMainWindowLabel = "main";

// Creates the main window from the Shell and Agents state registered on `app`.
// The error text is the shell's.
[[nodiscard]] std::variant<desktop::Window*, std::string> create_main_window(desktop::App& app);

// The splash page's three files with their content-security policy.
[[nodiscard]] desktop::LocalPages splash_pages();

}  // namespace ombrix::lib
