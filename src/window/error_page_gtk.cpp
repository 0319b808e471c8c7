#include "window/error_page_gtk.h"

#include <webkit2/webkit2.h>

#include <optional>

#include "gui/web_window.h"
#include "product/trace.h"
#include "window/callback_guard.h"
#include "window/error_page.h"

namespace ombrix::window {

namespace {

// Loads that end this way did not fail: a navigation that was stopped or
// replaced, a navigation the policy turned down or a download (WebKit's
// own handler shows nothing for these either).
bool not_a_failure(const GError* error) {
  return g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) ||
         g_error_matches(error, WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE) ||
         g_error_matches(error, WEBKIT_PLUGIN_ERROR, WEBKIT_PLUGIN_ERROR_WILL_HANDLE_LOAD);
}

// One view's error page: what it shows, and the network it waits for. Owned
// by the view's load-failed handler, so it goes with the view.
struct ErrorPage {
  std::string style;
  WebKitWebView* view = nullptr;
  // GIO's own, for the life of the process; asked for at the first failure,
  // since making it may ask the system bus for NetworkManager, a wait the
  // window's first page should not have.
  GNetworkMonitor* monitor = nullptr;
  gulong network_handler = 0;
  bool network = true;  // followed once `monitor` is
  // The address whose load failed, while the error page stands in for it.
  std::optional<std::string> failed_uri;
  bool error_page_starting = false;  // the next load that starts is the error page's own

  ~ErrorPage() {
    if (monitor != nullptr) g_signal_handler_disconnect(monitor, network_handler);
  }

  void follow_network() {
    if (monitor != nullptr) return;
    monitor = g_network_monitor_get_default();
    network = g_network_monitor_get_network_available(monitor) != FALSE;
    network_handler = g_signal_connect_swapped(monitor, "notify::network-available",
                                               G_CALLBACK(+[](ErrorPage* self) { self->network_changed(); }), this);
  }

  void network_changed() {
    const bool was = std::exchange(network, g_network_monitor_get_network_available(monitor) != FALSE);
    // Only the error page is tried again: any other page (the web app's) keeps
    // its own connections and is not touched.
    if (was || !network || !failed_uri) return;
    product::trace("window: the network is back, loading the page again");
    webkit_web_view_load_uri(view, failed_uri->c_str());
  }
};

gboolean load_failed(WebKitWebView* view, WebKitLoadEvent, const char* uri, GError* error, gpointer data) {
  if (error == nullptr || not_a_failure(error)) return FALSE;
  return guard_callback("the error page", FALSE, [&] {
    auto* state = static_cast<ErrorPage*>(data);
    state->follow_network();
    const std::string page = error_page(state->style, error->message, !state->network);
    state->failed_uri = uri;
    state->error_page_starting = true;
    // At the failed page's address, so that Try again loads that page again.
    webkit_web_view_load_alternate_html(view, page.c_str(), uri, uri);
    return TRUE;
  });
}

void load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  auto* state = static_cast<ErrorPage*>(data);
  if (event != WEBKIT_LOAD_STARTED) return;
  // Any other load leaves the error page behind.
  if (!std::exchange(state->error_page_starting, false)) state->failed_uri.reset();
}

void free_state(gpointer data, GClosure*) { delete static_cast<ErrorPage*>(data); }

}  // namespace

void attach_error_page(gui::WebWindow& window, std::string style) {
  auto* state = new ErrorPage{.style = std::move(style), .view = window.web_view(), .failed_uri = std::nullopt};
  g_signal_connect(state->view, "load-changed", G_CALLBACK(load_changed), state);
  g_signal_connect_data(state->view, "load-failed", G_CALLBACK(load_failed), state, free_state, GConnectFlags{});
}

}  // namespace ombrix::window
