#pragma once
// `--forget-this-computer`: undoes what the program set up for this person on
// this computer, so that nothing of it starts or handles anything any more:
// the service is told to drop the pairing (then agents.json goes), and the
// start-at-login entry and the per-user ombrix:// handler are removed. What
// stays (settings, window state, WebKit's storage) is listed in README.md.

#include <cstdio>
#include <filesystem>
#include <optional>

#include "platform/base_dirs.h"
#include "platform/url.h"

namespace ombrix::program {

struct ForgetPlace {
  url::Url origin;
  std::optional<std::filesystem::path> pairing_file;     // agents.json
  std::optional<std::filesystem::path> autostart_entry;  // start at login
  std::optional<std::filesystem::path> handler_entry;    // the per-user ombrix:// handler
  std::optional<std::filesystem::path> mimeapps_list;    // names the handler as the default
};

// The files under the base directories `dirs` (none where no folder is known).
[[nodiscard]] ForgetPlace forget_place(url::Url origin, const platform::BaseDirEnvironment& dirs,
                                       std::optional<std::filesystem::path> autostart_entry);

// Does it, writing to `out` what it did, one line each, and an "ombrix: " line
// for what could not be done. Exit status: 0 when everything is gone, 1 when
// something stays (the service could not be reached: the pairing is kept so
// that it can be tried again).
[[nodiscard]] int forget_this_computer(const ForgetPlace& place, std::FILE* out);

}  // namespace ombrix::program
