#pragma once
// An application's per-user directories, named by its reverse-domain
// identifier under the freedesktop base directories.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace ombrix::platform {

// The variables that decide where the directories are; nullopt when unset.
struct BaseDirEnvironment {
  std::optional<std::string> xdg_config_home;
  std::optional<std::string> xdg_data_home;
  std::optional<std::string> home;
  std::optional<std::string> xdg_state_home = std::nullopt;
};

// Reads the four variables from this process's environment.
[[nodiscard]] BaseDirEnvironment process_base_dirs();

// $XDG_CONFIG_HOME/<app id>, else $HOME/.config/<app id>; nullopt when neither
// gives an absolute directory.
[[nodiscard]] std::optional<std::filesystem::path> config_dir(const BaseDirEnvironment& env,
                                                              std::string_view app_id);
// $XDG_DATA_HOME/<app id>, else $HOME/.local/share/<app id>; as above.
[[nodiscard]] std::optional<std::filesystem::path> data_dir(const BaseDirEnvironment& env,
                                                            std::string_view app_id);
// $XDG_STATE_HOME/<name>, else $HOME/.local/state/<name>: what a program keeps
// between runs that is neither configuration nor the person's data.
[[nodiscard]] std::optional<std::filesystem::path> state_dir(const BaseDirEnvironment& env,
                                                             std::string_view name);

}  // namespace ombrix::platform
