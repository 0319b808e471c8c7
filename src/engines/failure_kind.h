#pragma once
// The closed set of failure kinds that a job can end with on the service's side.

#include <string_view>

namespace ombrix::engines {

enum class FailureKind {
  engine_missing,
  engine_failed,
  usage_limit,
  signed_out,
  timeout,
};

[[nodiscard]] constexpr std::string_view to_wire(FailureKind kind) {
  switch (kind) {
    case FailureKind::engine_missing: return "engine_missing";
    case FailureKind::engine_failed: return "engine_failed";
    case FailureKind::usage_limit: return "usage_limit";
    case FailureKind::signed_out: return "signed_out";
    case FailureKind::timeout: return "timeout";
  }
  return "engine_failed";
}

}  // namespace ombrix::engines
