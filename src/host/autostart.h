#pragma once
// Start at login: the freedesktop autostart entry that starts the agent host
// in the background when the person logs in,
// $XDG_CONFIG_HOME/autostart/app.ombrix.desktop.desktop, whose Exec is the
// launcher's own path with --background. (Sandboxed, the Background portal
// keeps the entry instead; see background_portal.h.)

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/base_dirs.h"

namespace ombrix::host {

// Where the entry goes; nullopt when no configuration folder is known.
[[nodiscard]] std::optional<std::filesystem::path> autostart_entry_path(const platform::BaseDirEnvironment& dirs);

// One argument of an Exec line, quoted as the desktop entry specification
// asks (reserved characters put it in double quotes, inside which double
// quote, backtick, dollar and backslash each take a backslash; % is doubled)
// and escaped as a key file's string value.
[[nodiscard]] std::string exec_argument(std::string_view argument);

// The whole entry for `launcher`.
[[nodiscard]] std::string autostart_entry_text(const std::filesystem::path& launcher);

// Writes the entry (all at once; its folder made); the error, if any.
[[nodiscard]] std::optional<std::string> write_autostart_entry(const std::filesystem::path& entry,
                                                               const std::filesystem::path& launcher);
// Removes the entry; one that is not there is no error.
[[nodiscard]] std::optional<std::string> remove_autostart_entry(const std::filesystem::path& entry);

}  // namespace ombrix::host
