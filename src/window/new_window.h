#pragma once
// Requests for a new window (links with a target such as _blank, window.open).
// The application never opens a second window; web and mail links go to the
// user's default applications instead. Runs on the GUI thread.

#include <optional>

#include "platform/url.h"
#include "window/open_outside.h"

namespace ombrix::window {

// What to hand to the opener for a new-window request for `target`; nothing
// for any scheme but http, https and mailto. The window itself is always
// refused.
[[nodiscard]] std::optional<OpenOutside> handle_new_window(const url::Url& target);

}  // namespace ombrix::window
