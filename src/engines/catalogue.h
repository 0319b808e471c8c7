#pragma once
// What the program knows about each agent tool before it runs it: the command
// name, how to probe it, the oldest usable version and the options a job run
// depends on.

#include <span>
#include <string_view>

#include "engines/engine.h"

namespace ombrix::engines {

struct CatalogueEntry {
  std::string_view command;                     // looked up on the search path
  std::span<const std::string_view> help_args;  // prints the options a job run uses
  std::span<const std::string_view> sign_in_args;
  Version minimum;                              // major and minor count; patch does not
  std::span<const std::string_view> required_flags;
  std::string_view optional_flag;               // passed to a job run when the help shows it
};

[[nodiscard]] const CatalogueEntry& catalogue_entry(EngineKind kind);

}  // namespace ombrix::engines
