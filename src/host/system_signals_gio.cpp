// The glue between the system's signals and the worker: the system bus for
// logind, GIO's default network monitor for the network.

#include "host/system_signals.h"

#include <gio/gio.h>

#include <chrono>
#include <optional>
#include <string>

#include "host/network_view.h"
#include "platform/gobject_ptr.h"
#include "product/trace.h"

namespace ombrix::host {

namespace {

constexpr char kLogindName[] = "org.freedesktop.login1";
constexpr char kLogindPath[] = "/org/freedesktop/login1";
constexpr char kLogindManager[] = "org.freedesktop.login1.Manager";

}  // namespace

struct SystemSignals::State : std::enable_shared_from_this<SystemSignals::State> {
  explicit State(std::shared_ptr<worker::PairingStore> store) : store(std::move(store)) {}

  std::shared_ptr<worker::PairingStore> store;
  platform::GObjectPtr<GCancellable> cancel{g_cancellable_new()};
  platform::GObjectPtr<GDBusConnection> system_bus;
  guint sleep_subscription = 0;
  GNetworkMonitor* monitor = nullptr;  // GIO's own, for the life of the process
  gulong changed_handler = 0;
  gulong available_handler = 0;
  platform::GObjectPtr<GCancellable> reach_cancel;  // the can-reach question under way
  NetworkView view;
  std::optional<std::chrono::steady_clock::time_point> last_retry;  // the network's last retry
  guint retry_timer = 0;  // a retry held back to keep them kNetworkRetryGap apart

  void follow_sleep(GDBusConnection* bus) {
    system_bus.reset(bus);
    // The process's shared system bus connection (the network monitor's too)
    // would end the whole program with SIGTERM if the system bus went away;
    // the agent host goes on without news of sleep instead.
    g_dbus_connection_set_exit_on_close(bus, FALSE);
    // Only the owner of logind's name can send as it; on the system bus only
    // logind may own that name.
    sleep_subscription = g_dbus_connection_signal_subscribe(
        bus, kLogindName, kLogindManager, "PrepareForSleep", kLogindPath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
        +[](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
            gpointer data) { static_cast<State*>(data)->prepare_for_sleep(parameters); },
        this, nullptr);
    // The bus takes the subscription in order with what follows it on this
    // connection: once a call made after it has its answer, no
    // announcement is missed any more.
    g_dbus_connection_call(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetId", nullptr, nullptr,
        G_DBUS_CALL_FLAGS_NONE, -1, cancel.get(),
        +[](GObject* source, GAsyncResult* result, gpointer) {
          platform::GVariantPtr id(g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr));
          if (id) product::trace("system: following sleep and resume");
        },
        nullptr);
  }

  void prepare_for_sleep(GVariant* parameters) {
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(b)"))) return;
    gboolean going = FALSE;
    g_variant_get(parameters, "(b)", &going);
    if (going) {
      product::trace("system: going to sleep");
      return;
    }
    // Whatever connection was held over the sleep is gone on the other side.
    product::trace("system: resumed from sleep");
    store->retry_now(worker::RetryCause::resumed);
  }

  void follow_network() {
    monitor = g_network_monitor_get_default();
    changed_handler = g_signal_connect(monitor, "network-changed", G_CALLBACK(+[](GNetworkMonitor*, gboolean, gpointer data) {
                                         static_cast<State*>(data)->look_at_network(true);
                                       }),
                                       this);
    available_handler =
        g_signal_connect(monitor, "notify::network-available", G_CALLBACK(+[](GObject*, GParamSpec*, gpointer data) {
                           static_cast<State*>(data)->look_at_network(false);
                         }),
                         this);
    view = NetworkView{g_network_monitor_get_network_available(monitor) != FALSE, on_this_computer(store->origin())};
    store->set_network_usable(view.usable());
    if (!view.usable()) product::trace("network: " + std::string(describe(view)));
    ask_whether_service_is_reached();
  }

  void look_at_network(bool rerouted) {
    NetworkView next = view;
    next.available = g_network_monitor_get_network_available(monitor) != FALSE;
    apply(next, rerouted);
    ask_whether_service_is_reached();
  }

  void apply(const NetworkView& next, bool rerouted) {
    const NetworkView before = std::exchange(view, next);
    store->set_network_usable(view.usable());
    if (before != view) product::trace("network: " + std::string(describe(view)));
    if (!retry_due(before, view, rerouted)) return;
    if (retry_timer != 0) return;  // one is due already, and will see the network as it is then
    const auto delay = retry_delay(last_retry, std::chrono::steady_clock::now());
    if (delay == std::chrono::milliseconds::zero()) return retry();
    retry_timer = g_timeout_add_full(
        G_PRIORITY_DEFAULT, static_cast<guint>(delay.count()),
        +[](gpointer data) -> gboolean {
          auto* self = static_cast<State*>(data);
          self->retry_timer = 0;
          self->retry();
          return G_SOURCE_REMOVE;
        },
        this, nullptr);
  }

  void retry() {
    last_retry = std::chrono::steady_clock::now();
    product::trace("network: changed, the worker tries again now");
    store->retry_now(worker::RetryCause::network_changed);
  }

  // A service on a network that is still reached (a local one, while the
  // default route is gone) is worth calling. Asked without blocking: the
  // answer may need a name looked up.
  void ask_whether_service_is_reached() {
    if (on_this_computer(store->origin())) return;
    if (reach_cancel) g_cancellable_cancel(reach_cancel.get());
    reach_cancel.reset(g_cancellable_new());
    const guint16 default_port = store->origin().scheme() == "http" ? 80 : 443;
    platform::GObjectPtr<GSocketConnectable> service(
        g_network_address_parse_uri(store->origin().href().c_str(), default_port, nullptr));
    if (!service) return;
    g_network_monitor_can_reach_async(
        monitor, service.get(), reach_cancel.get(),
        +[](GObject* source, GAsyncResult* result, gpointer data) {
          std::unique_ptr<std::weak_ptr<State>> weak(static_cast<std::weak_ptr<State>*>(data));
          GError* raw = nullptr;
          const bool reached = g_network_monitor_can_reach_finish(G_NETWORK_MONITOR(source), result, &raw) != FALSE;
          platform::GErrorPtr error(raw);
          if (error && g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED)) return;
          auto self = weak->lock();
          if (!self) return;
          NetworkView next = self->view;
          next.reaches_service = reached;
          self->apply(next, false);
        },
        new std::weak_ptr<State>(weak_from_this()));
  }
};

SystemSignals::SystemSignals(std::shared_ptr<worker::PairingStore> store)
    : state_(std::make_shared<State>(std::move(store))) {
  // Asked without blocking the main loop; without a system bus (containers,
  // some build machines) nothing follows and nothing is said.
  g_bus_get(
      G_BUS_TYPE_SYSTEM, state_->cancel.get(),
      +[](GObject*, GAsyncResult* result, gpointer data) {
        std::unique_ptr<std::weak_ptr<State>> weak(static_cast<std::weak_ptr<State>*>(data));
        GError* raw = nullptr;
        platform::GObjectPtr<GDBusConnection> bus(g_bus_get_finish(result, &raw));
        platform::GErrorPtr error(raw);
        auto self = weak->lock();
        if (!self) return;
        if (!bus) {
          product::trace(std::string("system: no system bus, so no news of sleep (") + error->message + ")");
          return;
        }
        self->follow_sleep(bus.release());
      },
      new std::weak_ptr<State>(state_));
  state_->follow_network();
}

SystemSignals::~SystemSignals() {
  g_cancellable_cancel(state_->cancel.get());
  if (state_->reach_cancel) g_cancellable_cancel(state_->reach_cancel.get());
  if (state_->sleep_subscription != 0) {
    g_dbus_connection_signal_unsubscribe(state_->system_bus.get(), state_->sleep_subscription);
  }
  if (state_->retry_timer != 0) g_source_remove(state_->retry_timer);
  if (state_->changed_handler != 0) g_signal_handler_disconnect(state_->monitor, state_->changed_handler);
  if (state_->available_handler != 0) g_signal_handler_disconnect(state_->monitor, state_->available_handler);
}

bool network_available_now() { return g_network_monitor_get_network_available(g_network_monitor_get_default()) != FALSE; }

}  // namespace ombrix::host
