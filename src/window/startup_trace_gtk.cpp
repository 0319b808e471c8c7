/*
 * Traces start-up milestones of a web view by listening to its load, resource and draw signals.
 * When tracing is on, one heap-allocated set of flags is shared by the handlers, and they test and
 * set those flags so that later reloads and redraws add no further milestones. Pages of the local
 * scheme count towards the first paint but not as the web app.
 */
#include "window/startup_trace_gtk.h"

#include <webkit2/webkit2.h>

#include <string>
#include <string_view>

#include "gui/web_window.h"
#include "product/identity.h"
#include "product/service_api.h"
#include "product/trace.h"

namespace ombrix::window {

namespace {

// What has been traced already; owned by the view's signal connections.
struct Seen {
  bool health = false;
  bool web_app = false;
  bool committed = false;
  bool painted = false;
  bool loaded = false;
};

// The colon keeps a longer scheme with the same beginning from matching. Null gives false, so
// resource_started tests for null itself.
bool local(const char* uri) {
  return uri != nullptr && std::string_view(uri).starts_with(std::string(product::kLocalScheme) + ":");
}

void load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  auto* seen = static_cast<Seen*>(data);
  const char* uri = webkit_web_view_get_uri(view);
  // Set before the local test below, so a committed local page already lets drawn report the first
  // paint.
  if (event == WEBKIT_LOAD_COMMITTED) seen->committed = true;
  if (local(uri)) return;
  if (event == WEBKIT_LOAD_FINISHED && !std::exchange(seen->loaded, true)) {
    product::trace_startup("web app loaded");
  }
}

void health_answered(WebKitWebResource*, GParamSpec*, gpointer data) {
  auto* seen = static_cast<Seen*>(data);
  if (!std::exchange(seen->health, true)) product::trace_startup("health answered");
}

void resource_started(WebKitWebView* view, WebKitWebResource* resource, WebKitURIRequest*, gpointer data) {
  auto* seen = static_cast<Seen*>(data);
  const char* uri = webkit_web_resource_get_uri(resource);
  // The web app's first page: the main resource of the first load that is not local.
  if (!seen->web_app && resource == webkit_web_view_get_main_resource(view) && uri != nullptr && !local(uri)) {
    seen->web_app = true;
    product::trace_startup("web app requested");
    return;
  }
  // The flag is set by the answer, not the request, so a repeated check is traced again until one
  // is answered.
  if (seen->health || uri == nullptr || !std::string_view(uri).ends_with(product::kHealthPath)) return;
  product::trace_startup("health requested");
  // The resource lives until its load ends; `seen` lives with the view.
  g_signal_connect(resource, "notify::response", G_CALLBACK(health_answered), seen);
}

void drawn(GtkWidget*, cairo_t*, gpointer data) {
  auto* seen = static_cast<Seen*>(data);
  if (seen->committed && !std::exchange(seen->painted, true)) product::trace_startup("first paint");
}

void free_seen(gpointer data, GClosure*) { delete static_cast<Seen*>(data); }

}  // namespace

void trace_window_startup(gui::WebWindow& window) {
  if (!product::trace_enabled()) return;
  WebKitWebView* view = window.web_view();
  auto* seen = new Seen;
  // Only this connection carries free_seen, so the flags are deleted once; the other two borrow
  // the pointer.
  g_signal_connect_data(view, "load-changed", G_CALLBACK(load_changed), seen, free_seen, GConnectFlags{});
  g_signal_connect(view, "resource-load-started", G_CALLBACK(resource_started), seen);
  g_signal_connect_after(view, "draw", G_CALLBACK(drawn), seen);
}

}  // namespace ombrix::window
