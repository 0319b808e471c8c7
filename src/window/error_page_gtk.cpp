#include "window/error_page_gtk.h"

#include <webkit2/webkit2.h>

#include "gui/web_window.h"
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

gboolean load_failed(WebKitWebView* view, WebKitLoadEvent, const char* uri, GError* error, gpointer data) {
  if (error == nullptr || not_a_failure(error)) return FALSE;
  return guard_callback("the error page", FALSE, [&] {
    const std::string page = error_page(*static_cast<std::string*>(data), error->message);
    // At the failed page's address, so that Try again loads that page again.
    webkit_web_view_load_alternate_html(view, page.c_str(), uri, uri);
    return TRUE;
  });
}

void free_style(gpointer data, GClosure*) { delete static_cast<std::string*>(data); }

}  // namespace

void attach_error_page(gui::WebWindow& window, std::string style) {
  g_signal_connect_data(window.web_view(), "load-failed", G_CALLBACK(load_failed), new std::string(std::move(style)),
                        free_style, GConnectFlags{});
}

}  // namespace ombrix::window
