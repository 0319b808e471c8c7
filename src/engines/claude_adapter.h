#pragma once
// The claude_code engine: the files, command line and input of one job run, and
// the reading of the tool's stream-json events. Plain functions; the run calls
// them on the worker thread.

#include <filesystem>
#include <optional>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "engines/engine.h"
#include "engines/job.h"
#include "engines/prepared_run.h"
#include "engines/run_state.h"

namespace ombrix::engines {

// Writes system.md and mcp.json into `workspace` and builds the command line.
// Nothing when a file cannot be written (the job then fails as engine_failed).
[[nodiscard]] std::optional<PreparedRun> prepare_claude(const Job& job,
                                                        const EngineStatus& status,
                                                        std::string_view tool_server_url,
                                                        const std::filesystem::path& workspace);

// Folds one event of the tool's stream into `state`.
void interpret_claude(const nlohmann::json& event, RunState& state);

// Whether events of this "type" can change a RunState; any other is ignored, so
// the run need not parse it.
[[nodiscard]] bool claude_reads(std::string_view event_type);

}  // namespace ombrix::engines
