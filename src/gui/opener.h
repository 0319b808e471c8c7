#pragma once
// Opening URLs in the user's default applications (browser, mail client,
// telephony handler) through the freedesktop opener, xdg-open.
// Thread contract: open_uri may be called from any thread; it never waits for
// the opener, which may stay in the foreground for as long as the application
// it started runs. A detached thread reaps it and reports how it ended.

#include <functional>
#include <string>
#include <string_view>

namespace ombrix::gui {

// Told why a URL could not be opened: the opener is missing or cannot be
// started (called on the calling thread), or it reported failure (called on
// the reaper thread).
using OpenFailed = std::function<void(std::string_view reason)>;

// Hands `uri` unchanged to xdg-open as its one argument. `uri` must be the
// serialisation of a parsed URL, which begins with a scheme, so the opener can
// never read it as an option.
void open_uri(std::string uri, OpenFailed on_failure);

}  // namespace ombrix::gui
