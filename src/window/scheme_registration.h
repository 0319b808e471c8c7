#pragma once
// Making this program the user's handler of ombrix:// links, by freedesktop
// conventions: a hidden desktop entry in the user's applications directory,
// then update-desktop-database on that directory and `xdg-mime default` for
// the scheme's type. The desktop side reads and writes the file and runs the
// commands; this file decides their contents. Runs at every start, so a moved
// program is found again.

#include <filesystem>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "product/diagnostic.h"

namespace ombrix::window {

// The message for any failure of the registration (the caller goes on).
[[nodiscard]] product::Diagnostic registration_failure(std::string_view error);

// The text of the handler entry for the program at `program`: a new entry when
// `existing` (the current file, empty when there is none) holds no
// [Desktop Entry] group; otherwise `existing` with its Exec line replaced and
// the scheme's type added to MimeType, every other line kept. A program path
// with control characters cannot be written into an entry and is refused.
[[nodiscard]] std::variant<std::string, product::Diagnostic> scheme_handler_entry(
    std::string_view existing, const std::filesystem::path& program);

// The command lines to run once the entry is written, first to last. Each is a
// program and its arguments, for spawning without a context.
[[nodiscard]] std::vector<std::vector<std::string>> scheme_registration_commands(
    const std::filesystem::path& applications_dir);

}  // namespace ombrix::window
