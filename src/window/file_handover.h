#pragma once
// Which pages of the main window are handed files that are pasted or dropped
// (gui/file_handover_gtk.h): the service's own pages, and nothing else. Other
// sites a redirect may show, and the program's local pages, keep WebKit's
// behaviour.

#include <optional>
#include <string>
#include <string_view>

#include "platform/url.h"

namespace ombrix::window {

// The scheme whose addresses serve the handed files' bytes.
inline constexpr std::string_view kHandoverScheme = "ombrix-file";

// The origin that may fetch the files while the window shows `page`: the
// service's, when the page is of it; nothing otherwise.
[[nodiscard]] std::optional<std::string> handover_origin(std::string_view page, const url::Url& service_origin);

}  // namespace ombrix::window
