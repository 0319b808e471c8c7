#pragma once
// The application's one window, labelled "main": the splash page first, the
// injected desktop object on every page, and the page-load handler that keeps
// WindowContext's current page.

#include <memory>
#include <string>
#include <string_view>
#include <variant>

#include "window/window_context.h"
#include "gui/activation.h"
#include "host/agent_link.h"

namespace ombrix::gui {
class Application;
class WebWindow;
struct LocalPages;
}  // namespace ombrix::gui

namespace ombrix::window {

inline constexpr std::string_view kMainWindowLabel = "main";

// Creates the main window on `app` with its handlers attached: the page loads
// keep `context`'s current page, the injected object names the device paired
// with the agent host, and the navigation policy hands pairings and fresh
// looks for the tools to it, all through `agents`. A window after the first is
// presented with `activation`. The error text says why no window could be made.
[[nodiscard]] std::variant<gui::WebWindow*, std::string> create_main_window(
    gui::Application& app, std::shared_ptr<WindowContext> context, std::shared_ptr<host::AgentLink> agents,
    const gui::Activation& activation = {});

// The splash page's three files with their content-security policy, which lets
// the page's script reach the service at `origin`.
[[nodiscard]] gui::LocalPages splash_pages(const url::Url& origin);

}  // namespace ombrix::window
