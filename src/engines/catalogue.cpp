/*
 * Keeps one static table of engine pointers behind both the listing and the id lookup, so a new
 * row reaches both and results never dangle.
 */
#include "engines/catalogue.h"

#include <array>

#include "engines/claude_adapter.h"
#include "engines/codex_adapter.h"

namespace ombrix::engines {
namespace {

constexpr std::array<const Engine*, 2> kCatalogue = {&kClaudeCode, &kCodex};

}  // namespace

std::span<const Engine* const> catalogue() { return kCatalogue; }

const Engine* find_engine(std::string_view id) {
  for (const Engine* engine : kCatalogue) {
    if (engine->id == id) return engine;
  }
  return nullptr;
}

}  // namespace ombrix::engines
