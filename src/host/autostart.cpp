/*
 * Builds, writes, checks and removes the desktop entry that starts the program in the background
 * at login. The command is first put together as separate words, which are then quoted for Exec
 * and escaped for the key file. The check goes the other way: GLib undoes the escapes, then splits
 * the words as a shell would, so a change to the quoting must keep both directions in step.
 */
#include "host/autostart.h"

#include <glib.h>

#include <memory>
#include <system_error>

#include "platform/private_file.h"
#include "product/identity.h"

namespace ombrix::host {

namespace {

// The program that sets OMBRIX_URL, and that GLib and systemd find whatever
// the launcher's path holds.
constexpr std::string_view kEnv = "/usr/bin/env";

// The entry is a few hundred bytes; a larger file is not ours.
constexpr std::size_t kMaxEntryBytes = 64 * 1024;

// The desktop entry specification's reserved characters in Exec arguments.
constexpr std::string_view kReserved = " \t\n\"'\\><~|&;$*?#`()";

// A key file's string escapes, applied to the value as a whole.
std::string key_file_escaped(std::string_view value) {
  // One pass over the input, so a backslash added here is not escaped again.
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

// Quoting comes first and the key file's escapes last, because a reader undoes them in the reverse
// order. For example, /opt/a$b becomes "/opt/a\$b" with its quotes, and the second step doubles
// the backslash: "/opt/a\\$b".
std::string exec_argument(std::string_view argument) {
  std::string quoted;
  // An empty argument is quoted as well, or it would vanish from the command line.
  const bool reserved = argument.empty() || argument.find_first_of(kReserved) != std::string_view::npos;
  if (reserved) quoted += '"';
  for (char c : argument) {
    if (reserved && (c == '"' || c == '`' || c == '$' || c == '\\')) quoted += '\\';
    quoted += c;
    // A single % starts a field code in Exec, so a literal one is doubled, quoted or not: 50%
    // becomes 50%%.
    if (c == '%') quoted += '%';
  }
  if (reserved) quoted += '"';
  return key_file_escaped(quoted);
}

std::vector<std::string> background_command(const std::filesystem::path& launcher, const url::Url& origin) {
  const std::string service = origin.origin().serialize();
  if (service == product::kDefaultOrigin) return {launcher.string(), "--background"};
  return {std::string(kEnv), std::string(product::kOriginVariable) + "=" + service, launcher.string(), "--background"};
}

std::optional<std::string> autostart_entry_text(const std::filesystem::path& launcher, const url::Url& origin) {
  std::vector<std::string> command = background_command(launcher, origin);
  const std::string path = launcher.string();
  // The check below looks up Exec's first word with its %% still doubled, so a path like
  // /opt/50%/app would not be found there. With env in front, the path is a mere argument.
  if (command.front() != kEnv && path.find('%') != std::string::npos) command.insert(command.begin(), std::string(kEnv));
  // env takes a word with '=' for a variable to set, not for the program to run. Such a path still
  // works when it is the first word itself.
  if (command.front() == kEnv && path.find('=') != std::string::npos) return std::nullopt;
  std::string exec;
  for (const std::string& argument : command) exec += (exec.empty() ? "" : " ") + exec_argument(argument);
  const std::string product(product::kProductName);
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=" + product + "\n"
         "Comment=Takes " + product + " jobs in the background\n"
         "TryExec=" + key_file_escaped(path) + "\n"
         "Exec=" + exec + "\n"
         "Icon=" + std::string(product::kAppId) + "\n"
         "Terminal=false\n"
         "NoDisplay=true\n"
         "X-GNOME-Autostart-enabled=true\n";
}

std::optional<std::string> write_autostart_entry(const std::filesystem::path& entry,
                                                 const std::filesystem::path& launcher, const url::Url& origin) {
  // Made before anything touches the disk, so a refused path leaves an existing entry as it was.
  const std::optional<std::string> text = autostart_entry_text(launcher, origin);
  if (!text) return "could not start at login: the program's path has a '=' in it (" + launcher.string() + ")";
  std::error_code error;
  std::filesystem::create_directories(entry.parent_path(), error);
  if (!error) error = platform::replace_private_file(entry, *text);
  if (error) return "could not write " + entry.string() + ": " + error.message();
  return std::nullopt;
}

bool autostart_entry_would_start(const std::filesystem::path& entry) {
  const std::optional<std::string> text = platform::read_private_file(entry, kMaxEntryBytes);
  if (!text) return false;
  std::unique_ptr<GKeyFile, decltype(&g_key_file_free)> keys(g_key_file_new(), g_key_file_free);
  if (!g_key_file_load_from_data(keys.get(), text->data(), text->size(), G_KEY_FILE_NONE, nullptr)) return false;
  constexpr const char* kGroup = "Desktop Entry";
  const auto flag = [&keys, kGroup](const char* key, bool otherwise) {
    GError* error = nullptr;
    const gboolean value = g_key_file_get_boolean(keys.get(), kGroup, key, &error);
    // A missing key and a value that is not a boolean both set the error, and so give the default.
    if (error != nullptr) {
      g_error_free(error);
      return otherwise;
    }
    return value != FALSE;
  };
  if (flag("Hidden", false) || !flag("X-GNOME-Autostart-enabled", true)) return false;
  // As the desktop looks for a program: a path as it is, a name on PATH;
  // Exec's words split as a shell would, its %% not yet undone.
  const auto runnable = [](const char* program) {
    if (program == nullptr || *program == '\0') return false;
    std::unique_ptr<gchar, decltype(&g_free)> found(g_find_program_in_path(program), g_free);
    return found != nullptr;
  };
  std::unique_ptr<gchar, decltype(&g_free)> try_exec(g_key_file_get_string(keys.get(), kGroup, "TryExec", nullptr),
                                                     g_free);
  // When Exec starts with env, this is the only test that the launcher itself is still there; a
  // missing TryExec is no obstacle.
  if (try_exec && !runnable(try_exec.get())) return false;
  std::unique_ptr<gchar, decltype(&g_free)> exec(g_key_file_get_string(keys.get(), kGroup, "Exec", nullptr), g_free);
  if (!exec) return false;
  gchar** argv = nullptr;
  // GLib reports an error when there are no words, so argv[0] exists after success.
  if (!g_shell_parse_argv(exec.get(), nullptr, &argv, nullptr)) return false;
  const bool starts = runnable(argv[0]);
  g_strfreev(argv);
  return starts;
}

std::optional<std::string> remove_autostart_entry(const std::filesystem::path& entry) {
  std::error_code error;
  // A file that is already gone is not an error here, so removing twice succeeds.
  std::filesystem::remove(entry, error);
  if (error) return "could not remove " + entry.string() + ": " + error.message();
  return std::nullopt;
}

}  // namespace ombrix::host
