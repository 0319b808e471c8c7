#include "program/run_gtk.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "gui/application.h"
#include "platform/base_dirs.h"
#include "platform/command_line.h"
#include "platform/signals.h"
#include "platform/utf8.h"
#include "product/diagnostic.h"
#include "product/identity.h"
#include "program/invocation.h"
#include "program/origin.h"
#include "program/status_command.h"
#include "window/attention_gtk.h"
#include "window/deep_links.h"
#include "window/deep_links_gtk.h"
#include "window/main_menu_gtk.h"
#include "window/main_window_gtk.h"
#include "window/window_context.h"
#include "worker/pairing_store.h"
#include "worker/running_job.h"
#include "worker/worker.h"

namespace ombrix::program {

namespace {

constexpr int kRefusedOriginStatus = 2;
constexpr int kFatalStatus = 1;

[[noreturn]] void die(int status, const std::string& message) {
  product::write_diagnostic(message);
  std::fflush(stderr);
  std::exit(status);
}

std::optional<std::string_view> origin_variable() {
  const char* value = std::getenv("OMBRIX_URL");
  if (value == nullptr || !platform::is_valid_utf8(value)) return std::nullopt;
  return std::string_view(value);
}

}  // namespace

void run() {
  // Before any child is started: an ignored SIGCHLD inherited from whoever
  // started us would hide every child's exit.
  platform::default_sigchld();
  std::vector<std::string> argv = platform::process_command_line();
  const Invocation invocation = read_invocation(argv);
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
    case Invocation::Mode::status:
    case Invocation::Mode::window:
      break;
  }

  auto resolved = resolve_origin(origin_variable());
  if (auto* error = std::get_if<std::string>(&resolved)) die(kRefusedOriginStatus, *error);
  const url::Url origin = std::get<url::Url>(std::move(resolved));

  // A tool that closes its end of a pipe must not end the whole program.
  std::signal(SIGPIPE, SIG_IGN);

  const platform::BaseDirEnvironment dirs = platform::process_base_dirs();
  std::optional<std::filesystem::path> pairing_file;
  if (auto data = platform::data_dir(dirs, product::kAppId)) pairing_file = *data / "agents.json";

  if (invocation.mode == Invocation::Mode::status) {
    std::exit(run_status(origin, pairing_file, invocation.json, stdout));
  }

  std::optional<std::string> launch;
  if (auto link = window::launch_link(argv)) launch = link->href();

  // What the window's handlers share. The pairing store is made by the setup
  // hook, once the loop runs; both live until the process exits.
  auto context = std::make_shared<window::WindowContext>(origin);
  std::shared_ptr<worker::PairingStore> store;

  gui::ApplicationBuilder builder;
  // Facilities, in this order: single instance, deep links, the local pages,
  // then the window geometry kept across runs and the menu.
  builder.single_instance(
      {std::string(product::kSingleInstanceBusName), std::string(product::kSingleInstanceObjectPath)},
      std::move(argv), platform::process_working_directory(), window::second_launch, [](std::string_view reason) {
        product::write_diagnostic("later launches and links will not reach this window: " + std::string(reason));
      });
  builder.deep_links(std::move(launch));
  builder.local_pages(window::splash_pages(origin));
  if (auto config = platform::config_dir(dirs, product::kAppId)) {
    builder.window_geometry(*config / ".window-state.json");
  }
  builder.menu(window::build_main_menu, window::on_menu_event);
  // The setup hook: runs once on the GUI thread when the loop is ready.
  builder.setup([&](gui::Application& app) -> std::optional<std::string> {
    store = worker::open_pairing_store(origin, pairing_file);
    worker::start_worker(store, std::string(product::kVersion), window::start_attention_notices(app));
    auto window = window::create_main_window(app, context, store);
    if (auto* error = std::get_if<std::string>(&window)) return *error;
    window::start_deep_links(app, context);
    return std::nullopt;
  });

  auto built = builder.build();
  if (auto* error = std::get_if<std::string>(&built)) die(kFatalStatus, "error while building ombrix: " + *error);
  // A later launch: the running copy has the command line.
  if (std::holds_alternative<gui::HandedOver>(built)) std::exit(0);
  auto& app = std::get<std::unique_ptr<gui::Application>>(built);

  auto status = app->run();
  // The worker thread is never joined; a job it runs must not outlive us with
  // its token, so stop taking work and end the running one before exiting.
  if (store) store->close();
  worker::end_running_job();
  if (auto* error = std::get_if<std::string>(&status)) die(kFatalStatus, "Failed to setup app: " + *error);
  std::fflush(stdout);
  std::fflush(stderr);
  std::exit(std::get<int>(status));
}

}  // namespace ombrix::program
