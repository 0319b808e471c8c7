#pragma once
// Shows the window's own error page (see error_page.h) in place of WebKit's
// when a page cannot be loaded.

#include <string>

namespace ombrix::gui {
class WebWindow;
}  // namespace ombrix::gui

namespace ombrix::window {

// `style` is the splash page's stylesheet, which the error page shares.
void attach_error_page(gui::WebWindow& window, std::string style);

}  // namespace ombrix::window
