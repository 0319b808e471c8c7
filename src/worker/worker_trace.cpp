/*
 * Turns scan results and finished jobs into single trace lines. Both trace functions return before
 * they build any text when tracing is off.
 */
#include "worker/worker_trace.h"

#include "platform/translation.h"
#include "product/trace.h"

namespace ombrix::worker {

std::string_view describe_sign_in(engines::AuthKind auth) {
  switch (auth) {
    // Marked: --status shows them translated (its JSON and the traces do not).
    case engines::AuthKind::subscription: return N_("subscription");
    case engines::AuthKind::api_key: return N_("api key");
    case engines::AuthKind::none: return N_("none");
  }
  // Reached only when the value is none of the three enumerators; the switch has no default.
  return N_("none");
}

std::string describe_version(const engines::Version& version) {
  return std::to_string(version.major) + "." + std::to_string(version.minor) + "." + std::to_string(version.patch);
}

std::string describe_engine(const engines::EngineStatus& status) {
  std::string line(status.engine ? status.engine->id : "?");
  if (!status.ready()) {
    // A status that is not ready and gives no reason is shown as broken.
    return line + ": not ready (" + std::string(engines::to_wire(status.reason.value_or(engines::EngineReason::broken))) +
           ")";
  }
  // The version is read unchecked, so a ready status must carry one.
  return line + ": ready, version " + describe_version(*status.version) + ", sign-in " +
         std::string(describe_sign_in(status.auth));
}

void trace_scan(const std::vector<engines::EngineStatus>& statuses) {
  if (!product::trace_enabled()) return;
  for (const auto& status : statuses) product::trace("scan: " + describe_engine(status));
}

void trace_job(const engines::Job& job, const engines::RunOutcome& outcome, std::chrono::milliseconds took) {
  if (!product::trace_enabled()) return;
  const auto* failure = std::get_if<engines::FailureKind>(&outcome);
  // The limit is in seconds but the duration in milliseconds: a limit of 60 and a run of 1500 ms
  // give "limit 60 s, took 1500 ms". With no failure kind the outcome is the bare word "answer",
  // never its content.
  product::trace("job: engine " + std::string(job.engine ? job.engine->id : "?") + ", limit " +
                 std::to_string(job.timeout_seconds) + " s, took " + std::to_string(took.count()) +
                 " ms, outcome " + (failure ? std::string(engines::to_wire(*failure)) : std::string("answer")));
}

}  // namespace ombrix::worker
