#include "window/scheme_registration_gtk.h"

#include <glib.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>
#include <thread>
#include <variant>

#include "platform/gobject_ptr.h"
#include "platform/process_spawn.h"
#include "product/identity.h"
#include "window/scheme_registration.h"

namespace ombrix::window {

namespace {

using Clock = std::chrono::steady_clock;

using platform::GCharPtr;
using platform::GErrorPtr;

struct EntryFile {
  std::string text;  // empty when there is no entry yet
  std::optional<std::string> error;
};

EntryFile read_entry(const std::filesystem::path& file) {
  gchar* contents = nullptr;
  gsize length = 0;
  GError* raw = nullptr;
  if (!g_file_get_contents(file.c_str(), &contents, &length, &raw)) {
    platform::GErrorPtr error(raw);
    if (g_error_matches(error.get(), G_FILE_ERROR, G_FILE_ERROR_NOENT)) return {};
    return {{}, std::string(error->message)};
  }
  platform::GCharPtr owned(contents);
  return {std::string(contents, length), std::nullopt};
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

}  // namespace

std::optional<product::Diagnostic> register_scheme(const std::filesystem::path& applications_dir,
                                                   const std::filesystem::path& program) {
  // 0700 as the base-directory rules ask for directories they create.
  if (g_mkdir_with_parents(applications_dir.c_str(), 0700) != 0) {
    return registration_failure("cannot create " + applications_dir.string() + ": " + std::strerror(errno));
  }
  const std::filesystem::path file = applications_dir / product::kSchemeHandlerDesktopFile;
  const EntryFile existing = read_entry(file);
  if (existing.error) return registration_failure("cannot read " + file.string() + ": " + *existing.error);
  auto entry = scheme_handler_entry(existing.text, program);
  if (auto* refused = std::get_if<product::Diagnostic>(&entry)) return std::move(*refused);
  if (auto error = write_entry(file, std::get<std::string>(entry))) {
    return registration_failure("cannot write " + file.string() + ": " + *error);
  }
  for (const auto& command : scheme_registration_commands(applications_dir)) {
    if (auto error = run_tool(command)) return registration_failure(*error);
  }
  return std::nullopt;
}

void register_scheme_in_background(std::filesystem::path launcher) {
  auto task = [launcher = std::move(launcher)] {
    std::error_code error;
    const std::filesystem::path program =
        launcher.empty() ? std::filesystem::read_symlink("/proc/self/exe", error) : launcher;
    std::optional<product::Diagnostic> failure;
    if (error) {
      failure = registration_failure("cannot find the program's own path: " + error.message());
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
