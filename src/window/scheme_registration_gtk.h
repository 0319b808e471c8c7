#pragma once
// Making this program the desktop's handler of ombrix:// links: writes the
// handler entry into the user's applications directory, then runs
// update-desktop-database and xdg-mime on it where the registration is not in
// place already (see scheme_registration.h for what is written and run).

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include "product/diagnostic.h"

namespace ombrix::window {

// Each desktop tool gets this long; one that takes longer counts as failed.
// Generous, since xdg-mime asks the desktop environment's own tools.
inline constexpr std::chrono::seconds kRegistrationToolLimit{10};

// Registers `program` as the handler, with the entry in `applications_dir`.
// The line to print on failure. Blocks for the tools it runs.
[[nodiscard]] std::optional<product::Diagnostic> register_scheme(const std::filesystem::path& applications_dir,
                                                                 const std::filesystem::path& program);

// register_scheme for `launcher` (the program the desktop runs for a link; this
// program's own path when empty) in $XDG_DATA_HOME/applications, on a thread
// of its own so that the window does not wait for the tools; a failure writes
// the one registration line to standard error.
void register_scheme_in_background(std::filesystem::path launcher);

}  // namespace ombrix::window
