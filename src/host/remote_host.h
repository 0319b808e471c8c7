#pragma once
// The command line's view of the agent host that runs on this session bus
// (in a window's process or in the background): what it is doing, for
// --status, and the commands --pause, --resume and --quit. None of it needs a
// display. Blocks for the bus, each call bounded.

#include <optional>
#include <string>

#include "worker/status_report.h"

namespace ombrix::host {

// What the running agent host says of itself; not running when none answers
// (or there is no session bus).
[[nodiscard]] worker::HostStatus ask_running_host();

enum class HostCommand { pause, resume, quit };

// Carries `command` out on the running agent host; for quit, waits (bounded)
// until it has gone. The line to print when it could not be done, no agent
// host running included.
[[nodiscard]] std::optional<std::string> command_running_host(HostCommand command);

}  // namespace ombrix::host
