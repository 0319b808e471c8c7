#include "gui/opener.h"

#include <glib.h>

#include <chrono>
#include <system_error>
#include <utility>
#include <variant>

#include "platform/gobject_ptr.h"
#include "platform/process_detached.h"
#include "platform/process_spawn.h"

namespace ombrix::gui {

namespace {

constexpr std::string_view kOpener = "xdg-open";

// With a pid descriptor the wait ends the moment the opener exits; without one
// this is how late its end is noticed.
constexpr std::chrono::seconds kReapPoll{1};

std::string describe(const platform::ExitStatus& status) {
  if (status.code) return std::string(kOpener) + " exited with status " + std::to_string(*status.code);
  return std::string(kOpener) + " was ended by signal " + std::to_string(status.signal);
}

// Waits for the opener however long it runs: killing it would take the
// user's browser with it where xdg-open runs the browser in the foreground.
// The opener stays in our process group and makes none of its own, so when
// the Child goes away after the exit, its group kill reaches nothing and only
// the zombie is reaped.
void reap(platform::Child& child, const OpenFailed& on_failure) {
  for (;;) {
    platform::ExitCheck check = child.wait_for(kReapPoll);
    if (std::holds_alternative<platform::StillRunning>(check)) continue;
    if (const auto* status = std::get_if<platform::ExitStatus>(&check); status && !status->success()) {
      on_failure(describe(*status));
    }
    return;
  }
}

}  // namespace

void open_uri(std::string uri, OpenFailed on_failure) {
  // Command runs its program as given, so the opener is looked up here.
  platform::GCharPtr program(g_find_program_in_path(std::string(kOpener).c_str()));
  if (!program) {
    on_failure(std::string(kOpener) + " was not found");
    return;
  }
  platform::Command command;
  command.program = program.get();
  command.args = {std::move(uri)};
  platform::SpawnResult spawned = platform::spawn(command);
  if (const auto* failure = std::get_if<platform::SpawnFailure>(&spawned)) {
    on_failure(std::string(kOpener) + " could not be started: " + std::system_category().message(failure->error));
    return;
  }
  platform::Child child = std::move(std::get<platform::Spawned>(spawned).child);
  const bool started = platform::start_detached(
      [child = std::move(child), on_failure]() mutable { reap(child, on_failure); });
  // Without a thread the lambda, and with it the Child, is gone: the opener
  // was killed and reaped, so the URL did not open.
  if (!started) on_failure(std::string(kOpener) + " could not be waited for: out of resources");
}

}  // namespace ombrix::gui
