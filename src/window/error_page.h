#pragma once
// The page the window shows when a page cannot be loaded (the service is
// unreachable, say): the splash page's look, light or dark as the desktop
// prefers, with WebKit's reason and a button that tries the page again; while
// there is no network it says that the page loads again by itself once the
// network is back, which the window then does.
// WebKit's own is a bare line of text on white.

#include <string>
#include <string_view>

namespace ombrix::window {

// The page's HTML, with `style` (the splash page's stylesheet) inline and
// `reason` as text; `offline`: no network is available now.
[[nodiscard]] std::string error_page(std::string_view style, std::string_view reason, bool offline);

}  // namespace ombrix::window
