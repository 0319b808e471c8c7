#include "program/launcher.h"

#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/agent_host.h"
#include "host/hand_over.h"
#include "host/background_portal.h"
#include "host/remote_host.h"
#include "host/system_signals.h"
#include "platform/base_dirs.h"
#include "platform/command_line.h"
#include "platform/signals.h"
#include "platform/translation.h"
#include "product/identity.h"
#include "program/forget_command.h"
#include "program/invocation.h"
#include "program/program_paths.h"
#include "program/startup.h"
#include "program/status_command.h"
#include "worker/desktop_proxy_gio.h"

namespace ombrix::program {

namespace {

// Replaces this process with the window program, given the same command line.
[[noreturn]] void open_window(std::vector<std::string> argv) {
  const std::string self = platform::process_executable();
  if (self.empty()) die(kFatalStatus, "cannot find the program's own path");
  if (argv.empty()) argv.push_back(self);
  std::vector<char*> args;
  for (std::string& arg : argv) args.push_back(arg.data());
  args.push_back(nullptr);
  // The window needs the launcher's path (for the start-at-login entry and to
  // turn into the agent host in the background); it removes the variable at once.
  setenv(std::string(product::kLauncherVariable).c_str(), self.c_str(), 1);
  int error = ENOENT;
  for (const auto& candidate : window_program_candidates(self)) {
    execv(candidate.c_str(), args.data());
    if (errno != ENOENT) error = errno;
  }
  die(kFatalStatus, "cannot start the window (" + std::string(product::kWindowProgramName) +
                        "): " + std::strerror(error));
}

// --pause, --resume, --quit: carried out by the running agent host.
[[noreturn]] void command(host::HostCommand command) {
  if (auto failure = host::command_running_host(command)) die(kStatusNotUsable, *failure);
  std::exit(0);
}

// --forget-this-computer. A running agent host ends first, as --quit ends
// it: it holds the pairing and would go on asking for work with it.
[[noreturn]] void forget(const url::Url& origin, const platform::BaseDirEnvironment& dirs,
                         const host::HostPlace& place) {
  if (host::ask_running_host().running) {
    if (auto failure = host::command_running_host(host::HostCommand::quit)) die(kStatusNotUsable, *failure);
    const std::string line =
        platform::fill(_("Ended the running {product}."), {{"product", product::kProductName}}) + "\n";
    std::fputs(line.c_str(), stdout);
  }
  std::exit(forget_this_computer(forget_place(origin, dirs, place.autostart_entry), stdout));
}

}  // namespace

void run_launcher() {
  // Before any child is started: an ignored SIGCHLD inherited from whoever
  // started us would hide every child's exit (and exec keeps it ignored for
  // the window program too).
  platform::default_sigchld();
  std::vector<std::string> argv = platform::process_command_line();
  const Invocation invocation = read_invocation(argv);
  // Taken out whatever the mode, so that no child inherits it.
  std::optional<host::HandOver> handed_over = host::take_hand_over();
  switch (invocation.mode) {
    case Invocation::Mode::refused:
      die(kUsageStatus, invocation.error);
    case Invocation::Mode::help:
      std::fputs(usage_text().c_str(), stdout);
      std::fflush(stdout);
      std::exit(0);
    case Invocation::Mode::version:
      std::printf("%s %s\n", std::string(product::kPackageName).c_str(), std::string(product::kVersion).c_str());
      std::fflush(stdout);
      std::exit(0);
    case Invocation::Mode::pause:
      command(host::HostCommand::pause);
    case Invocation::Mode::resume:
      command(host::HostCommand::resume);
    case Invocation::Mode::quit:
      command(host::HostCommand::quit);
    case Invocation::Mode::forget:
    case Invocation::Mode::status:
    case Invocation::Mode::background:
    case Invocation::Mode::window:
      break;
  }

  const url::Url origin = origin_or_exit();
  if (invocation.mode == Invocation::Mode::window) open_window(std::move(argv));

  // A tool that closes its end of a pipe must not end the whole program.
  std::signal(SIGPIPE, SIG_IGN);
  const platform::BaseDirEnvironment dirs = platform::process_base_dirs();
  host::HostPlace place = host::host_place(origin, dirs, platform::process_executable(), host::sandboxed());
  if (invocation.mode == Invocation::Mode::forget) forget(origin, dirs, place);
  if (invocation.mode == Invocation::Mode::status) {
    std::exit(run_status(origin, place.pairing_file, place.journal_folder, host::ask_running_host(),
                         host::network_available_now(), worker::open_desktop_proxy(), invocation.json, stdout));
  }
  place.handed_over = std::move(handed_over);
  const int status = host::run_background_host(std::move(place));
  std::fflush(stdout);
  std::fflush(stderr);
  // As for the window program: the worker thread may still run, so no exit
  // handler or static destructor may run beside it.
  std::_Exit(status);
}

}  // namespace ombrix::program
