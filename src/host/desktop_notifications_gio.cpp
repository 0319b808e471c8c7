/*
 * Turns a title and a text into a GNotification whose default action is the application action
 * given at construction.
 */
#include "host/desktop_notifications.h"

#include <gio/gio.h>

#include "platform/gobject_ptr.h"

namespace ombrix::host {

// GNotification's default action must carry the app. prefix: show-window becomes app.show-window.
DesktopNotifications::DesktopNotifications(GApplication* application, std::string chosen_action)
    : application_(application), chosen_action_("app." + chosen_action) {}

void DesktopNotifications::send(std::string_view id, std::string_view title, std::string_view body) {
  platform::GObjectPtr<GNotification> notification(g_notification_new(std::string(title).c_str()));
  g_notification_set_body(notification.get(), std::string(body).c_str());
  g_notification_set_default_action(notification.get(), chosen_action_.c_str());
  g_application_send_notification(application_, std::string(id).c_str(), notification.get());
}

}  // namespace ombrix::host
