#pragma once
// Text put into the HTML of the window's own pages.

#include <string>
#include <string_view>

namespace ombrix::window {

// `text` escaped for an element's content and for a quoted attribute value:
// what a server sent or a translation says can then add no markup.
[[nodiscard]] std::string html_text(std::string_view text);

}  // namespace ombrix::window
