#pragma once
// Desktop notifications through GIO's GNotification, which uses the desktop
// portal when the program runs sandboxed and the session's notification
// service (GNOME's own, or the freedesktop one) otherwise. They are sent by
// the agent host's application; choosing one activates the application action
// the sender names (show-window), whichever process runs the host then.
// Thread contract: the thread of the application's main context only.

#include <memory>
#include <string>
#include <string_view>

typedef struct _GApplication GApplication;

namespace ombrix::host {

class DesktopNotifications {
 public:
  // `application` is registered on the session bus and outlives this object;
  // `chosen_action` is the name of its action that a chosen notice activates.
  DesktopNotifications(GApplication* application, std::string chosen_action);
  ~DesktopNotifications();
  DesktopNotifications(const DesktopNotifications&) = delete;
  DesktopNotifications& operator=(const DesktopNotifications&) = delete;

  // Shows one notification; a later one with the same `id` replaces it. With
  // no service on the bus to show it, one line says so the first time
  // (rather than GIO's own warning, which is not in the program's form).
  void send(std::string_view id, std::string_view title, std::string_view body);

 private:
  GApplication* application_;
  std::string chosen_action_;  // "app." and the action's name
  // Which of the services that GIO sends notifications to are there: owned
  // names (one bit each), and whether the bus can start the freedesktop one.
  struct Services;
  std::unique_ptr<Services> services_;
};

}  // namespace ombrix::host
