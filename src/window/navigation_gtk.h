#pragma once
// Attaching the navigation policy to the main window: every navigation of its
// view is put to decide_navigation and the decision carried out. GUI thread only.

#include <memory>

#include "window/window_context.h"
#include "host/agent_link.h"

namespace ombrix::gui {
class WebWindow;
}  // namespace ombrix::gui

namespace ombrix::window {

// The policy lives as long as the view. Pairings the service's pages ask for go
// to the agent host through `agents`, and so does the fresh look for the agent
// tools that the detect path asks for.
void attach_navigation_policy(gui::WebWindow& window, std::shared_ptr<WindowContext> context,
                              std::shared_ptr<host::AgentLink> agents);

}  // namespace ombrix::window
