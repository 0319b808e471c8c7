/*
 * Plays the notification service over D-Bus and keeps a record of each Notify call. The BusService
 * handler unpacks a call, stores it under the mutex, wakes the waiters and then replies with the
 * id. Tests take copies of the record or block until it is long enough. In the other direction,
 * choose() sends ActionInvoked over the service's own connection, from the same path and
 * interface.
 */
#include "notification_recorder.h"

#include <gio/gio.h>

#include <condition_variable>
#include <mutex>

#include "bus_service.h"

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
  std::vector<RecordedNotification> notifications;  // guarded by mu
  // Declared last so that it is destroyed first, while the mutex and the vector its handler uses
  // still exist.
  std::unique_ptr<BusService> service;

  void on_call(const std::string& method, GVariant* parameters, GDBusMethodInvocation* invocation) {
    if (method == "Notify") {
      const char *app = nullptr, *icon = nullptr, *summary = nullptr, *body = nullptr;
      guint32 replaces = 0;
      GVariantIter* actions = nullptr;
      GVariant* hints = nullptr;
      gint32 timeout = 0;
      // The "&s" strings are borrowed from `parameters`, while the iterator and the hints are
      // owned here and released below.
      g_variant_get(parameters, "(&su&s&s&sas@a{sv}i)", &app, &replaces, &icon, &summary, &body, &actions, &hints,
                    &timeout);
      // Copies the borrowed strings; the id stays 0 until it can be chosen under the lock.
      RecordedNotification n{0, app, summary, body, {}};
      const char* action = nullptr;
      while (g_variant_iter_loop(actions, "&s", &action)) n.actions.emplace_back(action);
      g_variant_iter_free(actions);
      g_variant_unref(hints);
      {
        std::lock_guard lock(mu);
        // A new notification is numbered by its place in the record, from 1. A replacement keeps
        // the id it was sent with but is still appended, so it counts for wait_for(): after id 1
        // and a replacement of 1, the next new one gets 3.
        n.id = replaces != 0 ? replaces : static_cast<unsigned>(notifications.size() + 1);
        notifications.push_back(n);
      }
      // Done after the lock is released, so a woken waiter can take the mutex at once, and before
      // the reply, so the caller's answer means the call is on record.
      changed.notify_all();
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", n.id));
    } else if (method == "GetCapabilities") {
      const char* caps[] = {"actions", "body", nullptr};
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(^as)", caps));
    } else if (method == "GetServerInformation") {
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(ssss)", "recorder", "test", "1", "1.2"));
    } else {
      // CloseNotification ends here: a null value sends an empty reply, and the record keeps its
      // entry.
      g_dbus_method_invocation_return_value(invocation, nullptr);
    }
  }
};

NotificationRecorder::NotificationRecorder(const std::string& bus_address) : state_(std::make_unique<State>()) {
  // The handler holds this raw pointer, which stays valid because the State is on the heap and
  // owns the service.
  State* s = state_.get();
  s->service = std::make_unique<BusService>(
      bus_address, kInterface, kPath, kIntrospection,
      [s](const std::string&, const std::string& method, GVariant* parameters, GDBusMethodInvocation* invocation) {
        s->on_call(method, parameters, invocation);
      });
}

// Defined here because unique_ptr can delete a State only where the type is complete.
NotificationRecorder::~NotificationRecorder() = default;

std::vector<RecordedNotification> NotificationRecorder::notifications() const {
  std::lock_guard lock(state_->mu);
  return state_->notifications;
}

bool NotificationRecorder::wait_for(size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(state_->mu);
  // The condition is tested before sleeping, so notifications that came earlier count too; on a
  // timeout the result is false.
  return state_->changed.wait_for(lock, timeout, [&] { return state_->notifications.size() >= count; });
}

void NotificationRecorder::choose(unsigned id, const std::string& action_key) {
  GDBusConnection* connection = state_->service->connection();
  // The null destination broadcasts the signal; the id is sent as given, without a look at the
  // record.
  g_dbus_connection_emit_signal(connection, nullptr, kPath, kInterface, "ActionInvoked",
                                g_variant_new("(us)", id, action_key.c_str()), nullptr);
  // Pushes the signal out before returning, so the test need not wait for a main loop to send it.
  g_dbus_connection_flush_sync(connection, nullptr, nullptr);
}

}  // namespace e2e
