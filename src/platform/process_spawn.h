#pragma once
// Starting outside processes. Every child of the program starts here, so every
// child gets the same hygiene: close-on-exec pipes, no descriptor inherited but
// its three standard streams (no X, D-Bus or network sockets leak into tools),
// default signal dispositions and an empty signal mask.

#include <variant>

#include "platform/fd.h"
#include "platform/process_child.h"
#include "platform/process_command.h"

namespace ombrix::platform {

struct Spawned {
  Child child;
  // The parent's ends of the streams that the command asked to be piped; the
  // others are invalid.
  Fd standard_input;   // write end
  Fd standard_output;  // read end
  Fd standard_error;   // read end
};

struct SpawnFailure {
  int error = 0;  // errno: the program is missing, not executable, the directory is bad, ...
};

using SpawnResult = std::variant<Spawned, SpawnFailure>;

// Starts the command. Failures before or during exec (including a missing
// program or working directory) come back as SpawnFailure with no child left.
[[nodiscard]] SpawnResult spawn(const Command& command);

}  // namespace ombrix::platform
