// New-window requests of the main window. A link with a target such as _blank
// reaches WebKit's decide-policy as a new-window action first, and ignoring it
// there means no window is asked for; window.open asks for the window through
// the view's create signal directly. Both hand the URL to handle_new_window,
// and neither ever gives WebKit a second view.

#include "window/new_window_gtk.h"

#include <webkit2/webkit2.h>

#include "gui/web_window.h"
#include "window/callback_guard.h"
#include "window/new_window.h"
#include "window/open_outside_gtk.h"

namespace ombrix::window {

namespace {

void send_outside(WebKitNavigationAction* action) {
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  guard_callback("a new-window request", [&] {
    const url::ParseResult parsed = url::Url::parse(uri != nullptr ? uri : "");
    // A URL that does not parse is refused without a look at it.
    const url::Url* target = url::as_url(parsed);
    if (target == nullptr) return;
    if (auto request = handle_new_window(*target)) open_outside(*request);
  });
}

gboolean decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) return FALSE;
  send_outside(webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision)));
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

GtkWidget* create_view(WebKitWebView*, WebKitNavigationAction* action, gpointer) {
  send_outside(action);
  return nullptr;
}

}  // namespace

void attach_new_window_handler(gui::WebWindow& window) {
  g_signal_connect(window.web_view(), "decide-policy", G_CALLBACK(decide_policy), nullptr);
  g_signal_connect(window.web_view(), "create", G_CALLBACK(create_view), nullptr);
}

}  // namespace ombrix::window
