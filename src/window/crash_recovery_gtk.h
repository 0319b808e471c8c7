#pragma once
// Attaching the crash recovery to the main window. GUI thread only.

namespace ombrix::gui {
class WebWindow;
}  // namespace ombrix::gui

namespace ombrix::window {

// Reloads the page when the web process crashes or runs out of memory, until
// that has happened too often in a short time.
void attach_crash_recovery(gui::WebWindow& window);

}  // namespace ombrix::window
