#pragma once
// Dark mode that follows the desktop: the colour-scheme preference of the
// Settings portal, read at start and followed as it changes, becomes the
// toolkit's preference for a dark theme, which WebKit passes to pages as
// prefers-color-scheme. Without a portal, or without a preference there,
// the toolkit keeps its own setting, and WebKit falls back on a theme whose
// name ends in -dark. GUI thread only.

namespace ombrix::gui {

// Starts reading and following the preference on the session bus; nothing
// waits for the answer.
void follow_desktop_color_scheme();

}  // namespace ombrix::gui
