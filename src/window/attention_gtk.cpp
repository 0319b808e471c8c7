/*
 * Turns the worker's attentions into desktop notifications. The sink only queues a copy for the
 * GUI thread; there the notice is built, passed through the limiter and sent, so the limiter needs
 * no lock.
 */
#include "window/attention_gtk.h"

#include <memory>
#include <string>

#include "gui/application.h"
#include "gui/desktop_notifications.h"
#include "product/identity.h"
#include "product/trace.h"
#include "window/attention_notice.h"
#include "window/main_window_gtk.h"

namespace ombrix::window {

namespace {

// Lives as long as the sink; touched on the GUI thread only.
struct Notices {
  std::unique_ptr<gui::DesktopNotifications> desktop;
  NoticeLimiter limiter;
};

void show(Notices& notices, const worker::Attention& attention) {
  const Notice notice = attention_notice(attention);
  if (!notices.limiter.admit(attention, std::chrono::steady_clock::now())) {
    product::trace("notice: " + notice.id + " already shown within the hour");
    return;
  }
  product::trace("notice: " + notice.id);
  notices.desktop->send(notice.id, notice.title, notice.body);
}

}  // namespace

worker::AttentionSink start_attention_notices(gui::Application& app) {
  auto notices = std::make_shared<Notices>();
  // Looks the main window up at each choice, since it may have closed by then; without one,
  // nothing happens.
  auto opened = gui::DesktopNotifications::open(std::string(product::kAppId), [&app] {
    if (gui::WebWindow* main = app.window(kMainWindowLabel)) main->present();
  });
  if (auto* error = std::get_if<std::string>(&opened)) {
    product::trace("notices cannot reach the desktop: " + *error);
    return {};
  }
  // show() uses desktop unchecked, so the sink is made only once this is set.
  notices->desktop = std::move(std::get<std::unique_ptr<gui::DesktopNotifications>>(opened));
  return [&app, notices](const worker::Attention& attention) {
    // Copies the attention, as the caller's reference may be gone when this runs.
    app.invoke([notices, attention] { show(*notices, attention); });
  };
}

}  // namespace ombrix::window
