/*
 * Works out per-user directories from environment values. The variables are first copied into a
 * BaseDirEnvironment, and the three lookups then work from that copy alone, sharing one rule: the
 * specific variable, else a folder under home, else nothing. Paths are only composed here, not
 * created or looked up on disk.
 */
#include "platform/base_dirs.h"

#include <cstdlib>

namespace ombrix::platform {

namespace {

std::optional<std::string> variable(const char* name) {
  const char* value = std::getenv(name);
  // Unset gives nullopt, while set but empty gives an empty string, which usable() turns down
  // later.
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

// The base-directory convention ignores empty and relative values: a relative
// one would put the pairing wherever the program happened to be started.
bool usable(const std::optional<std::string>& dir) {
  return dir && !dir->empty() && (*dir)[0] == '/';
}

std::optional<std::filesystem::path> app_dir(const std::optional<std::string>& xdg,
                                             const BaseDirEnvironment& env,
                                             const char* home_relative, std::string_view app_id) {
  std::filesystem::path base;
  if (usable(xdg)) {
    base = *xdg;
  } else if (usable(env.home)) {
    base = std::filesystem::path(*env.home) / home_relative;
  } else {
    return std::nullopt;
  }
  // An absolute app_id would replace base entirely, since that is how path's operator/ works.
  return base / app_id;
}

}  // namespace

BaseDirEnvironment process_base_dirs() {
  // The values fill the fields by position, with HOME third; all are the same type, so a swap
  // would still compile.
  return {variable("XDG_CONFIG_HOME"), variable("XDG_DATA_HOME"), variable("HOME"), variable("XDG_STATE_HOME")};
}

std::optional<std::filesystem::path> config_dir(const BaseDirEnvironment& env, std::string_view app_id) {
  return app_dir(env.xdg_config_home, env, ".config", app_id);
}

std::optional<std::filesystem::path> data_dir(const BaseDirEnvironment& env, std::string_view app_id) {
  return app_dir(env.xdg_data_home, env, ".local/share", app_id);
}

std::optional<std::filesystem::path> state_dir(const BaseDirEnvironment& env, std::string_view name) {
  return app_dir(env.xdg_state_home, env, ".local/state", name);
}

}  // namespace ombrix::platform
