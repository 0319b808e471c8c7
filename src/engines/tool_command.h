#pragma once
// The command that starts an agent tool, for its probes and for its job runs.

#include <string_view>

#include "platform/process_command.h"

namespace ombrix::engines {

// Program `executable`, no arguments yet, the program's environment with PATH
// replaced by `search_path`, standard input from the null device, a process
// group of its own (so the tool and whatever it starts can be killed as one),
// and tied to the spawning thread (the worker thread, which lives as long as
// the program) so that no tool outlives an abrupt end of the program.
[[nodiscard]] platform::Command make_tool_command(std::string_view executable, std::string_view search_path);

}  // namespace ombrix::engines
