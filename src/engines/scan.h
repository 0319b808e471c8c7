#pragma once
// Finding and probing the agent tools. Runs on the worker thread and blocks it:
// each found tool costs three probe runs, one after the other.

#include <chrono>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "engines/engine.h"
#include "engines/tool_command.h"

namespace ombrix::engines {

// A hung tool must not stall the worker's report for long; a healthy one
// answers these in well under a second.
inline constexpr std::chrono::seconds kEngineProbeLimit{15};

// The first regular file with an execute bit named like the engine's command
// in the directories of `search_path`, symbolic links followed.
[[nodiscard]] std::optional<std::filesystem::path> locate_engine(const Engine& engine, std::string_view search_path);

// One status per engine, in catalogue order: located, then asked for its version,
// its help and its sign-in state, each probe bounded by `probe_limit` and
// given `extra` in its environment.
[[nodiscard]] std::vector<EngineStatus> scan_engines(std::string_view search_path,
                                                     std::chrono::milliseconds probe_limit = kEngineProbeLimit,
                                                     const ToolEnvironment& extra = {});

}  // namespace ombrix::engines
