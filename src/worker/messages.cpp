#include "worker/messages.h"

#include <algorithm>
#include <string>

#include "engines/catalogue.h"

namespace ombrix::worker {

namespace {

using nlohmann::json;

// The report is the only place the sign-in kind goes on the wire; `none`
// (signed out, undetermined or not found) is written as null.
json auth_on_wire(engines::AuthKind auth) {
  switch (auth) {
    case engines::AuthKind::subscription: return "subscription";
    case engines::AuthKind::api_key: return "api_key";
    case engines::AuthKind::none: break;
  }
  return nullptr;
}

json engine_object(const engines::EngineStatus& status) {
  json version = nullptr;
  if (status.version) {
    const engines::Version& v = *status.version;
    version = std::to_string(v.major) + "." + std::to_string(v.minor) + "." + std::to_string(v.patch);
  }
  // Ready takes both no reason and a known version; with neither, `ready` is false while `reason`
  // is null.
  return {
      {"auth", auth_on_wire(status.auth)},
      {"ready", !status.reason && status.version.has_value()},
      {"reason", status.reason ? json(engines::to_wire(*status.reason)) : json(nullptr)},
      {"version", std::move(version)},
  };
}

}  // namespace

json report_body(std::string_view version, const std::vector<engines::EngineStatus>& statuses) {
  json by_id = json::object();
  for (const engines::Engine* engine : engines::catalogue()) {
    // Matches by address, so a status must point at the catalogue's own engine object; the first
    // of duplicates wins.
    auto found = std::find_if(statuses.begin(), statuses.end(),
                              [engine](const engines::EngineStatus& s) { return s.engine == engine; });
    engines::EngineStatus missing;
    missing.engine = engine;
    missing.reason = engines::EngineReason::not_found;
    by_id[std::string(engine->id)] = engine_object(found != statuses.end() ? *found : missing);
  }
  return {{"app", version}, {"engines", std::move(by_id)}, {"platform", "linux"}};
}

json claim_body() { return {{"wait", kClaimWaitSeconds}}; }

// A default-constructed json would be sent as null, not {}.
json unpair_body() { return json::object(); }

json answer_body(const engines::Job& job, const engines::RunOutcome& outcome) {
  return answer_body(job.turn, job.hop, outcome);
}

std::string_view outcome_name(const engines::RunOutcome& outcome) {
  if (const auto* failure = std::get_if<engines::FailureKind>(&outcome)) return engines::to_wire(*failure);
  return "answer";
}

json answer_body(std::string_view turn, std::int64_t hop, const engines::RunOutcome& outcome) {
  json body = {{"hop", hop}, {"turn", turn}};
  if (const auto* text = std::get_if<std::string>(&outcome)) {
    body["text"] = *text;
  } else {
    body["failed"] = engines::to_wire(std::get<engines::FailureKind>(outcome));
  }
  return body;
}

bool read_allowed(const json& answer) {
  if (!answer.is_object()) return true;
  auto it = answer.find("allowed");
  // The type is checked before get<bool>(), which throws on anything else; {"allowed": 0}
  // therefore still allows.
  return it == answer.end() || !it->is_boolean() || it->get<bool>();
}

}  // namespace ombrix::worker
