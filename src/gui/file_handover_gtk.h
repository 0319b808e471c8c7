#pragma once
// Files for the page as a browser gives them: an image or files on the
// clipboard pasted (Ctrl+V, Shift+Insert, Edit > Paste), and files dropped
// from another program, reach the page as a paste event's clipboardData or
// the drag events' dataTransfer, holding File objects (file_offer.h decides
// what, file_handover.h serves the bytes). Pages that get no files, and
// every drag that starts in the page, keep WebKit's own behaviour. GUI
// thread only; the files are looked at and read on other threads.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace ombrix::gui {

class WebWindow;

struct FileHandoverConfig {
  // The URL scheme that serves the files' bytes; registered on the view's
  // web context, which must not have it yet.
  std::string scheme;
  // The origin that may be handed files while the view shows the page at
  // `uri`; nothing for a page that gets WebKit's own behaviour.
  std::function<std::optional<std::string>(std::string_view uri)> origin_for_page;
};

// Attaches the handover to `window`'s view, for as long as the view lives.
void attach_file_handover(WebWindow& window, FileHandoverConfig config);

}  // namespace ombrix::gui
