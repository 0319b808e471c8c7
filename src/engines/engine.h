#pragma once
// The engine catalogue (the two agent tools in their fixed order) and the result
// of probing one of them. Plain values; the worker thread owns the scan results.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ombrix::engines {

enum class EngineKind { claude_code, codex };

// Catalogue order: scans and reports follow it.
inline constexpr std::array<EngineKind, 2> kEngineKinds = {EngineKind::claude_code, EngineKind::codex};

// The engine id on the wire: "claude_code" or "codex".
[[nodiscard]] constexpr std::string_view to_wire(EngineKind kind) {
  return kind == EngineKind::claude_code ? "claude_code" : "codex";
}
[[nodiscard]] std::optional<EngineKind> engine_from_wire(std::string_view id);

enum class AuthKind { none, subscription, api_key };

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
  EngineKind kind = EngineKind::claude_code;
  std::optional<std::string> path;          // the executable found on the search path
  std::vector<std::string> optional_flags;  // the optional flag when the help text shows it
  std::optional<Version> version;
  AuthKind auth = AuthKind::none;
  std::optional<EngineReason> reason;       // absent: ready

  // The engine may run a job.
  [[nodiscard]] bool ready() const { return path && !reason && version; }
};

}  // namespace ombrix::engines
