#pragma once
// Attaching the new-window handler to the main window. GUI thread only.

namespace ombrix::gui {
class WebWindow;
}  // namespace ombrix::gui

namespace ombrix::window {

// Refuses every new window; web and mail links go to the user's applications.
void attach_new_window_handler(gui::WebWindow& window);

}  // namespace ombrix::window
