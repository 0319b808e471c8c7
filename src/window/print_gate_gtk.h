#pragma once
// WebKit's print signal, answered by the print gate (window/print_gate.h).
// GUI thread only.

#include <memory>

#include "gui/web_window.h"
#include "window/window_context.h"

namespace ombrix::window {

// Decides every print() of the pages in `window` from now on; the service is
// `context`'s origin, the page its committed one.
void attach_print_gate(gui::WebWindow& window, std::shared_ptr<WindowContext> context);

}  // namespace ombrix::window
