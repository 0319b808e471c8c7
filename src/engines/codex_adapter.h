#pragma once
// The codex engine: the command line, environment and input of one job run, and
// the reading of the tool's JSON events. Plain functions; the run calls them on
// the worker thread.

#include <filesystem>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "engines/engine.h"
#include "engines/job.h"
#include "engines/prepared_run.h"
#include "engines/run_state.h"

namespace ombrix::engines {

// Every setting travels as a command-line override and the token in the
// environment; nothing is written, so this cannot fail.
[[nodiscard]] PreparedRun prepare_codex(const Job& job, const EngineStatus& status,
                                        std::string_view tool_server_url,
                                        const std::filesystem::path& workspace);

// Folds one event of the tool's stream into `state`.
void interpret_codex(const nlohmann::json& event, RunState& state);

// Whether events of this "type" can change a RunState; any other is ignored, so
// the run need not parse it.
[[nodiscard]] bool codex_reads(std::string_view event_type);

}  // namespace ombrix::engines
