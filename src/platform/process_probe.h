#pragma once
// Running a short outside command to completion with a time limit: the
// login-shell query and the engine probes. Runs on the calling thread (the
// worker) plus two detached reader threads per probe that it talks to only
// through one-shot channels.

#include <chrono>
#include <optional>
#include <string>

#include "platform/process_command.h"

namespace ombrix::platform {

struct ProbeResult {
  bool success = false;  // exited with code 0
  std::string output;    // standard output followed directly by standard error
};

struct ProbeTiming {
  // How often the limit is looked at while the command runs; an exit ends the wait at once.
  std::chrono::milliseconds poll_interval{100};
  // How long each output stream may take to arrive after the command ended. A
  // descendant that left the process group can hold a pipe open indefinitely.
  std::chrono::milliseconds stream_wait{2000};
};

// Runs `command` with standard input from the null device and both output
// streams captured. Nothing when it cannot be started, when a reader thread
// cannot be started, or when it has not exited within `limit`. On every path
// its process group and the child are sent SIGKILL and the child is reaped
// before this returns. A stream that is not valid UTF-8, or that does not
// arrive in time, counts as empty; each stream keeps at most its first MiB.
// Its readers end soon after this returns, whatever still holds the pipes.
[[nodiscard]] std::optional<ProbeResult> run_probe(platform::Command command, std::chrono::milliseconds limit,
                                                   const ProbeTiming& timing = {});

}  // namespace ombrix::platform
