/*
 * Inverts to_wire by searching kEngineKinds, so a kind missing there is never recognised.
 */
#include "agents/engine.h"

namespace ombrix::agents {

std::optional<EngineKind> engine_from_wire(std::string_view id) {
  for (EngineKind kind : kEngineKinds) {
    if (to_wire(kind) == id) return kind;
  }
  return std::nullopt;
}

}  // namespace ombrix::agents
