#pragma once
// The four messages the worker exchanges with the service: the engine report,
// the work claim and the job it may return, the job answer and the unpair
// notice. Builders return JSON values that `call` serialises; readers accept
// any JSON value and never throw.

#include <cstdint>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "engines/engine.h"
#include "engines/job.h"
#include "engines/run_outcome.h"

namespace ombrix::worker {

// How long the service may hold a claim open while it has no work. It stays
// below the client's read time-out so that a quiet long poll never trips it.
inline constexpr int kClaimWaitSeconds = 20;

// The engine report: the application's version text and one engine object per
// engine of the catalogue, in its order. An engine missing from `statuses` is
// reported as not found.
[[nodiscard]] nlohmann::json report_body(std::string_view version,
                                         const std::vector<engines::EngineStatus>& statuses);

// {"wait":20}
[[nodiscard]] nlohmann::json claim_body();

// {}
[[nodiscard]] nlohmann::json unpair_body();

// The answer to `job`: its `hop` and `turn` with either `text` or `failed`.
[[nodiscard]] nlohmann::json answer_body(const engines::Job& job, const engines::RunOutcome& outcome);
// The same for a job known only by its `turn` and `hop` (one the journal kept).
[[nodiscard]] nlohmann::json answer_body(std::string_view turn, std::int64_t hop, const engines::RunOutcome& outcome);

// What an outcome is called where it is shown and kept: "answer", or the
// failure kind.
[[nodiscard]] std::string_view outcome_name(const engines::RunOutcome& outcome);

// Whether the report answer lets this computer claim work: only an explicit
// boolean false forbids it.
[[nodiscard]] bool read_allowed(const nlohmann::json& answer);

struct Refused {};
struct NoWork {};
struct InvalidJob {};
using ClaimAnswer = std::variant<Refused, NoWork, InvalidJob, engines::Job>;

// Reads a claim answer: a `refusal` member (whatever its value) wins, then a
// missing or null `job` means no work, else the job is parsed.
[[nodiscard]] ClaimAnswer read_claim(const nlohmann::json& answer);

}  // namespace ombrix::worker
