/*
 * Plays the desktop's tray for the tests: it answers as the StatusNotifier watcher on a given bus,
 * keeps the names of items that register, and reads or operates an item through D-Bus calls.
 * Registrations reach the handlers given to BusService and are stored under a mutex, where items()
 * and wait_for_item() find them. A test waits for an item first, then passes a service name to
 * title(), tooltip(), menu() or choose(). These four make blocking calls on the watcher's own
 * connection and turn a failed call into an empty result or false.
 */
#include "status_watcher.h"

#include <gio/gio.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>

#include "bus_service.h"

namespace e2e {

namespace {

constexpr const char* kWatcher = "org.kde.StatusNotifierWatcher";
constexpr int kCallTimeoutMs = 10'000;

constexpr const char* kIntrospection = R"XML(
<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
  </interface>
</node>
)XML";

// Calls `method` on `service`; the reply, or null.
GVariant* call(GDBusConnection* connection, const std::string& service, const char* path, const char* interface,
               const char* method, GVariant* parameters, const char* reply_type) {
  // No error is asked for, so a timeout, a missing service and a reply of another type than
  // reply_type all come back as null. A null reply_type accepts any reply. The caller has to unref
  // what it gets.
  return g_dbus_connection_call_sync(connection, service.c_str(), path, interface, method, parameters,
                                     reply_type != nullptr ? G_VARIANT_TYPE(reply_type) : nullptr,
                                     G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, nullptr);
}

// Menu labels mark their access key with an underscore: "_Open" becomes "Open", the text a test
// names.
std::string without_underscores(std::string label) {
  label.erase(std::remove(label.begin(), label.end(), '_'), label.end());
  return label;
}

}  // namespace

// Shared between the bus handlers and the waiting test. The service is the last member and so is
// destroyed first, while the mutex, the condition and the list its handlers use still exist.
struct StatusWatcher::State {
  mutable std::mutex mu;
  mutable std::condition_variable changed;
  std::vector<std::string> items;  // guarded by mu
  std::unique_ptr<BusService> service;
};

StatusWatcher::StatusWatcher(const std::string& bus_address) : state_(std::make_unique<State>()) {
  // The handlers keep this plain pointer. It stays valid for them because the state owns the
  // service and does not move when the watcher's unique_ptr does.
  State* s = state_.get();
  s->service = std::make_unique<BusService>(
      bus_address, kWatcher, "/StatusNotifierWatcher", kIntrospection,
      [s](const std::string&, const std::string& method, GVariant* parameters, GDBusMethodInvocation* invocation) {
        if (method == "RegisterStatusNotifierItem") {
          const gchar* item = nullptr;
          // "&s" lends a pointer into the parameters; emplace_back below makes the copy that
          // outlasts the call.
          g_variant_get(parameters, "(&s)", &item);
          {
            std::lock_guard lock(s->mu);
            s->items.emplace_back(item);
          }
          // Notified after the lock is released, so a woken waiter can take the mutex at once.
          s->changed.notify_all();
        }
        // Every method gets an empty reply, a host's registration included; without one the caller
        // would wait until its call times out.
        g_dbus_method_invocation_return_value(invocation, nullptr);
      },
      [s](const std::string& name) -> GVariant* {
        // Claims that a host is present, since a program may hold back its tray icon when there is
        // none.
        if (name == "IsStatusNotifierHostRegistered") return g_variant_new_boolean(TRUE);
        if (name == "ProtocolVersion") return g_variant_new_int32(0);
        std::lock_guard lock(s->mu);
        // The array has no null at its end, so its length is passed along. g_variant_new_strv
        // copies the strings, and the lock is held until it has done so.
        std::vector<const char*> items;
        for (const auto& item : s->items) items.push_back(item.c_str());
        return g_variant_new_strv(items.data(), static_cast<gssize>(items.size()));
      });
}

StatusWatcher::~StatusWatcher() = default;

std::vector<std::string> StatusWatcher::items() const {
  std::lock_guard lock(state_->mu);
  return state_->items;
}

bool StatusWatcher::wait_for_item(std::chrono::milliseconds timeout) const {
  std::unique_lock lock(state_->mu);
  // The condition is tested before waiting, so an item that registered earlier is not missed. The
  // result is false if the list is still empty at the timeout.
  return state_->changed.wait_for(lock, timeout, [&] { return !state_->items.empty(); });
}

// The item's property `name` (owned by the caller), or null.
GVariant* StatusWatcher::item_property(const std::string& service, const char* name) const {
  GVariant* reply = call(state_->service->connection(), service, "/StatusNotifierItem",
                         "org.freedesktop.DBus.Properties", "Get",
                         g_variant_new("(ss)", "org.kde.StatusNotifierItem", name), "(v)");
  if (reply == nullptr) return nullptr;
  GVariant* value = nullptr;
  // Takes a reference of its own to the inner value, which is why the reply can be released first.
  g_variant_get(reply, "(v)", &value);
  g_variant_unref(reply);
  return value;
}

std::string StatusWatcher::title(const std::string& service) const {
  GVariant* value = item_property(service, "Title");
  if (value == nullptr) return {};
  // A value that is not a string gives an empty title, the same as no answer.
  std::string title = g_variant_is_of_type(value, G_VARIANT_TYPE_STRING) ? g_variant_get_string(value, nullptr) : "";
  g_variant_unref(value);
  return title;
}

std::string StatusWatcher::tooltip(const std::string& service) const {
  GVariant* value = item_property(service, "ToolTip");
  if (value == nullptr) return {};
  std::string text;
  // The fields are icon name, icon images, title and description. g_variant_get needs a matching
  // type, hence the check first; the two texts are borrowed from the value and copied before it is
  // released.
  if (g_variant_is_of_type(value, G_VARIANT_TYPE("(sa(iiay)ss)"))) {
    const gchar* title = nullptr;
    const gchar* description = nullptr;
    g_variant_get(value, "(&s@a(iiay)&s&s)", nullptr, nullptr, &title, &description);
    text = std::string(title) + "\n" + description;
  }
  g_variant_unref(value);
  return text;
}

std::vector<TrayEntryShown> StatusWatcher::menu(const std::string& service) const {
  std::vector<TrayEntryShown> entries;
  // Asks for the root entry 0 with depth -1, meaning all levels, and an empty list of names,
  // meaning all properties. Only the root's direct children are turned into entries.
  GVariant* reply = call(state_->service->connection(), service, "/MenuBar", "com.canonical.dbusmenu", "GetLayout",
                         g_variant_new("(ii@as)", 0, -1, g_variant_new_strv(nullptr, 0)), "(u(ia{sv}av))");
  if (reply == nullptr) return entries;
  GVariant* children = nullptr;
  g_variant_get(reply, "(u(ia{sv}@av))", nullptr, nullptr, nullptr, &children);
  GVariantIter iter;
  g_variant_iter_init(&iter, children);
  GVariant* child = nullptr;
  while (g_variant_iter_next(&iter, "v", &child)) {
    TrayEntryShown entry;
    GVariant* properties = nullptr;
    g_variant_get(child, "(i@a{sv}@av)", &entry.id, &properties, nullptr);
    const gchar* label = nullptr;
    // The label points into the properties and is copied before they are released. An entry
    // without a label, such as a separator, keeps the default, as does a missing toggle-state.
    if (g_variant_lookup(properties, "label", "&s", &label)) entry.label = label;
    gint32 toggle = 0;
    if (g_variant_lookup(properties, "toggle-state", "i", &toggle)) entry.toggle_state = toggle;
    g_variant_unref(properties);
    g_variant_unref(child);
    entries.push_back(entry);
  }
  g_variant_unref(children);
  g_variant_unref(reply);
  return entries;
}

bool StatusWatcher::choose(const std::string& service, const std::string& label) const {
  // Reads the menu afresh, so the id sent belongs to the current layout. The first entry whose
  // label matches is used.
  for (const auto& entry : menu(service)) {
    if (without_underscores(entry.label) != label) continue;
    GVariant* reply = call(state_->service->connection(), service, "/MenuBar", "com.canonical.dbusmenu", "Event",
                           g_variant_new("(isvu)", entry.id, "clicked", g_variant_new_int32(0), 0u), nullptr);
    if (reply != nullptr) g_variant_unref(reply);
    // True means that the item answered the click event, not that its action has finished.
    return reply != nullptr;
  }
  return false;
}

}  // namespace e2e
