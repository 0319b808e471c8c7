#pragma once
// Start-up work that can wait until the window shows the web app, so that it
// does not compete with WebKit for the machine while the first pages load:
// registering the ombrix:// links and loading the spelling dictionaries.

#include <functional>

namespace ombrix::gui {
class WebWindow;
}  // namespace ombrix::gui

namespace ombrix::window {

// The splash page hands over within its health check's 10 s; a service that
// does not answer keeps the window on it, and the work then waits no longer.
inline constexpr unsigned kWebAppWaitSeconds = 15;

// Runs `work` once on the GUI thread: when the first page of the web app (any
// page but the local splash page) has finished loading, or kWebAppWaitSeconds
// after the splash page finished, whichever comes first.
void after_web_app_loaded(gui::WebWindow& window, std::function<void()> work);

}  // namespace ombrix::window
