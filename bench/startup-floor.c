/* startup-floor: the smallest GTK + WebKitGTK program that does what the
 * program does at start, for bench/startup.sh to compare against: one window
 * with one web view, a page from an own URL scheme that fetches
 * $OMBRIX_URL/api/health and then replaces itself with $OMBRIX_URL/app.
 *
 * With G_MESSAGES_DEBUG naming "ombrix" (or "all") it traces the same start-up
 * points as the program, in the same form ("start-up: <point> at <ms> ms", on
 * the monotonic clock), so that the benchmark can set one start of each side
 * by side. Without it, it does nothing more than the above. */

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

static char *page;
static gboolean tracing;

static void trace(const char *point) {
  if (!tracing) return;
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  long long micros = (long long)now.tv_sec * 1000000 + now.tv_nsec / 1000;
  fprintf(stderr, "floor-DEBUG: start-up: %s at %lld.%03lld ms\n", point, micros / 1000, micros % 1000);
}

static void serve(WebKitURISchemeRequest *request, gpointer data) {
  (void)data;
  trace("local page requested: /index.html");
  GInputStream *stream = g_memory_input_stream_new_from_data(page, (gssize)strlen(page), NULL);
  webkit_uri_scheme_request_finish(request, stream, (gint64)strlen(page), "text/html");
  g_object_unref(stream);
}

/* The trace's view signals; connected only while tracing. */
static gboolean health_seen, app_requested, committed, painted, app_loaded;

static void load_changed(WebKitWebView *view, WebKitLoadEvent event, gpointer data) {
  (void)data;
  const char *uri = webkit_web_view_get_uri(view);
  if (event == WEBKIT_LOAD_COMMITTED) committed = TRUE;
  if (uri == NULL || g_str_has_prefix(uri, "floor:")) return;
  if (event == WEBKIT_LOAD_FINISHED && !app_loaded) {
    app_loaded = TRUE;
    trace("web app loaded");
  }
}

static void health_answered(WebKitWebResource *resource, GParamSpec *spec, gpointer data) {
  (void)resource;
  (void)spec;
  (void)data;
  trace("health answered");
}

static void resource_started(WebKitWebView *view, WebKitWebResource *resource, WebKitURIRequest *request,
                             gpointer data) {
  (void)request;
  (void)data;
  const char *uri = webkit_web_resource_get_uri(resource);
  if (!app_requested && resource == webkit_web_view_get_main_resource(view) && uri != NULL &&
      !g_str_has_prefix(uri, "floor:")) {
    app_requested = TRUE;
    trace("web app requested");
    return;
  }
  if (health_seen || uri == NULL || !g_str_has_suffix(uri, "/api/health")) return;
  health_seen = TRUE;
  trace("health requested");
  g_signal_connect(resource, "notify::response", G_CALLBACK(health_answered), NULL);
}

static void drawn(GtkWidget *widget, cairo_t *cairo, gpointer data) {
  (void)widget;
  (void)cairo;
  (void)data;
  if (committed && !painted) {
    painted = TRUE;
    trace("first paint");
  }
}

int main(int argc, char **argv) {
  const char *domains = getenv("G_MESSAGES_DEBUG");
  tracing = domains != NULL && (strstr(domains, "ombrix") != NULL || strstr(domains, "all") != NULL);
  trace("floor executed");
  const char *origin = getenv("OMBRIX_URL");
  if (origin == NULL) return 2;
  page = g_strdup_printf(
      "<!doctype html><title>floor</title><p>Connecting</p><script>"
      "fetch('%s/api/health', {mode: 'no-cors', cache: 'no-store'})"
      ".then(() => location.replace('%s/app'));</script>",
      origin, origin);
  gtk_init(&argc, &argv);
  trace("toolkit started");
  WebKitWebContext *context = webkit_web_context_get_default();
  webkit_web_context_register_uri_scheme(context, "floor", serve, NULL, NULL);
  WebKitSecurityManager *security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, "floor");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "floor");
  trace("web context made");

  GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1280, 820);
  GtkWidget *view = webkit_web_view_new();
  trace("view created");
  if (tracing) {
    g_signal_connect(view, "load-changed", G_CALLBACK(load_changed), NULL);
    g_signal_connect(view, "resource-load-started", G_CALLBACK(resource_started), NULL);
    g_signal_connect_after(view, "draw", G_CALLBACK(drawn), NULL);
  }
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "floor://localhost/index.html");
  trace("first page loading");
  gtk_widget_show_all(window);
  trace("window shown");
  gtk_main();
  return 0;
}
