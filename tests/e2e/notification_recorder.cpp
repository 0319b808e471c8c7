#include "notification_recorder.h"

#include <gio/gio.h>

#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace e2e {

namespace {

constexpr const char* kPath = "/org/freedesktop/Notifications";
constexpr const char* kInterface = "org.freedesktop.Notifications";

constexpr const char* kIntrospection = R"XML(
<node>
  <interface name="org.freedesktop.Notifications">
    <method name="Notify">
      <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/><arg type="u" direction="out"/>
    </method>
    <method name="CloseNotification"><arg type="u" direction="in"/></method>
    <method name="GetCapabilities"><arg type="as" direction="out"/></method>
    <method name="GetServerInformation">
      <arg type="s" direction="out"/><arg type="s" direction="out"/><arg type="s" direction="out"/>
      <arg type="s" direction="out"/>
    </method>
    <signal name="ActionInvoked"><arg type="u"/><arg type="s"/></signal>
    <signal name="NotificationClosed"><arg type="u"/><arg type="u"/></signal>
  </interface>
</node>
)XML";

}  // namespace

struct NotificationRecorder::State {
  mutable std::mutex mu;
  mutable std::condition_variable changed;
  // guarded by mu:
  std::vector<RecordedNotification> notifications;
  bool ready = false;
  std::string error;

  GMainContext* context = nullptr;
  GMainLoop* loop = nullptr;
  GDBusConnection* connection = nullptr;
  std::thread thread;

  static void on_call(GDBusConnection*, const char*, const char*, const char*, const char* method,
                      GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
    auto* self = static_cast<State*>(data);
    const std::string name(method);
    if (name == "Notify") {
      const char *app = nullptr, *icon = nullptr, *summary = nullptr, *body = nullptr;
      guint32 replaces = 0;
      GVariantIter* actions = nullptr;
      GVariant* hints = nullptr;
      gint32 timeout = 0;
      g_variant_get(parameters, "(&su&s&s&sas@a{sv}i)", &app, &replaces, &icon, &summary, &body, &actions, &hints,
                    &timeout);
      RecordedNotification n{0, app, summary, body, {}};
      const char* action = nullptr;
      while (g_variant_iter_loop(actions, "&s", &action)) n.actions.emplace_back(action);
      g_variant_iter_free(actions);
      g_variant_unref(hints);
      {
        std::lock_guard lock(self->mu);
        n.id = replaces != 0 ? replaces : static_cast<unsigned>(self->notifications.size() + 1);
        self->notifications.push_back(n);
      }
      self->changed.notify_all();
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", n.id));
    } else if (name == "GetCapabilities") {
      const char* caps[] = {"actions", "body", nullptr};
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(^as)", caps));
    } else if (name == "GetServerInformation") {
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(ssss)", "recorder", "test", "1", "1.2"));
    } else {
      g_dbus_method_invocation_return_value(invocation, nullptr);
    }
  }

  void serve(const std::string& address) {
    g_main_context_push_thread_default(context);
    GError* error = nullptr;
    connection = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    std::string failure;
    if (connection != nullptr) {
      GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
      static const GDBusInterfaceVTable vtable = {on_call, nullptr, nullptr, {}};
      g_dbus_connection_register_object(connection, kPath, node->interfaces[0], &vtable, this, nullptr, &error);
      g_dbus_node_info_unref(node);
      GVariant* reply = g_dbus_connection_call_sync(
          connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
          g_variant_new("(su)", kInterface, 4u /* do not queue */), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE,
          -1, nullptr, &error);
      guint32 owned = 0;
      if (reply != nullptr) {
        g_variant_get(reply, "(u)", &owned);
        g_variant_unref(reply);
      }
      if (owned != 1) failure = "cannot own " + std::string(kInterface);
    }
    if (error != nullptr) {
      failure = error->message;
      g_error_free(error);
    }
    {
      std::lock_guard lock(mu);
      ready = true;
      this->error = failure;
    }
    changed.notify_all();
    if (failure.empty()) g_main_loop_run(loop);
    if (connection != nullptr) {
      g_dbus_connection_close_sync(connection, nullptr, nullptr);
      g_object_unref(connection);
      connection = nullptr;
    }
    g_main_context_pop_thread_default(context);
  }
};

NotificationRecorder::NotificationRecorder(const std::string& bus_address) : state_(std::make_unique<State>()) {
  State& s = *state_;
  s.context = g_main_context_new();
  s.loop = g_main_loop_new(s.context, FALSE);
  s.thread = std::thread([&s, bus_address] { s.serve(bus_address); });
  std::unique_lock lock(s.mu);
  s.changed.wait(lock, [&s] { return s.ready; });
  if (!s.error.empty()) {
    const std::string error = s.error;
    lock.unlock();
    s.thread.join();
    g_main_loop_unref(s.loop);
    g_main_context_unref(s.context);
    throw std::runtime_error("notification recorder: " + error);
  }
}

NotificationRecorder::~NotificationRecorder() {
  State& s = *state_;
  g_main_context_invoke(s.context, [](gpointer loop) -> gboolean {
    g_main_loop_quit(static_cast<GMainLoop*>(loop));
    return G_SOURCE_REMOVE;
  }, s.loop);
  s.thread.join();
  g_main_loop_unref(s.loop);
  g_main_context_unref(s.context);
}

std::vector<RecordedNotification> NotificationRecorder::notifications() const {
  std::lock_guard lock(state_->mu);
  return state_->notifications;
}

bool NotificationRecorder::wait_for(size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(state_->mu);
  return state_->changed.wait_for(lock, timeout, [&] { return state_->notifications.size() >= count; });
}

void NotificationRecorder::choose(unsigned id, const std::string& action_key) {
  g_dbus_connection_emit_signal(state_->connection, nullptr, kPath, kInterface, "ActionInvoked",
                                g_variant_new("(us)", id, action_key.c_str()), nullptr);
  g_dbus_connection_flush_sync(state_->connection, nullptr, nullptr);
}

}  // namespace e2e
