#include "window/scheme_registration_gtk.h"

#include <gio/gio.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>
#include <thread>
#include <variant>

#include "platform/command_line.h"
#include "platform/gobject_ptr.h"
#include "platform/process_spawn.h"
#include "product/identity.h"
#include "product/trace.h"
#include "window/scheme_registration.h"

namespace ombrix::window {

namespace {

using Clock = std::chrono::steady_clock;

using platform::GCharPtr;
using platform::GErrorPtr;
using platform::GObjectPtr;

// Registration files that are larger than this are not ours nor the
// desktop tools', and are not read whole.
constexpr gsize kMaxRegistrationFile = 1024 * 1024;

struct FileText {
  std::string text;  // empty when there is no such file
  std::optional<std::string> error;
};

FileText read_text(const std::filesystem::path& file) {
  GError* raw = nullptr;
  GObjectPtr<GFile> handle(g_file_new_for_path(file.c_str()));
  GObjectPtr<GFileInputStream> stream(g_file_read(handle.get(), nullptr, &raw));
  GErrorPtr error(raw);
  if (!stream) {
    if (g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_NOT_FOUND)) return {};
    return {{}, std::string(error->message)};
  }
  // One byte more than the limit, to tell a file at the limit from a longer one.
  std::string text(kMaxRegistrationFile + 1, '\0');
  gsize read = 0;
  if (!g_input_stream_read_all(G_INPUT_STREAM(stream.get()), text.data(), text.size(), &read, nullptr, &raw)) {
    GErrorPtr failed(raw);
    return {{}, std::string(failed->message)};
  }
  if (read > kMaxRegistrationFile) return {{}, "it is larger than 1 MiB"};
  text.resize(read);
  return {std::move(text), std::nullopt};
}

// The texts of the desktop's mimeapps.list files, in the order that decides;
// one that cannot be read counts as naming nothing.
std::vector<std::string> mimeapps_texts() {
  MimeappsDirs dirs;
  dirs.config_home = g_get_user_config_dir();
  for (const gchar* const* dir = g_get_system_config_dirs(); *dir != nullptr; ++dir) {
    dirs.config_dirs += std::string(*dir) + ":";
  }
  dirs.data_home = g_get_user_data_dir();
  for (const gchar* const* dir = g_get_system_data_dirs(); *dir != nullptr; ++dir) {
    dirs.data_dirs += std::string(*dir) + ":";
  }
  const char* desktop = g_getenv("XDG_CURRENT_DESKTOP");
  dirs.current_desktop = desktop != nullptr ? desktop : "";
  std::vector<std::string> texts;
  for (const std::filesystem::path& list : mimeapps_lists(dirs)) texts.push_back(read_text(list).text);
  return texts;
}

// Writes through a temporary file and a rename, so a crash never leaves a
// half-written entry for the desktop to read.
std::optional<std::string> write_entry(const std::filesystem::path& file, const std::string& text) {
  GError* raw = nullptr;
  if (g_file_set_contents(file.c_str(), text.data(), static_cast<gssize>(text.size()), &raw)) return std::nullopt;
  platform::GErrorPtr error(raw);
  return std::string(error->message);
}

// Runs one desktop tool, found on PATH, with no input and its output dropped.
// It and whatever it started in its group are killed and reaped before this
// returns, also when it runs past the limit.
std::optional<std::string> run_tool(const std::vector<std::string>& argv) {
  const std::string& name = argv.front();
  platform::GCharPtr found(g_find_program_in_path(name.c_str()));
  if (!found) return name + " was not found";
  platform::Command command;
  command.program = found.get();
  command.args.assign(argv.begin() + 1, argv.end());
  command.own_process_group = true;
  command.die_with_parent = true;  // this thread waits for it, so it outlives the tool
  platform::SpawnResult started = platform::spawn(command);
  if (const auto* failure = std::get_if<platform::SpawnFailure>(&started)) {
    return "cannot start " + name + ": " + std::strerror(failure->error);
  }
  platform::Child& child = std::get<platform::Spawned>(started).child;

  const platform::ExitCheck check = child.wait_until(Clock::now() + kRegistrationToolLimit);
  (void)child.kill_and_reap();

  if (const auto* failed = std::get_if<platform::WaitFailed>(&check)) {
    return "cannot wait for " + name + ": " + std::strerror(failed->error);
  }
  const auto* exit = std::get_if<platform::ExitStatus>(&check);
  if (exit == nullptr) {
    return name + " did not finish within " + std::to_string(kRegistrationToolLimit.count()) + " seconds";
  }
  if (exit->success()) return std::nullopt;
  if (exit->code) return name + " exited with status " + std::to_string(*exit->code);
  return name + " was ended by signal " + std::to_string(exit->signal);
}

// Whether an installed entry of this program in a system data folder (as a
// package puts it in /usr/share/applications) already hands ombrix:// links
// to `program`; then the desktop needs no entry of the person's own.
bool installed_entry_handles_links(const std::filesystem::path& program) {
  const std::string entry_name = std::string(product::kAppId) + ".desktop";
  std::error_code error;
  const std::filesystem::path self = std::filesystem::weakly_canonical(program, error);
  if (error) return false;
  for (const gchar* const* dir = g_get_system_data_dirs(); *dir != nullptr; ++dir) {
    const FileText entry = read_text(std::filesystem::path(*dir) / "applications" / entry_name);
    const std::optional<std::string> runs = installed_handler_program(entry.text);
    if (!runs) continue;
    platform::GCharPtr found(g_find_program_in_path(runs->c_str()));
    if (!found) continue;
    const std::filesystem::path target = std::filesystem::weakly_canonical(found.get(), error);
    if (!error && target == self) return true;
  }
  return false;
}

}  // namespace

std::optional<product::Diagnostic> register_scheme(const std::filesystem::path& applications_dir,
                                                   const std::filesystem::path& program) {
  // 0700 as the base-directory rules ask for directories they create.
  if (g_mkdir_with_parents(applications_dir.c_str(), 0700) != 0) {
    return registration_failure("cannot create " + applications_dir.string() + ": " + std::strerror(errno));
  }
  const std::filesystem::path file = applications_dir / product::kSchemeHandlerDesktopFile;
  const FileText existing = read_text(file);
  if (existing.error) return registration_failure("cannot read " + file.string() + ": " + *existing.error);
  auto entry = scheme_handler_entry(existing.text, program);
  if (auto* refused = std::get_if<product::Diagnostic>(&entry)) return std::move(*refused);
  const bool entry_changed = std::get<std::string>(entry) != existing.text;
  if (entry_changed) {
    if (auto error = write_entry(file, std::get<std::string>(entry))) {
      return registration_failure("cannot write " + file.string() + ": " + *error);
    }
  }
  const bool update_database = entry_changed || !cache_lists_handler(read_text(applications_dir / "mimeinfo.cache").text);
  const bool make_default = !default_handler_in_place(mimeapps_texts());
  const auto commands = scheme_registration_commands(applications_dir, update_database, make_default);
  std::string ran;
  for (const auto& command : commands) {
    if (auto error = run_tool(command)) return registration_failure(*error);
    ran += " " + command.front();
  }
  product::trace(ran.empty() ? "registration: in place, no tool run" : "registration: done, ran" + ran);
  return std::nullopt;
}

void register_scheme_in_background(std::filesystem::path launcher) {
  auto task = [launcher = std::move(launcher)] {
    const std::filesystem::path program = launcher.empty() ? std::filesystem::path(platform::process_executable()) : launcher;
    std::optional<product::Diagnostic> failure;
    if (program.empty()) {
      failure = registration_failure("cannot find the program's own path");
    } else if (installed_entry_handles_links(program)) {
      product::trace("registration: the installed desktop entry hands ombrix:// links to this program");
    } else {
      failure = register_scheme(std::filesystem::path(g_get_user_data_dir()) / "applications", program);
    }
    if (failure) product::write_diagnostic(*failure);
  };
  try {
    // Detached: nothing waits for it, and the process may end while it runs.
    std::thread(task).detach();
  } catch (const std::system_error&) {
    task();  // no thread to spare: register here instead
  }
}

}  // namespace ombrix::window
