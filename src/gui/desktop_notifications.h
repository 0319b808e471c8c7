#pragma once
// Desktop notifications through GIO's GNotification, which uses the desktop
// portal when the program runs sandboxed and the session's notification
// service (GNOME's own, or the freedesktop one) otherwise.
// They are sent as a GApplication registered under the program's identifier on
// the session bus; choosing a notification runs `on_chosen`.
// Thread contract: GUI thread only.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

typedef struct _GApplication GApplication;

namespace ombrix::gui {

class DesktopNotifications {
 public:
  // Registers `app_id` on the session bus. The error says why notifications
  // cannot be sent (no session bus, the identifier is taken).
  [[nodiscard]] static std::variant<std::unique_ptr<DesktopNotifications>, std::string> open(
      const std::string& app_id, std::function<void()> on_chosen);
  ~DesktopNotifications();
  DesktopNotifications(const DesktopNotifications&) = delete;
  DesktopNotifications& operator=(const DesktopNotifications&) = delete;

  // Shows one notification; a later one with the same `id` replaces it.
  void send(std::string_view id, std::string_view title, std::string_view body);

 private:
  DesktopNotifications() = default;
  GApplication* application_ = nullptr;  // owned
  std::unique_ptr<std::function<void()>> on_chosen_;
};

}  // namespace ombrix::gui
