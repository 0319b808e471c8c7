#pragma once
// Where the agent host finds what it keeps, and how it is started again: the
// same for the window program and for ombrix-desktop --background.

#include <filesystem>
#include <optional>

#include "host/hand_over.h"
#include "platform/base_dirs.h"
#include "platform/url.h"

namespace ombrix::host {

struct HostPlace {
  url::Url origin;
  std::optional<std::filesystem::path> pairing_file;   // agents.json; none: memory only
  std::optional<std::filesystem::path> settings_file;  // settings.ini; none: defaults, not kept
  std::filesystem::path launcher;  // ombrix-desktop's own path
  // Start at login: the autostart entry (none: no configuration folder), or,
  // sandboxed, the Background portal.
  std::optional<std::filesystem::path> autostart_entry;
  bool sandboxed = false;
  // The job journal's folder, under the state folder; none: memory only.
  std::optional<std::filesystem::path> journal_folder = std::nullopt;
  // What the process before this one held (a window's process that turned
  // into the background host): used instead of the files.
  std::optional<HandOver> handed_over = std::nullopt;
};

// The files under the base directories `dirs`: agents.json in the data
// folder, settings.ini in the configuration folder, the autostart entry, the
// job journal in the state folder.
[[nodiscard]] HostPlace host_place(url::Url origin, const platform::BaseDirEnvironment& dirs,
                                   std::filesystem::path launcher, bool sandboxed);

}  // namespace ombrix::host
