#pragma once
// The demo web app's page content for /app: sign in, pair this computer,
// detect tools, the last engine report, a form that sends a job to an engine,
// and the jobs with their tool calls and answers. The page asks the desktop
// window to act by navigating to its reserved paths, and talks to DemoArea's
// endpoints for everything else.

#include <string>

namespace devservice {

// Markup, style and script of the demo, for the body of /app.
[[nodiscard]] std::string demo_panel();

}  // namespace devservice
