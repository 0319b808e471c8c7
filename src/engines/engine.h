#pragma once
// An agent tool as the program knows it, and what probing one finds. Engine is
// one row of the catalogue and carries everything engine-specific: its wire id,
// how to find and probe it, the oldest usable version, the options a run relies
// on, how to read its sign-in, how to prepare a run and how to read the run's
// events. Adding an engine is one adapter file that defines its row, and that
// row's line in the catalogue. Plain values; rows are constants, and the worker
// thread owns the scan results.

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engines/job.h"
#include "engines/prepared_run.h"
#include "engines/run_state.h"
#include "platform/process_probe.h"

namespace simdjson::dom {
class element;
}

namespace ombrix::engines {

struct Engine;

enum class AuthKind { none, subscription, api_key };

// What a tool's answer to its sign-in probe says.
enum class SignIn { subscription, api_key, signed_out, undetermined };

enum class EngineReason { not_found, too_old, signed_out, broken };

[[nodiscard]] constexpr std::string_view to_wire(EngineReason reason) {
  switch (reason) {
    case EngineReason::not_found: return "not_found";
    case EngineReason::too_old: return "too_old";
    case EngineReason::signed_out: return "signed_out";
    case EngineReason::broken: return "broken";
  }
  return "broken";
}

struct Version {
  uint32_t major = 0;
  uint32_t minor = 0;
  uint32_t patch = 0;
  friend bool operator==(const Version&, const Version&) = default;
};

struct EngineStatus {
  const Engine* engine = nullptr;           // the catalogue row that was probed
  std::optional<std::string> path;          // the executable found on the search path
  std::vector<std::string> optional_flags;  // the optional flag when the help text shows it
  std::optional<Version> version;
  AuthKind auth = AuthKind::none;
  std::optional<EngineReason> reason;       // absent: ready

  // The engine may run a job.
  [[nodiscard]] bool ready() const { return path && !reason && version; }
  // The tool's help showed `flag`, so a run may pass it.
  [[nodiscard]] bool shows(std::string_view flag) const {
    return std::find(optional_flags.begin(), optional_flags.end(), flag) != optional_flags.end();
  }
};

struct Engine {
  std::string_view id;                          // on the wire: report keys, a job's "engine"
  std::string_view command;                     // looked up on the search path
  std::span<const std::string_view> help_args;  // prints the options a job run uses
  std::span<const std::string_view> sign_in_args;
  Version minimum;                              // major and minor count; patch does not
  std::span<const std::string_view> required_flags;
  std::string_view optional_flag;               // passed to a job run when the help shows it

  // Reads the answer to the sign-in probe; nothing when the probe did not finish.
  SignIn (*read_sign_in)(const std::optional<platform::ProbeResult>& answer);
  // Writes what the run needs into `workspace` and builds the tool's arguments,
  // input and environment. Nothing when a file cannot be written (the job then
  // fails as engine_failed).
  std::optional<PreparedRun> (*prepare)(const Job& job, const EngineStatus& status,
                                        std::string_view tool_server_url, const std::filesystem::path& workspace);
  // Whether events of this "type" can change a RunState; any other event is
  // passed over without being parsed.
  bool (*reads)(std::string_view event_type);
  // Folds one event of the tool's stream into `state`.
  void (*interpret)(const simdjson::dom::element& event, RunState& state);
};

}  // namespace ombrix::engines
