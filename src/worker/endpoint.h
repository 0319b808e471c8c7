#pragma once
// The service's work endpoints under /api/assist/: the only four names the
// worker ever posts to.

#include <string_view>

namespace ombrix::worker {

enum class Endpoint { report, claim, answer, unpair };

// The endpoint name on the wire, the last segment of its path.
[[nodiscard]] constexpr std::string_view to_wire(Endpoint endpoint) {
  switch (endpoint) {
    case Endpoint::report: return "agent-report";
    case Endpoint::claim: return "agent-claim";
    case Endpoint::answer: return "agent-answer";
    case Endpoint::unpair: return "agent-unpair";
  }
  return "agent-report";
}

}  // namespace ombrix::worker
