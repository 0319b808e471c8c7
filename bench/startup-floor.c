/* startup-floor: the smallest GTK + WebKitGTK program that does what the
 * program does at start, for bench/startup.sh to compare against: one window
 * with one web view, a page from an own URL scheme that fetches
 * $OMBRIX_URL/api/health and then replaces itself with $OMBRIX_URL/app. */

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>
#include <stdlib.h>
#include <string.h>

static char *page;

static void serve(WebKitURISchemeRequest *request, gpointer data) {
  (void)data;
  GInputStream *stream = g_memory_input_stream_new_from_data(page, (gssize)strlen(page), NULL);
  webkit_uri_scheme_request_finish(request, stream, (gint64)strlen(page), "text/html");
  g_object_unref(stream);
}

int main(int argc, char **argv) {
  const char *origin = getenv("OMBRIX_URL");
  if (origin == NULL) return 2;
  page = g_strdup_printf(
      "<!doctype html><title>floor</title><p>Connecting</p><script>"
      "fetch('%s/api/health', {mode: 'no-cors', cache: 'no-store'})"
      ".then(() => location.replace('%s/app'));</script>",
      origin, origin);
  gtk_init(&argc, &argv);
  WebKitWebContext *context = webkit_web_context_get_default();
  webkit_web_context_register_uri_scheme(context, "floor", serve, NULL, NULL);
  WebKitSecurityManager *security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, "floor");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "floor");

  GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1280, 820);
  GtkWidget *view = webkit_web_view_new();
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "floor://localhost/index.html");
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
