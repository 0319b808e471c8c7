#pragma once
// Pasted and dropped files for the service's pages of the main window
// (window/file_handover.h decides which). GUI thread only.

#include <memory>

#include "window/window_context.h"

namespace ombrix::gui {
class WebWindow;
}

namespace ombrix::window {

void attach_file_handover(gui::WebWindow& window, std::shared_ptr<WindowContext> context);

}  // namespace ombrix::window
