#pragma once
// The main window's menu bar: ombrix (the agent host's commands), Edit, View
// and Window. Entries name actions: "win.…" are the window's own (see
// gui/web_window.h), "host.…" the agent host's (see host/actions.h), wherever
// the host runs.

#include <string_view>

#include "gui/menu.h"

namespace ombrix::window {

// The prefix under which windows get the agent host's actions.
inline constexpr std::string_view kHostActionGroup = "host";

[[nodiscard]] gui::Menu main_menu();

}  // namespace ombrix::window
