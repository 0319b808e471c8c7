#include "gui/desktop_notifications.h"

#include <gio/gio.h>

#include "gui/gobject_ptr.h"

namespace ombrix::gui {

namespace {

// The application action that a chosen notification runs.
constexpr const char* kChosenAction = "notification-chosen";

void on_chosen_action(GSimpleAction*, GVariant*, gpointer data) { (*static_cast<std::function<void()>*>(data))(); }

void on_activate(GApplication*, gpointer data) { (*static_cast<std::function<void()>*>(data))(); }

}  // namespace

std::variant<std::unique_ptr<DesktopNotifications>, std::string> DesktopNotifications::open(
    const std::string& app_id, std::function<void()> on_chosen) {
  if (!g_application_id_is_valid(app_id.c_str())) return std::string("not an application identifier: ") + app_id;
  std::unique_ptr<DesktopNotifications> notifications(new DesktopNotifications());
  notifications->on_chosen_ = std::make_unique<std::function<void()>>(std::move(on_chosen));
  // Unique, so that the desktop can reach it by its identifier to run the
  // action; the single-instance hand-over has already made this process the
  // only one that gets this far.
  notifications->application_ = g_application_new(app_id.c_str(), G_APPLICATION_DEFAULT_FLAGS);
  GSimpleAction* action = g_simple_action_new(kChosenAction, nullptr);
  g_signal_connect(action, "activate", G_CALLBACK(on_chosen_action), notifications->on_chosen_.get());
  g_action_map_add_action(G_ACTION_MAP(notifications->application_), G_ACTION(action));
  g_object_unref(action);
  // The desktop may also activate the application itself (a notification
  // service that ignores the default action): that, too, counts as chosen.
  g_signal_connect(notifications->application_, "activate", G_CALLBACK(on_activate),
                   notifications->on_chosen_.get());

  GError* raw_error = nullptr;
  if (!g_application_register(notifications->application_, nullptr, &raw_error)) {
    GErrorPtr error(raw_error);
    return std::string(error ? error->message : "the application could not be registered");
  }
  if (g_application_get_is_remote(notifications->application_)) {
    return std::string("another process holds ") + app_id;
  }
  return notifications;
}

DesktopNotifications::~DesktopNotifications() {
  if (application_ != nullptr) g_object_unref(application_);
}

void DesktopNotifications::send(std::string_view id, std::string_view title, std::string_view body) {
  GObjectPtr<GNotification> notification(g_notification_new(std::string(title).c_str()));
  g_notification_set_body(notification.get(), std::string(body).c_str());
  g_notification_set_default_action(notification.get(), (std::string("app.") + kChosenAction).c_str());
  g_application_send_notification(application_, std::string(id).c_str(), notification.get());
}

}  // namespace ombrix::gui
