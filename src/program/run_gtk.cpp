#include "program/run_gtk.h"

#include <gdk/gdk.h>
#include <glib.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "gui/application.h"
#include "host/background_portal.h"
#include "platform/base_dirs.h"
#include "platform/command_line.h"
#include "platform/signals.h"
#include "product/diagnostic.h"
#include "product/identity.h"
#include "product/trace.h"
#include "program/invocation.h"
#include "program/origin.h"
#include "program/program_paths.h"
#include "program/startup.h"
#include "program/window_host_gtk.h"
#include "window/deep_links.h"
#include "window/deep_links_gtk.h"
#include "window/main_menu.h"
#include "window/main_window_gtk.h"
#include "window/window_context.h"

namespace ombrix::program {

namespace {

// The launcher's path, which it passes in the environment; taken out of the
// environment, so that browsers and agent tools do not inherit it. A window
// program started on its own looks for the launcher where it is installed.
std::filesystem::path take_launcher_path() {
  const std::string variable(product::kLauncherVariable);
  const char* value = std::getenv(variable.c_str());
  std::filesystem::path launcher = value != nullptr ? value : "";
  unsetenv(variable.c_str());
  if (!launcher.empty()) return launcher;
  for (const auto& candidate : launcher_candidates(platform::process_executable())) {
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return {};
}

}  // namespace

void run_window() {
  // Before any child is started: an ignored SIGCHLD inherited from whoever
  // started us would hide every child's exit.
  platform::default_sigchld();
  std::vector<std::string> argv = platform::process_command_line();
  const Invocation invocation = read_invocation(argv);
  if (invocation.mode != Invocation::Mode::window) {
    die(kUsageStatus, std::string(product::kWindowProgramName) + " only opens the window; run " +
                          std::string(product::kPackageName) + " for the rest");
  }
  const std::filesystem::path launcher = take_launcher_path();
  // The desktop ties a window to its entry and icon by this name: the X11
  // instance name and the Wayland app id are the desktop id (the class name
  // follows below).
  g_set_prgname(std::string(product::kAppId).c_str());

  const url::Url origin = origin_or_exit();

  // A tool that closes its end of a pipe must not end the whole program.
  std::signal(SIGPIPE, SIG_IGN);

  const platform::BaseDirEnvironment dirs = platform::process_base_dirs();

  std::optional<std::string> launch;
  if (auto link = window::launch_link(argv)) launch = link->href();

  // What the window's handlers share; both live until the process exits.
  auto context = std::make_shared<window::WindowContext>(origin);
  std::optional<std::filesystem::path> config = platform::config_dir(dirs, product::kAppId);
  WindowHost host(context, host::host_place(origin, dirs, launcher, host::sandboxed()));

  gui::ApplicationBuilder builder;
  // Facilities, in this order: single instance, deep links, the local pages,
  // then the window geometry kept across runs and the menu.
  builder.single_instance(
      {std::string(product::kSingleInstanceBusName), std::string(product::kSingleInstanceObjectPath)},
      std::move(argv), platform::process_working_directory(),
      [&host](gui::Application& app, std::vector<std::string> argv, std::string, gui::Activation activation) {
        host.show_window(activation);
        window::take_later_launch_link(app, argv);
      },
      [](std::string_view reason) {
        product::write_diagnostic("later launches and links will not reach this window: " + std::string(reason));
      });
  builder.deep_links(std::move(launch));
  builder.local_pages(window::splash_pages(origin));
  if (config) builder.window_geometry(*config / ".window-state.json");
  builder.menu(window::main_menu());
  // The web app's storage stays where it always was, in folders named after
  // the launcher (as when one program did everything), not after the desktop id.
  builder.web_storage(std::string(product::kPackageName));
  // The setup hook: runs once on the GUI thread when the loop is ready.
  builder.setup([&](gui::Application& app) -> std::optional<std::string> {
    product::trace_startup("loop running");
    if (auto error = host.start(app)) return error;
    window::start_deep_links(app, context, launcher);
    return std::nullopt;
  });

  if (product::trace_enabled()) builder.progress([](std::string_view step) { product::trace_startup(step); });
  product::trace_startup("application assembled");
  auto built = builder.build();
  if (auto* error = std::get_if<std::string>(&built)) die(kFatalStatus, "error while building ombrix: " + *error);
  // A later launch: the running copy has the command line.
  if (std::holds_alternative<gui::HandedOver>(built)) std::exit(0);
  auto& app = std::get<std::unique_ptr<gui::Application>>(built);
  // GTK's start sets the X11 class name to the program name with a capital
  // first letter; the desktop compares it with StartupWMClass as it is.
  gdk_set_program_class(std::string(product::kAppId).c_str());

  auto status = app->run();
  host.stop();
  if (auto* error = std::get_if<std::string>(&status)) die(kFatalStatus, "Failed to setup app: " + *error);
  std::fflush(stdout);
  std::fflush(stderr);
  // Everything that must happen at the end has happened (the window's state
  // and the settings written, the job ended, the bus told). The detached
  // worker thread may still be inside libcurl or the C++ runtime, so exit()'s
  // handlers and static destructors (TLS's clean-up among them) must not run
  // beside it: they met a worker that had just started as a crash at quit.
  std::_Exit(std::get<int>(status));
}

}  // namespace ombrix::program
