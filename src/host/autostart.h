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
#include <vector>

#include "platform/base_dirs.h"
#include "platform/url.h"

namespace ombrix::host {

// Where the entry goes; nullopt when no configuration folder is known.
[[nodiscard]] std::optional<std::filesystem::path> autostart_entry_path(const platform::BaseDirEnvironment& dirs);

// One argument of an Exec line, quoted as the desktop entry specification
// asks (reserved characters put it in double quotes, inside which double
// quote, backtick, dollar and backslash each take a backslash; % is doubled)
// and escaped as a key file's string value.
[[nodiscard]] std::string exec_argument(std::string_view argument);

// The command that starts the agent host in the background for `origin`:
// the launcher with --background, through env with OMBRIX_URL when the
// origin is not the default one, so that the host started at login works for
// the service the pairing was made with.
[[nodiscard]] std::vector<std::string> background_command(const std::filesystem::path& launcher,
                                                          const url::Url& origin);

// The whole entry for `launcher` and `origin`. A '%' in the launcher's path
// puts /usr/bin/env first: GLib and systemd look for the program before they
// undo the entry's %% quoting. Nothing when env would take the path for a
// variable (a '=' in it).
[[nodiscard]] std::optional<std::string> autostart_entry_text(const std::filesystem::path& launcher,
                                                              const url::Url& origin);

// Writes the entry (all at once; its folder made); the error, if any.
[[nodiscard]] std::optional<std::string> write_autostart_entry(const std::filesystem::path& entry,
                                                               const std::filesystem::path& launcher,
                                                               const url::Url& origin);
// Whether the entry at `entry` would start something at login, as the
// desktop decides it: there, not hidden nor disabled, and its TryExec and the
// program its Exec names are there to run.
[[nodiscard]] bool autostart_entry_would_start(const std::filesystem::path& entry);
// Removes the entry; one that is not there is no error.
[[nodiscard]] std::optional<std::string> remove_autostart_entry(const std::filesystem::path& entry);

}  // namespace ombrix::host
