#pragma once
// The main window's context menu (see context_menu.h) on WebKit's
// context-menu signal, and the inspector when OMBRIX_DEVTOOLS=1.

namespace ombrix::gui {
class WebWindow;
}  // namespace ombrix::gui

namespace ombrix::window {

void attach_context_menu(gui::WebWindow& window);

}  // namespace ombrix::window
