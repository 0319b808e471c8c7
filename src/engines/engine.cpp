/*
 * Finds the engine kind whose wire text equals an id, else nothing.
 */
#include "engines/engine.h"

namespace ombrix::engines {

std::optional<EngineKind> engine_from_wire(std::string_view id) {
  for (EngineKind kind : kEngineKinds) {
    if (to_wire(kind) == id) return kind;
  }
  return std::nullopt;
}

}  // namespace ombrix::engines
