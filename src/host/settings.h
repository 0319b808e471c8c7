#pragma once
// The agent host's settings, kept in settings.ini in the program's
// configuration folder (beside the window's state) as a GLib key file:
//
//   [agent-host]
//   keep-taking-jobs=false   the program goes on taking jobs when its window closes
//   paused=false             no new jobs are claimed
//
// plus what the program remembers for itself in the same group: whether it
// has told the person once that it keeps taking jobs, and what the Background
// portal last granted when it runs sandboxed. Other groups and keys in the
// file are left as they are.

#include <filesystem>
#include <optional>

#include "product/diagnostic.h"

namespace ombrix::host {

struct HostSettings {
  bool keep_taking_jobs = false;
  bool paused = false;
  bool told_keeps_taking_jobs = false;  // the notice that it goes on was shown
  bool portal_autostart = false;        // sandboxed: the portal's last answer
  friend bool operator==(const HostSettings&, const HostSettings&) = default;
};

// A settings file larger than this is not read: it was not written by us.
inline constexpr std::uintmax_t kMaxSettingsBytes = 64 * 1024;

struct SettingsRead {
  HostSettings settings;
  std::optional<product::Diagnostic> problem;  // the one line to print
};

// Reads `file`. A missing file gives the defaults silently; one that cannot
// be read, is too large or is not a key file gives the defaults and a line; a
// value that is not true or false gives that setting's default and a line.
[[nodiscard]] SettingsRead read_host_settings(const std::filesystem::path& file);

// Writes `settings` into `file`, keeping whatever else it holds, all at once
// (a new file renamed over the old; a symbolic link there is replaced, not
// followed). The line to print when it fails.
[[nodiscard]] std::optional<product::Diagnostic> write_host_settings(const std::filesystem::path& file,
                                                                     const HostSettings& settings);

}  // namespace ombrix::host
