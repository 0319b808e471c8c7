#pragma once
// Attaching the download handler to the main window. GUI thread only.

namespace ombrix::gui {
class WebWindow;
}  // namespace ombrix::gui

namespace ombrix::window {

// Saves the view's downloads in the user's download folder and shows each
// finished one in the file manager.
void attach_download_handler(gui::WebWindow& window);

}  // namespace ombrix::window
