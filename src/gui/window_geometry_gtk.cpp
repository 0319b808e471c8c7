#include "gui/window_geometry_gtk.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

#include "gui/web_window.h"

namespace ombrix::gui {

namespace {

// Only an X11 window manager places a window where its client asks and tells
// the client where it is; a Wayland compositor does neither, and GTK then
// reports a position of 0, 0 that is no position at all.
bool positions_known(GtkWindow* window) {
#ifdef GDK_WINDOWING_X11
  return GDK_IS_X11_DISPLAY(gtk_widget_get_display(GTK_WIDGET(window)));
#else
  (void)window;
  return false;
#endif
}

}  // namespace

// One per tracked window; freed with the window's signal connection.
struct WindowPersistence::Tracker {
  WindowPersistence* owner;
  std::string label;

  // Reads the geometry from the window itself rather than from the event, so
  // that size and position use the same conventions as restore().
  static void update(GtkWindow* window, Tracker* self) {
    GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window));
    if (surface == nullptr) return;
    const GdkWindowState state = gdk_window_get_state(surface);
    WindowObservation now;
    gtk_window_get_size(window, &now.size.width, &now.size.height);
    if (positions_known(window)) {
      WindowPosition position;
      gtk_window_get_position(window, &position.x, &position.y);
      now.position = position;
    }
    now.maximized = (state & GDK_WINDOW_STATE_MAXIMIZED) != 0;
    // Full screen is not kept either, and its geometry is not the window's own.
    now.minimized = (state & (GDK_WINDOW_STATE_ICONIFIED | GDK_WINDOW_STATE_FULLSCREEN)) != 0;
    auto& kept = self->owner->states_[self->label];
    kept = observe(kept, now);
  }

  static gboolean configured(GtkWidget* widget, GdkEvent*, gpointer data) {
    update(GTK_WINDOW(widget), static_cast<Tracker*>(data));
    return FALSE;
  }

  static gboolean state_changed(GtkWidget* widget, GdkEventWindowState*, gpointer data) {
    update(GTK_WINDOW(widget), static_cast<Tracker*>(data));
    return FALSE;
  }

  static void zoomed(WebKitWebView* view, GParamSpec*, gpointer data) {
    auto* self = static_cast<Tracker*>(data);
    self->owner->states_[self->label].zoom = webkit_web_view_get_zoom_level(view);
  }

  static void free(gpointer data, GClosure*) { delete static_cast<Tracker*>(data); }
};

WindowPersistence::WindowPersistence(std::filesystem::path file)
    : file_(std::move(file)), states_(load_window_geometries(file_)) {}

void WindowPersistence::restore(WebWindow& web_window) const {
  auto it = states_.find(web_window.label());
  if (it == states_.end()) return;
  GtkWindow* window = web_window.gtk_window();
  const WindowGeometry& state = it->second;
  if (state.size) gtk_window_set_default_size(window, state.size->width, state.size->height);
  if (state.position && positions_known(window)) gtk_window_move(window, state.position->x, state.position->y);
  if (state.maximized) gtk_window_maximize(window);
  webkit_web_view_set_zoom_level(web_window.web_view(), state.zoom);
}

void WindowPersistence::track(WebWindow& web_window) {
  g_signal_connect_data(web_window.web_view(), "notify::zoom-level", G_CALLBACK(Tracker::zoomed),
                        new Tracker{this, web_window.label()}, Tracker::free, GConnectFlags{});
  // The window's two handlers share one tracker; the second connection owns it.
  auto* tracker = new Tracker{this, web_window.label()};
  GtkWindow* window = web_window.gtk_window();
  g_signal_connect(window, "configure-event", G_CALLBACK(Tracker::configured), tracker);
  g_signal_connect_data(window, "window-state-event", G_CALLBACK(Tracker::state_changed), tracker,
                        Tracker::free, GConnectFlags{});
}

void WindowPersistence::save() const { (void)save_window_geometries(file_, states_); }

}  // namespace ombrix::gui
