#pragma once
// The main window's handlers beyond page loads: the navigation policy, new-window
// requests, downloads and the recovery from a lost web process. Each attaches
// to the window's view (downloads: to its web context) right after the window
// is created, and lives as long as what it is attached to. GUI thread only.

namespace ombrix::gui {
class Application;
class WebWindow;
}  // namespace ombrix::gui

namespace ombrix::window {

// Puts every navigation of the view to decide_navigation and carries out the
// decision (WindowContext and PairingStore come from `app`).
void attach_navigation_policy(gui::Application& app, gui::WebWindow& window);

// Refuses every new window; web and mail links go to the user's applications.
void attach_new_window_handler(gui::WebWindow& window);

// Saves the view's downloads in the user's download folder and shows each
// finished one in the file manager.
void attach_download_handler(gui::WebWindow& window);

// Reloads the page when the web process crashes or runs out of memory, until
// that has happened too often in a short time.
void attach_crash_recovery(gui::WebWindow& window);

}  // namespace ombrix::window
