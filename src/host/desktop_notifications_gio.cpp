/*
 * Hands a notification to GIO only while some service may be there to show it. The constructor
 * watches the bus names GIO sends to and asks the bus which services it can start; both answers
 * arrive later on the main context and land in Services, which send() consults before each notice.
 * Until the bus has answered, a startable service is assumed, so early notices still go to GIO.
 */
#include "host/desktop_notifications.h"

#include <gio/gio.h>

#include <array>
#include <utility>

#include "platform/gobject_ptr.h"
#include "product/diagnostic.h"

namespace ombrix::host {

namespace {

// Where GIO sends a notification: the desktop portal (sandboxed), GTK's own
// service, or the freedesktop one, which the bus may start on demand.
constexpr std::array<const char*, 3> kServices = {"org.freedesktop.portal.Desktop", "org.gtk.Notifications",
                                                  "org.freedesktop.Notifications"};

}  // namespace

// The watches and the pending call hold raw pointers to this object, so it lives on the heap at a
// fixed address and must end them before it goes.
struct DesktopNotifications::Services {
  std::array<guint, kServices.size()> watches{};
  std::array<bool, kServices.size()> owned{};
  bool startable = true;  // until the bus says otherwise
  // Set by the first notice that finds no service and never reset, so the diagnostic comes once
  // per object.
  bool told = false;
  GCancellable* asking = g_cancellable_new();

  ~Services() {
    // The cancelled call still runs its callback later, but with no reply, and the callback then
    // leaves its data pointer alone.
    g_cancellable_cancel(asking);
    g_object_unref(asking);
    for (guint watch : watches) {
      if (watch != 0) g_bus_unwatch_name(watch);
    }
  }

  [[nodiscard]] bool any() const {
    for (bool o : owned) {
      if (o) return true;
    }
    return startable;
  }
};

DesktopNotifications::DesktopNotifications(GApplication* application, std::string chosen_action)
    : application_(application), chosen_action_("app." + chosen_action), services_(std::make_unique<Services>()) {
  GDBusConnection* connection = g_application_get_dbus_connection(application);
  // Without a connection nothing is watched or asked: `startable` stays true and send() still
  // passes notices on.
  if (connection == nullptr) return;
  struct Watch {
    Services* services;
    size_t index;
  };
  for (size_t i = 0; i < kServices.size(); ++i) {
    // Each closure gets a Watch of its own, because each deletes its data when it is released; a
    // shared one would be deleted twice.
    services_->watches[i] = g_bus_watch_name_on_connection_with_closures(
        connection, kServices[i], G_BUS_NAME_WATCHER_FLAGS_NONE,
        g_cclosure_new(G_CALLBACK(+[](GDBusConnection*, const gchar*, const gchar*, gpointer data) {
                         auto* w = static_cast<Watch*>(data);
                         w->services->owned[w->index] = true;
                       }),
                       new Watch{services_.get(), i}, +[](gpointer data, GClosure*) { delete static_cast<Watch*>(data); }),
        g_cclosure_new(G_CALLBACK(+[](GDBusConnection*, const gchar*, gpointer data) {
                         auto* w = static_cast<Watch*>(data);
                         w->services->owned[w->index] = false;
                       }),
                       new Watch{services_.get(), i}, +[](gpointer data, GClosure*) { delete static_cast<Watch*>(data); }));
  }
  g_dbus_connection_call(connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                         "ListActivatableNames", nullptr, G_VARIANT_TYPE("(as)"), G_DBUS_CALL_FLAGS_NONE, -1,
                         services_->asking,
                         +[](GObject* source, GAsyncResult* result, gpointer data) {
                           platform::GVariantPtr reply(
                               g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr));
                           if (!reply) return;  // cancelled (data gone), or no answer: assume it can
                           auto* services = static_cast<Services*>(data);
                           const gchar** names = nullptr;
                           // This format allocates only the array; the strings stay inside
                           // `reply`, hence g_free and not g_strfreev.
                           g_variant_get(reply.get(), "(^a&s)", &names);
                           // Index 2 is the freedesktop service, so the order of kServices matters
                           // here.
                           services->startable = names != nullptr && g_strv_contains(names, kServices[2]);
                           g_free(names);
                         },
                         services_.get());
}

DesktopNotifications::~DesktopNotifications() = default;

void DesktopNotifications::send(std::string_view id, std::string_view title, std::string_view body) {
  if (!services_->any()) {
    if (!std::exchange(services_->told, true)) {
      product::write_diagnostic("could not show a notification: no notification service on the session bus");
    }
    return;
  }
  platform::GObjectPtr<GNotification> notification(g_notification_new(std::string(title).c_str()));
  g_notification_set_body(notification.get(), std::string(body).c_str());
  // Names the action with its "app." prefix, which makes GIO look it up among the application's
  // own actions.
  g_notification_set_default_action(notification.get(), chosen_action_.c_str());
  g_application_send_notification(application_, std::string(id).c_str(), notification.get());
}

}  // namespace ombrix::host
