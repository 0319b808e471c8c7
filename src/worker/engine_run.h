#pragma once
// One job run through one engine tool: the adapter prepares the command line,
// the tool runs in the job's workspace with its event stream read line by line
// until the turn ends or the job's time limit passes, and what it said becomes
// the outcome. Runs on the calling thread (the worker) plus three detached
// helper threads per run that it talks to only through channels.

#include <chrono>
#include <filesystem>
#include <string_view>

#include "engines/engine.h"
#include "engines/job.h"
#include "engines/run_outcome.h"
#include "engines/tool_command.h"
#include "platform/url.h"

namespace ombrix::worker {

struct EngineRunTiming {
  // The longest wait for one line, so the deadline is looked at at least this often.
  std::chrono::milliseconds line_wait{500};
  // A tool that closed its output gets this long to exit on its own; an exit
  // with code 0 lets an answer count without an end-of-turn event.
  std::chrono::milliseconds exit_grace{5000};
  std::chrono::milliseconds exit_poll{100};
  // Once the tool (its supervisor) has exited, how long its output may stay
  // open (held by a process outside its tree) before the run ends on what was
  // read.
  std::chrono::milliseconds stream_grace{2000};
  // A descendant that left the process group can hold standard error open.
  std::chrono::milliseconds tail_wait{2000};
  // How long what the tool started may go on running after the tool exited
  // (holding its output open, say) before all of it is ended.
  std::chrono::milliseconds descendant_grace{2000};
};

// Runs `job` through the engine described by `status` (ready) with PATH =
// `search_path` and `tool_env` in its environment, in `workspace` (which must
// exist with its `work` directory).
// Blocks for at most the job's time limit plus the grace and tail waits. The
// tool runs under a supervisor that ends every process it started, whatever
// group or session they moved to, before this returns, and removes the
// workspace itself if the program dies first. A tool that kills or stops its
// supervisor fails the job (engine_failed): its process group is killed and
// the workspace removed, but what left that group may run on.
[[nodiscard]] engines::RunOutcome run_engine(const url::Url& origin, const engines::Job& job,
                                             const engines::EngineStatus& status, std::string_view search_path,
                                             const std::filesystem::path& workspace,
                                             const EngineRunTiming& timing = {},
                                             const engines::ToolEnvironment& tool_env = {});

}  // namespace ombrix::worker
