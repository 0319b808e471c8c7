#pragma once
// The agent tools the program can run, one row each (see engine.h).

#include <span>
#include <string_view>

#include "engines/engine.h"

namespace ombrix::engines {

// Every engine, in the order that scans and reports follow.
[[nodiscard]] std::span<const Engine* const> catalogue();

// The engine whose wire id is `id`, or null.
[[nodiscard]] const Engine* find_engine(std::string_view id);

}  // namespace ombrix::engines
