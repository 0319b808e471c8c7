/*
 * Builds, writes and removes the desktop entry that starts the launcher with --background at
 * login. The entry's place comes from the configuration folder and its text from the launcher's
 * path, which passes through two layers of quoting on its way into Exec. Writing and removing
 * report a file error as a message and success as nullopt.
 */
#include "host/autostart.h"

#include <system_error>

#include "platform/private_file.h"
#include "product/identity.h"

namespace ombrix::host {

namespace {

// The desktop entry specification's reserved characters in Exec arguments.
constexpr std::string_view kReserved = " \t\n\"'\\><~|&;$*?#`()";

// A key file's string escapes, applied to the value as a whole.
std::string key_file_escaped(std::string_view value) {
  std::string out;
  for (char c : value) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      default: out += c;
    }
  }
  return out;
}

}  // namespace

std::optional<std::filesystem::path> autostart_entry_path(const platform::BaseDirEnvironment& dirs) {
  // The base-directory rule of config_dir gives $XDG_CONFIG_HOME/autostart.
  auto folder = platform::config_dir(dirs, "autostart");
  if (!folder) return std::nullopt;
  return *folder / (std::string(product::kAppId) + ".desktop");
}

std::string exec_argument(std::string_view argument) {
  std::string quoted;
  // An empty argument is quoted too, as it would otherwise vanish from the command line.
  const bool reserved = argument.empty() || argument.find_first_of(kReserved) != std::string_view::npos;
  if (reserved) quoted += '"';
  for (char c : argument) {
    if (reserved && (c == '"' || c == '`' || c == '$' || c == '\\')) quoted += '\\';
    quoted += c;
    // Doubled with or without quotes, since a single % starts a field code in Exec: 50% becomes
    // 50%%.
    if (c == '%') quoted += '%';
  }
  if (reserved) quoted += '"';
  // Escaping comes last because a reader undoes it first. For a$b the loop gives "a\$b" and this
  // step "a\\$b"; in the other order the quoting backslash would stand unescaped in the file.
  return key_file_escaped(quoted);
}

std::string autostart_entry_text(const std::filesystem::path& launcher) {
  const std::string product(product::kProductName);
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=" + product + "\n"
         "Comment=Takes " + product + " jobs in the background\n"
         "Exec=" + exec_argument(launcher.string()) + " --background\n"
         "Icon=" + std::string(product::kAppId) + "\n"
         "Terminal=false\n"
         "NoDisplay=true\n"
         "X-GNOME-Autostart-enabled=true\n";
}

std::optional<std::string> write_autostart_entry(const std::filesystem::path& entry,
                                                 const std::filesystem::path& launcher) {
  std::error_code error;
  std::filesystem::create_directories(entry.parent_path(), error);
  // Skipped when the folder could not be made, so the message carries that first error.
  if (!error) error = platform::replace_private_file(entry, autostart_entry_text(launcher));
  if (error) return "could not write " + entry.string() + ": " + error.message();
  return std::nullopt;
}

std::optional<std::string> remove_autostart_entry(const std::filesystem::path& entry) {
  std::error_code error;
  // For a missing entry this returns false and leaves error clear, which counts as success.
  std::filesystem::remove(entry, error);
  if (error) return "could not remove " + entry.string() + ": " + error.message();
  return std::nullopt;
}

}  // namespace ombrix::host
