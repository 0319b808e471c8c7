#include "program/run_gtk.h"

#include <glib.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "gui/application.h"
#include "platform/base_dirs.h"
#include "platform/command_line.h"
#include "product/identity.h"
#include "program/origin.h"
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
  std::fprintf(stderr, "ombrix: %s\n", message.c_str());
  std::fflush(stderr);
  std::exit(status);
}

std::optional<std::string_view> origin_variable() {
  const char* value = std::getenv("OMBRIX_URL");
  if (value == nullptr || !g_utf8_validate(value, -1, nullptr)) return std::nullopt;
  return std::string_view(value);
}

// The setup hook: runs once on the GUI thread when the loop is ready.
std::optional<std::string> set_up(gui::Application& app, url::Url origin,
                                  std::optional<std::filesystem::path> store) {
  auto agents = worker::open_pairing_store(std::move(origin), std::move(store));
  worker::start_worker(agents, std::string(product::kVersion));
  app.manage(agents);
  auto window = window::create_main_window(app);
  if (auto* error = std::get_if<std::string>(&window)) return *error;
  window::start_deep_links(app);
  return std::nullopt;
}

}  // namespace

void run() {
  auto resolved = resolve_origin(origin_variable());
  if (auto* error = std::get_if<std::string>(&resolved)) die(kRefusedOriginStatus, *error);
  const url::Url origin = std::get<url::Url>(std::move(resolved));

  // A tool that closes its end of a pipe must not end the whole program.
  std::signal(SIGPIPE, SIG_IGN);

  const platform::BaseDirEnvironment dirs = platform::process_base_dirs();
  std::optional<std::filesystem::path> store;
  if (auto data = platform::data_dir(dirs, product::kAppId)) store = *data / "agents.json";

  std::vector<std::string> argv = platform::process_command_line();
  std::optional<std::string> launch;
  if (auto link = window::launch_link(argv)) launch = link->href();

  gui::ApplicationBuilder builder;
  // Facilities, in this order: single instance, deep links, the opener (not
  // here yet), then window-state persistence and the menu.
  builder.single_instance(std::move(argv), platform::process_working_directory(), window::second_launch,
                          [](std::string_view reason) {
                            std::fprintf(stderr, "ombrix: later launches and links will not reach this window: %.*s\n",
                                         static_cast<int>(reason.size()), reason.data());
                          });
  builder.deep_links(std::move(launch));
  builder.local_pages(window::splash_pages());
  if (auto config = platform::config_dir(dirs, product::kAppId)) builder.window_state(*config / ".window-state.json");
  builder.menu(window::build_app_menu, window::on_menu_event);
  builder.manage(std::make_shared<window::WindowContext>(origin));
  builder.setup([origin, store](gui::Application& app) { return set_up(app, origin, store); });

  auto built = builder.build();
  if (auto* error = std::get_if<std::string>(&built)) die(kFatalStatus, "error while building ombrix: " + *error);
  // A later launch: the running copy has the command line.
  if (std::holds_alternative<gui::HandedOver>(built)) std::exit(0);
  auto& app = std::get<std::unique_ptr<gui::Application>>(built);

  auto status = app->run();
  // The worker thread is never joined; a job it runs must not outlive us with
  // its token, so stop taking work and end the running one before exiting.
  if (auto agents = app->state<worker::PairingStore>()) agents->close();
  worker::end_running_job();
  if (auto* error = std::get_if<std::string>(&status)) die(kFatalStatus, "Failed to setup app: " + *error);
  std::fflush(stdout);
  std::fflush(stderr);
  std::exit(std::get<int>(status));
}

}  // namespace ombrix::program
