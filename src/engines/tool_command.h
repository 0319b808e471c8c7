#pragma once
// The command that starts an agent tool, for its probes and for its job runs.

#include <map>
#include <string>
#include <string_view>

#include "platform/process_command.h"

namespace ombrix::engines {

// Variables every tool gets on top of the program's own environment (the
// desktop's proxy, which the desktop gives no program as variables).
using ToolEnvironment = std::map<std::string, std::string>;

// Program `executable`, no arguments yet, the program's environment with PATH
// replaced by `search_path` and `extra` set, standard input from the null
// device, a process group of its own (so the tool and whatever it starts can
// be killed as one), and tied to the spawning thread (the worker thread, which
// lives as long as the program) so that no tool outlives an abrupt end of the
// program.
[[nodiscard]] platform::Command make_tool_command(std::string_view executable, std::string_view search_path,
                                                  const ToolEnvironment& extra = {});

}  // namespace ombrix::engines
