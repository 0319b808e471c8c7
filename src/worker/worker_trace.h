#pragma once
// The worker's debug trace lines (product/trace.h): what a scan found and how a
// job ended. They name engines, versions, failure kinds and times only; a
// token, prompt, answer or tool output never reaches them.

#include <chrono>
#include <string>
#include <vector>

#include "engines/engine.h"
#include "engines/job.h"
#include "engines/run_outcome.h"

namespace ombrix::worker {

// "claude_code: ready, version 2.1.31, sign-in subscription" or
// "codex: not ready (not_found)".
[[nodiscard]] std::string describe_engine(const engines::EngineStatus& status);
// How a sign-in was found: "subscription", "api key" or "none".
[[nodiscard]] std::string_view describe_sign_in(engines::AuthKind auth);
// "1.2.3".
[[nodiscard]] std::string describe_version(const engines::Version& version);

// One trace line per scanned engine.
void trace_scan(const std::vector<engines::EngineStatus>& statuses);
// One trace line for a finished job: engine, limit, duration and outcome kind.
void trace_job(const engines::Job& job, const engines::RunOutcome& outcome, std::chrono::milliseconds took);

}  // namespace ombrix::worker
