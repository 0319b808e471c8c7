#pragma once
// Attaching the navigation policy to the main window: every navigation of its
// view is put to decide_navigation and the decision carried out. GUI thread only.

#include <memory>

#include "window/window_context.h"
#include "worker/pairing_store.h"

namespace ombrix::gui {
class WebWindow;
}  // namespace ombrix::gui

namespace ombrix::window {

// The policy lives as long as the view. Pairings the service's pages ask for go
// to `store`, and so does the wake-up the detect path asks for.
void attach_navigation_policy(gui::WebWindow& window, std::shared_ptr<WindowContext> context,
                              std::shared_ptr<worker::PairingStore> store);

}  // namespace ombrix::window
