#pragma once
// This process's own command line and working directory, as a later launch
// hands them to the running copy. The entry point takes no arguments, so the
// command line is read back from the kernel.

#include <string>
#include <vector>

namespace ombrix::platform {

// The command line, program path first; empty when it cannot be read.
[[nodiscard]] std::vector<std::string> process_command_line();

// The path of this process's own executable (/proc/self/exe); empty when it
// cannot be read.
[[nodiscard]] std::string process_executable();

// The current working directory; empty when it cannot be read.
[[nodiscard]] std::string process_working_directory();

}  // namespace ombrix::platform
