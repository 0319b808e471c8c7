/*
 * Builds the settings common to every tool start; callers such as probe() add the arguments
 * afterwards.
 */
#include "engines/tool_command.h"

#include <string>

namespace ombrix::engines {

platform::Command make_tool_command(std::string_view executable, std::string_view search_path,
                                    const ToolEnvironment& extra) {
  platform::Command command;
  command.program = std::string(executable);
  command.env = extra;
  // Set after `extra` is copied in, so `search_path` wins over a PATH given there.
  command.env["PATH"] = std::string(search_path);
  command.standard_input = platform::Stdio::null_device;
  command.own_process_group = true;
  command.die_with_parent = true;
  return command;
}

}  // namespace ombrix::engines
