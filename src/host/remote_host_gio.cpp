/*
 * Asks the running agent host for its state, or tells it to pause, resume or quit, in blocking
 * calls through host::bus. ask_running_host turns the action states into a HostStatus and gives
 * the default status on failure; command_running_host turns a failure into a line to print. Only
 * quit goes further: after the activation it waits on a main context of its own until the
 * application's name has no owner.
 */
#include "host/remote_host.h"

#include <chrono>

#include "host/actions.h"
#include "host/host_bus_gio.h"
#include "product/identity.h"

namespace ombrix::host {

namespace {

// How long --quit waits for the agent host to finish its orderly end (the
// running job's tool told to stop, its workspace removed, the window's
// geometry saved) and leave the bus.
constexpr std::chrono::seconds kQuitLimit{30};

std::string not_running() { return std::string(product::kProductName) + " is not running on this session bus"; }

template <typename Outcome>
std::optional<std::string> failure_of(const Outcome& outcome) {
  if (std::holds_alternative<bus::NotRunning>(outcome)) return not_running();
  if (auto* error = std::get_if<std::string>(&outcome)) {
    return "could not reach " + std::string(product::kProductName) + ": " + *error;
  }
  return std::nullopt;
}

// Gives nothing both when the action has no state and when its state is not a boolean; the callers
// then take false.
std::optional<bool> boolean_state(GVariant* states, std::string_view action) {
  gboolean value = FALSE;
  if (!g_variant_lookup(states, std::string(action).c_str(), "b", &value)) return std::nullopt;
  return value != FALSE;
}

// Waits until nobody owns the application's name, at most kQuitLimit.
bool wait_until_gone(GDBusConnection* connection) {
  GMainContext* context = g_main_context_new();
  // The name watch delivers its callbacks to the context that is the thread's default when the
  // watch is set up, so the push must come before it.
  g_main_context_push_thread_default(context);
  bool gone = false;
  // The vanished callback also runs when the name has no owner at the start, so a host that left
  // before the watch began still counts as gone.
  const guint watch = g_bus_watch_name_on_connection(
      connection, std::string(product::kAppId).c_str(), G_BUS_NAME_WATCHER_FLAGS_NONE, nullptr,
      +[](GDBusConnection*, const gchar*, gpointer data) { *static_cast<bool*>(data) = true; }, &gone, nullptr);
  bool timed_out = false;
  GSource* timer = g_timeout_source_new(static_cast<guint>(std::chrono::milliseconds(kQuitLimit).count()));
  g_source_set_callback(timer, +[](gpointer data) -> gboolean {
    *static_cast<bool*>(data) = true;
    return G_SOURCE_REMOVE;
  }, &timed_out, nullptr);
  g_source_attach(timer, context);
  while (!gone && !timed_out) g_main_context_iteration(context, TRUE);
  g_source_destroy(timer);
  g_source_unref(timer);
  g_bus_unwatch_name(watch);
  g_main_context_pop_thread_default(context);
  g_main_context_unref(context);
  return gone;
}

}  // namespace

worker::HostStatus ask_running_host() {
  worker::HostStatus status;
  std::string error;
  auto connection = bus::session_bus(error);
  if (!connection) return status;
  auto described = bus::action_states(connection.get());
  auto* states = std::get_if<platform::GVariantPtr>(&described);
  if (states == nullptr) return status;
  status.running = true;
  status.window = boolean_state(states->get(), actions::kWindow).value_or(false);
  status.paused = boolean_state(states->get(), actions::kPause).value_or(false);
  platform::GVariantPtr job(g_variant_lookup_value(states->get(), std::string(actions::kJob).c_str(),
                                                   G_VARIANT_TYPE_VARDICT));
  const gchar* engine = nullptr;
  gint64 started = 0;
  // A job counts only with both values of these types. engine points into job, which must stay
  // alive while it is used.
  if (job && g_variant_lookup(job.get(), "engine", "&s", &engine) &&
      g_variant_lookup(job.get(), "started", "x", &started)) {
    status.job_engine = engine;
    const auto now = std::chrono::duration_cast<std::chrono::seconds>(
        std::chrono::system_clock::now().time_since_epoch());
    // started is in seconds since the epoch; if the clock was set back, say started 1000 and now
    // 990, the result is 0, not -10.
    status.job_seconds = std::max(std::chrono::seconds(0), now - std::chrono::seconds(started));
  }
  return status;
}

std::optional<std::string> command_running_host(HostCommand command) {
  std::string error;
  auto connection = bus::session_bus(error);
  if (!connection) return not_running() + " (no session bus: " + error + ")";
  switch (command) {
    case HostCommand::pause:
    case HostCommand::resume:
      // Pause asks for true and resume for false, of the same action.
      return failure_of(bus::set_state(connection.get(), actions::kPause,
                                       g_variant_new_boolean(command == HostCommand::pause)));
    case HostCommand::quit:
      if (auto failure = failure_of(bus::activate(connection.get(), actions::kQuit))) return failure;
      if (!wait_until_gone(connection.get())) {
        return std::string(product::kProductName) + " did not end within " + std::to_string(kQuitLimit.count()) +
               " s";
      }
      return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace ombrix::host
