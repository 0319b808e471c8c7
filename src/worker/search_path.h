#pragma once
// The executable search list of the agent tools (also their PATH): the login
// shell's PATH, our own PATH, the usual per-user tool directories and the system
// directories. Built once, on the worker thread.

#include <chrono>
#include <optional>
#include <string>

namespace ombrix::worker {

// An interactive login shell reads start-up files that may wait on the network
// or a slow disk; past this it contributes nothing.
inline constexpr std::chrono::seconds kLoginShellLimit{5};

// The PATH that the user's login shell ($SHELL, else /bin/sh) reports, or
// nothing when it cannot be run, does not finish within `limit`, or does not
// print the value between two markers.
[[nodiscard]] std::optional<std::string> login_shell_path(std::chrono::milliseconds limit = kLoginShellLimit);

struct SearchPathSources {
  std::optional<std::string> login_shell_path;
  std::optional<std::string> path;  // the program's own PATH
  std::optional<std::string> home;  // below it: the per-user tool and nvm directories
};

// Joins the sources in priority order, dropping empty, relative and repeated
// entries (compared as paths, so /usr/bin/ repeats /usr/bin). Empty when an
// entry holds ':', which no PATH can carry.
[[nodiscard]] std::string assemble_search_path(const SearchPathSources& sources);

// assemble_search_path over the login shell, $PATH and $HOME. Never fails; may
// block for the login-shell query.
[[nodiscard]] std::string build_search_path();

}  // namespace ombrix::worker
