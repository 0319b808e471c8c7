#pragma once
// The main window's context menu, which fits an app window rather than a
// browser: no entry opens another WebKit window, the inspector only for
// developers, and a link offers "Open Link in Browser" (for the links a
// new-window request hands to the browser, see new_window.h) and
// "Copy Link Address".

#include <optional>
#include <string_view>

namespace ombrix::window {

// WebKit's own entries, as far as the menu decides about them.
enum class ContextEntry {
  open_in_new_window,  // a link, image, frame, video or audio in a new window
  copy_link_location,  // replaced by our "Copy Link Address"
  inspect_element,
  other,               // everything else stays as WebKit offers it
};

// Whether WebKit's `entry` stays in the menu; `devtools` keeps the inspector.
[[nodiscard]] bool keeps_context_entry(ContextEntry entry, bool devtools);

// Whether OMBRIX_DEVTOOLS (nullopt when unset) asks for the inspector: only
// the value 1 does.
[[nodiscard]] bool devtools_wanted(std::optional<std::string_view> variable);

}  // namespace ombrix::window
