#include "gui/web_window.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>
#ifdef GDK_WINDOWING_WAYLAND
#include <gdk/gdkwayland.h>
#endif
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

#include "gui/find_bar_gtk.h"
#include "gui/window_keys_gtk.h"
#include "gui/zoom.h"
#include "platform/gobject_ptr.h"

namespace ombrix::gui {

// Signal trampolines; `data` is the WebWindow, which disconnects them before it
// goes away, so they never see a dangling receiver.
struct WebWindow::Signals {
  static void load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
    auto* self = static_cast<WebWindow*>(data);
    if (!self->on_page_load_) return;
    PageLoad load;
    if (event == WEBKIT_LOAD_COMMITTED) {
      load = PageLoad::started;
    } else if (event == WEBKIT_LOAD_FINISHED) {
      load = PageLoad::finished;
    } else {
      return;
    }
    const char* uri = webkit_web_view_get_uri(view);
    self->on_page_load_(*self, uri != nullptr ? uri : "", load);
  }

  // Runs before the focused widget (the page, say) sees the key, as a
  // browser's own keys do.
  static gboolean key_pressed(GtkWidget*, GdkEventKey* event, gpointer data) {
    auto* self = static_cast<WebWindow*>(data);
    if (auto command = command_for_key(*event)) {
      self->run(*command);
      return TRUE;
    }
    return self->return_to_view(*event);
  }

  static gboolean button_pressed(GtkWidget*, GdkEventButton* event, gpointer data) {
    auto command = command_for_button(*event);
    if (!command) return FALSE;
    static_cast<WebWindow*>(data)->run(*command);
    return TRUE;
  }

  // Ctrl+wheel zooms, a step per notch; a touchpad's smooth scrolling counts
  // as a notch once it has moved as far as one.
  static gboolean scrolled(GtkWidget*, GdkEventScroll* event, gpointer data) {
    if ((event->state & gtk_accelerator_get_default_mod_mask()) != GDK_CONTROL_MASK) return FALSE;
    auto* self = static_cast<WebWindow*>(data);
    if (event->direction == GDK_SCROLL_UP) {
      self->run(WindowCommand::zoom_in);
    } else if (event->direction == GDK_SCROLL_DOWN) {
      self->run(WindowCommand::zoom_out);
    } else if (event->direction == GDK_SCROLL_SMOOTH) {
      self->scrolled_ += event->delta_y;
      for (; self->scrolled_ <= -1; self->scrolled_ += 1) self->run(WindowCommand::zoom_in);
      for (; self->scrolled_ >= 1; self->scrolled_ -= 1) self->run(WindowCommand::zoom_out);
    }
    return TRUE;
  }

  // While a modal dialog (the print dialog) holds the keyboard, a key that
  // WebKit sends back goes to the dialog, past the window's handler; this
  // emission hook gives it to the view as well, so that the page does not
  // lose its next key after the dialog.
  static gboolean key_seen_in_dialog(GSignalInvocationHint*, guint count, const GValue* values, gpointer data) {
    auto* self = static_cast<WebWindow*>(data);
    if (count < 2 || g_value_get_object(&values[0]) == self->web_view_) return TRUE;
    auto* event = static_cast<GdkEventKey*>(g_value_get_boxed(&values[1]));
    if (event != nullptr && event->type == GDK_KEY_PRESS) self->give_back(*event);
    return TRUE;  // the hook stays until the dialog is done
  }

  static void destroyed(GtkWidget*, gpointer data) {
    auto* self = static_cast<WebWindow*>(data);
    self->gtk_window_ = nullptr;
    self->web_view_ = nullptr;
    self->bars_ = nullptr;
    if (self->on_closed_) self->on_closed_();
  }
};

namespace {

// The toolkit focuses a window with its display's startup id: on Wayland it
// is the token of the activation request, on X11 its _TIME part is the user
// time that the window manager weighs against focus stealing. Launchers set
// both variables to the same value where they set both; each stands in for
// the other. True when the display took an id.
bool give_to_display(GdkDisplay* display, const Activation& activation) {
#ifdef GDK_WINDOWING_WAYLAND
  const std::string& token = activation.token.empty() ? activation.startup_id : activation.token;
  if (GDK_IS_WAYLAND_DISPLAY(display) && !token.empty()) {
    gdk_wayland_display_set_startup_notification_id(display, token.c_str());
    return true;
  }
#endif
#ifdef GDK_WINDOWING_X11
  const std::string& startup_id = activation.startup_id.empty() ? activation.token : activation.startup_id;
  if (GDK_IS_X11_DISPLAY(display) && !startup_id.empty()) {
    gdk_x11_display_set_startup_notification_id(display, startup_id.c_str());
    return true;
  }
#endif
  (void)display;
  (void)activation;
  return false;
}

platform::GObjectPtr<GdkPixbuf> decode_png(std::string_view bytes) {
  platform::GObjectPtr<GdkPixbufLoader> loader(gdk_pixbuf_loader_new_with_type("png", nullptr));
  if (!loader) return nullptr;
  bool written = gdk_pixbuf_loader_write(loader.get(), reinterpret_cast<const guchar*>(bytes.data()),
                                         bytes.size(), nullptr);
  bool closed = gdk_pixbuf_loader_close(loader.get(), nullptr);
  if (!written || !closed) return nullptr;
  GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader.get());
  return platform::GObjectPtr<GdkPixbuf>(pixbuf != nullptr ? GDK_PIXBUF(g_object_ref(pixbuf)) : nullptr);
}

}  // namespace

namespace {

// The window's own actions: a name for menus and keys ("win.<name>"), and what
// it does. A new command of the window is one line here.
struct WindowAction {
  const char* name;
  void (*run)(WebWindow& window);
};

constexpr WindowAction kWindowActions[] = {
    {"undo", [](WebWindow& w) { w.edit(WEBKIT_EDITING_COMMAND_UNDO); }},
    {"redo", [](WebWindow& w) { w.edit(WEBKIT_EDITING_COMMAND_REDO); }},
    {"cut", [](WebWindow& w) { w.edit(WEBKIT_EDITING_COMMAND_CUT); }},
    {"copy", [](WebWindow& w) { w.edit(WEBKIT_EDITING_COMMAND_COPY); }},
    {"paste", [](WebWindow& w) { w.edit(WEBKIT_EDITING_COMMAND_PASTE); }},
    {"select-all", [](WebWindow& w) { w.edit(WEBKIT_EDITING_COMMAND_SELECT_ALL); }},
    {"reload", [](WebWindow& w) { w.reload(); }},
    {"toggle-full-screen", [](WebWindow& w) { w.toggle_full_screen(); }},
    {"minimize", [](WebWindow& w) { w.minimize(); }},
    {"maximize", [](WebWindow& w) { w.toggle_maximized(); }},
    {"close", [](WebWindow& w) { w.close(); }},
    {"zoom-in", [](WebWindow& w) { w.run(WindowCommand::zoom_in); }},
    {"zoom-out", [](WebWindow& w) { w.run(WindowCommand::zoom_out); }},
    {"zoom-reset", [](WebWindow& w) { w.run(WindowCommand::zoom_reset); }},
    {"find", [](WebWindow& w) { w.run(WindowCommand::find); }},
};

struct ActionTarget {
  WebWindow* window;
  const WindowAction* action;
  static void activate(GSimpleAction*, GVariant*, gpointer data) {
    auto* target = static_cast<ActionTarget*>(data);
    target->action->run(*target->window);
  }
  static void free(gpointer data, GClosure*) { delete static_cast<ActionTarget*>(data); }
};

// The group of the window's own actions; the window holds it, and each action
// refers to the window, which outlives it.
GActionGroup* window_actions(WebWindow* window) {
  GSimpleActionGroup* group = g_simple_action_group_new();
  for (const WindowAction& action : kWindowActions) {
    GSimpleAction* simple = g_simple_action_new(action.name, nullptr);
    g_signal_connect_data(simple, "activate", G_CALLBACK(ActionTarget::activate), new ActionTarget{window, &action},
                          ActionTarget::free, GConnectFlags{});
    g_action_map_add_action(G_ACTION_MAP(group), G_ACTION(simple));
    g_object_unref(simple);
  }
  return G_ACTION_GROUP(group);
}

}  // namespace

WebWindow::WebWindow(WebWindowConfig config, WebKitWebContext* context,
                     const std::vector<std::pair<std::string, GActionGroup*>>& action_groups, const Menu* menu,
                     std::function<void()> on_closed)
    : label_(std::move(config.label)),
      on_page_load_(std::move(config.on_page_load)),
      on_progress_(std::move(config.on_progress)),
      on_closed_(std::move(on_closed)) {
  gtk_window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  gtk_window_set_title(gtk_window_, config.title.c_str());
  gtk_window_set_default_size(gtk_window_, config.width, config.height);
  if (config.min_width > 0 || config.min_height > 0) {
    GdkGeometry hints{};
    hints.min_width = config.min_width;
    hints.min_height = config.min_height;
    gtk_window_set_geometry_hints(gtk_window_, nullptr, &hints, GDK_HINT_MIN_SIZE);
  }
  if (!config.icon_png.empty()) {
    if (auto icon = decode_png(config.icon_png)) gtk_window_set_icon(gtk_window_, icon.get());
  }

  platform::GObjectPtr<WebKitUserContentManager> content(webkit_user_content_manager_new());
  if (!config.init_script.empty()) {
    WebKitUserScript* script = webkit_user_script_new(
        config.init_script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content.get(), script);
    webkit_user_script_unref(script);
  }
  web_view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager",
                                           content.get(), nullptr));
  progress("view created");
  platform::GObjectPtr<GActionGroup> own(window_actions(this));
  std::vector<std::pair<std::string, GActionGroup*>> groups = {{"win", own.get()}};
  groups.insert(groups.end(), action_groups.begin(), action_groups.end());
  for (const auto& [prefix, group] : groups) {
    gtk_widget_insert_action_group(GTK_WIDGET(gtk_window_), prefix.c_str(), group);
  }

  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  if (menu != nullptr) {
    platform::GObjectPtr<GtkAccelGroup> accelerators(gtk_accel_group_new());
    gtk_window_add_accel_group(gtk_window_, accelerators.get());
    gtk_box_pack_start(GTK_BOX(box), build_menu_bar(*menu, accelerators.get()), FALSE, FALSE, 0);
    progress("menu built");
  }
  bars_ = GTK_BOX(gtk_box_new(GTK_ORIENTATION_VERTICAL, 0));
  gtk_box_pack_start(GTK_BOX(box), GTK_WIDGET(bars_), FALSE, FALSE, 0);
  find_bar_ = std::make_unique<FindBar>(web_view_);
  add_bar(find_bar_->widget());
  gtk_box_pack_start(GTK_BOX(box), GTK_WIDGET(web_view_), TRUE, TRUE, 0);
  gtk_container_add(GTK_CONTAINER(gtk_window_), box);

  g_signal_connect(web_view_, "load-changed", G_CALLBACK(Signals::load_changed), this);
  g_signal_connect(web_view_, "button-press-event", G_CALLBACK(Signals::button_pressed), this);
  g_signal_connect(web_view_, "scroll-event", G_CALLBACK(Signals::scrolled), this);
  g_signal_connect(gtk_window_, "key-press-event", G_CALLBACK(Signals::key_pressed), this);
  g_signal_connect(gtk_window_, "destroy", G_CALLBACK(Signals::destroyed), this);
  first_url_ = std::move(config.url);
}

WebWindow::~WebWindow() {
  if (gtk_window_ == nullptr) return;
  g_signal_handlers_disconnect_by_data(web_view_, this);
  g_signal_handlers_disconnect_by_data(gtk_window_, this);
  gtk_widget_destroy(GTK_WIDGET(gtk_window_));
}

void WebWindow::start(const Activation& activation) {
  // The page first: WebKit starts its web process with the load, and that
  // takes longer than anything the window does before it can show the page.
  webkit_web_view_load_uri(web_view_, first_url_.c_str());
  progress("first page loading");
  gtk_widget_show_all(GTK_WIDGET(gtk_window_));
  if (activation != Activation{}) present(activation);
  gtk_widget_grab_focus(GTK_WIDGET(web_view_));
  progress("window shown");
}

void WebWindow::progress(std::string_view step) const {
  if (on_progress_) on_progress_(step);
}

void WebWindow::navigate(const std::string& uri) {
  if (web_view_ != nullptr) webkit_web_view_load_uri(web_view_, uri.c_str());
}

void WebWindow::reload() {
  if (web_view_ != nullptr) webkit_web_view_reload(web_view_);
}

void WebWindow::present(const Activation& activation) {
  if (gtk_window_ == nullptr) return;
  const bool handed = give_to_display(gtk_widget_get_display(GTK_WIDGET(gtk_window_)), activation);
  gtk_widget_show(GTK_WIDGET(gtk_window_));
  gtk_window_deiconify(gtk_window_);
  gtk_window_present(gtk_window_);
  // Ends the launcher's busy feedback and spends the token, which is single use.
  if (handed) gdk_notify_startup_complete();
}

void WebWindow::edit(const char* command) {
  if (web_view_ == nullptr) return;
  if (paste_handler_ && std::string_view(command) == WEBKIT_EDITING_COMMAND_PASTE && paste_handler_()) return;
  webkit_web_view_execute_editing_command(web_view_, command);
}

void WebWindow::toggle_full_screen() {
  if (gtk_window_ == nullptr) return;
  GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(gtk_window_));
  const GdkWindowState state = surface != nullptr ? gdk_window_get_state(surface) : GdkWindowState{};
  if (state & GDK_WINDOW_STATE_FULLSCREEN) return gtk_window_unfullscreen(gtk_window_);
  gtk_window_fullscreen(gtk_window_);
}

void WebWindow::minimize() {
  if (gtk_window_ != nullptr) gtk_window_iconify(gtk_window_);
}

void WebWindow::toggle_maximized() {
  if (gtk_window_ == nullptr) return;
  if (gtk_window_is_maximized(gtk_window_)) return gtk_window_unmaximize(gtk_window_);
  gtk_window_maximize(gtk_window_);
}

void WebWindow::close() {
  if (gtk_window_ != nullptr) gtk_window_close(gtk_window_);
}

void WebWindow::run(WindowCommand command) {
  if (gtk_window_ == nullptr) return;
  const double zoom = webkit_web_view_get_zoom_level(web_view_);
  switch (command) {
    case WindowCommand::zoom_in: return webkit_web_view_set_zoom_level(web_view_, zoom_in(zoom));
    case WindowCommand::zoom_out: return webkit_web_view_set_zoom_level(web_view_, zoom_out(zoom));
    case WindowCommand::zoom_reset: return webkit_web_view_set_zoom_level(web_view_, kDefaultZoom);
    case WindowCommand::find: return find_bar_->open();
    case WindowCommand::find_next: return find_bar_->next();
    case WindowCommand::find_previous: return find_bar_->previous();
    case WindowCommand::back:
      if (webkit_web_view_can_go_back(web_view_)) webkit_web_view_go_back(web_view_);
      return;
    case WindowCommand::forward:
      if (webkit_web_view_can_go_forward(web_view_)) webkit_web_view_go_forward(web_view_);
      return;
    case WindowCommand::print: return print();
  }
}

bool WebWindow::return_to_view(const GdkEventKey& event) {
  // WebKit gives a key to the page first, and when the page leaves it alone
  // it sends the key through the window once more, to be passed on by the
  // view this time; until it gets the key back, the view passes on the next
  // key instead of giving it to the page. When a command moved the focus in
  // between (Ctrl+F pressed before the page answered for Ctrl), the key
  // comes back to another widget and the page would lose the next key it
  // should get. A key that comes back after the focus left is given to the
  // view, as WebKit expects. (Two presses never share a time and a key.)
  if (gtk_window_get_focus(gtk_window_) == GTK_WIDGET(web_view_)) {
    sent_to_view_ = {event.time, event.hardware_keycode};
    return false;
  }
  return give_back(event);
}

bool WebWindow::give_back(const GdkEventKey& event) {
  if (event.time != sent_to_view_.time || event.hardware_keycode != sent_to_view_.keycode) return false;
  sent_to_view_ = {};
  gtk_widget_event(GTK_WIDGET(web_view_), reinterpret_cast<GdkEvent*>(const_cast<GdkEventKey*>(&event)));
  return true;
}

void WebWindow::add_bar(GtkWidget* bar) {
  if (bars_ != nullptr && gtk_window_ != nullptr) gtk_box_pack_start(bars_, bar, FALSE, FALSE, 0);
}

void WebWindow::print() {
  const guint key_pressed = g_signal_lookup("key-press-event", GTK_TYPE_WIDGET);
  const gulong hook = g_signal_add_emission_hook(key_pressed, 0, Signals::key_seen_in_dialog, this, nullptr);
  // The dialog runs its own loop until it is answered; a print that was
  // asked for goes on after it and keeps the operation alive itself.
  platform::GObjectPtr<WebKitPrintOperation> operation(webkit_print_operation_new(web_view_));
  (void)webkit_print_operation_run_dialog(operation.get(), gtk_window_);
  g_signal_remove_emission_hook(key_pressed, hook);
}

}  // namespace ombrix::gui
