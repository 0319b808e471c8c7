/*
 * Holds back a piece of start-up work until the web view finishes loading a page outside the local
 * scheme, or until a timer runs out. The timer starts when a local page finishes first. Handler
 * and timer each own a heap-allocated shared pointer to the same state, so either may be freed
 * first.
 */
#include "window/startup_work_gtk.h"

#include <webkit2/webkit2.h>

#include <memory>
#include <string>

#include "gui/web_window.h"
#include "product/identity.h"
#include "window/callback_guard.h"

namespace ombrix::window {

namespace {

// Shared by the load handler and the timer; whichever comes first runs the
// work, and the other then finds nothing to do.
struct Waiting {
  std::function<void()> work;
  bool timer_started = false;

  void run() {
    if (!work) return;
    // Emptied before the call, so a load event or timer that fires while the work runs finds
    // nothing to do.
    auto once = std::exchange(work, nullptr);
    guard_callback("the start-up work", [&] { once(); });
  }
};

using WaitingPtr = std::shared_ptr<Waiting>;

gboolean waited_long_enough(gpointer data) {
  (*static_cast<WaitingPtr*>(data))->run();
  return G_SOURCE_REMOVE;
}

void free_waiting(gpointer data) { delete static_cast<WaitingPtr*>(data); }
void free_waiting_closure(gpointer data, GClosure*) { free_waiting(data); }

void load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  if (event != WEBKIT_LOAD_FINISHED) return;
  const WaitingPtr& waiting = *static_cast<WaitingPtr*>(data);
  const char* uri = webkit_web_view_get_uri(view);
  const bool local = uri != nullptr && std::string_view(uri).starts_with(std::string(product::kLocalScheme) + ":");
  if (!local) {
    waiting->run();
    // Frees the handler's share of the state, so it comes after the last use of `waiting`.
    g_signal_handlers_disconnect_by_func(view, reinterpret_cast<gpointer>(load_changed), data);
    return;
  }
  // A local page that finishes again neither restarts nor doubles the wait.
  if (waiting->timer_started) return;
  waiting->timer_started = true;
  g_timeout_add_seconds_full(G_PRIORITY_DEFAULT, kWebAppWaitSeconds, waited_long_enough, new WaitingPtr(waiting),
                             free_waiting);
}

}  // namespace

void after_web_app_loaded(gui::WebWindow& window, std::function<void()> work) {
  auto waiting = std::make_shared<Waiting>();
  waiting->work = std::move(work);
  g_signal_connect_data(window.web_view(), "load-changed", G_CALLBACK(load_changed), new WaitingPtr(waiting),
                        free_waiting_closure, GConnectFlags{});
}

}  // namespace ombrix::window
