#pragma once
// The window's part of the start-up trace (product::trace_startup): what the
// view does from the splash page to the web app, heard through WebKit's
// signals. Connected only while the trace is on; off, the window is exactly
// what it is without it.

namespace ombrix::gui {
class WebWindow;
}  // namespace ombrix::gui

namespace ombrix::window {

// Traces, once each: the health check's answer, the request for the web app,
// the first draw of the view after a page was committed ("first paint"), and
// the web app's first finished load.
void trace_window_startup(gui::WebWindow& window);

}  // namespace ombrix::window
