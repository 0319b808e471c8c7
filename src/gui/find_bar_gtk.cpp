#include "gui/find_bar_gtk.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>

#include "gui/find_bar.h"
#include "platform/translation.h"

namespace ombrix::gui {

namespace {

constexpr guint32 kFindOptions = WEBKIT_FIND_OPTIONS_CASE_INSENSITIVE | WEBKIT_FIND_OPTIONS_WRAP_AROUND;

GtkWidget* icon_button(const char* icon, const char* name) {
  GtkWidget* button = gtk_button_new_from_icon_name(icon, GTK_ICON_SIZE_BUTTON);
  gtk_widget_set_tooltip_text(button, name);
  // An image alone gives a screen reader nothing to read.
  atk_object_set_name(gtk_widget_get_accessible(button), name);
  gtk_widget_set_focus_on_click(button, FALSE);
  return button;
}

}  // namespace

// Trampolines; `data` is the FindBar, whose widgets and controller go before it.
struct FindBar::Signals {
  static void changed(GtkSearchEntry*, gpointer data) { static_cast<FindBar*>(data)->search(); }
  static void next(GtkWidget*, gpointer data) { static_cast<FindBar*>(data)->next(); }
  static void previous(GtkWidget*, gpointer data) { static_cast<FindBar*>(data)->previous(); }
  static void close(GtkWidget*, gpointer data) { static_cast<FindBar*>(data)->close(); }

  // Enter is the entry's activate signal; Shift+Enter is not, so it is read here.
  static gboolean key_pressed(GtkWidget*, GdkEventKey* event, gpointer data) {
    const bool enter = event->keyval == GDK_KEY_Return || event->keyval == GDK_KEY_KP_Enter ||
                       event->keyval == GDK_KEY_ISO_Enter;
    if (!enter || (event->state & GDK_SHIFT_MASK) == 0) return FALSE;
    static_cast<FindBar*>(data)->previous();
    return TRUE;
  }

  static gboolean escape_pressed(GtkWidget*, GdkEventKey* event, gpointer data) {
    if (event->keyval != GDK_KEY_Escape) return FALSE;
    static_cast<FindBar*>(data)->close();
    return TRUE;
  }

  static void counted(WebKitFindController*, guint matches, gpointer data) {
    static_cast<FindBar*>(data)->show_status(matches);
  }
  static void failed(WebKitFindController*, gpointer data) { static_cast<FindBar*>(data)->show_status(0); }
};

FindBar::FindBar(WebKitWebView* view) : view_(view), controller_(webkit_web_view_get_find_controller(view)) {
  bar_ = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
  g_object_set(bar_, "margin", 4, nullptr);
  entry_ = gtk_search_entry_new();
  gtk_entry_set_width_chars(GTK_ENTRY(entry_), 30);
  const char* find_in_page = _("Find in page");
  atk_object_set_name(gtk_widget_get_accessible(entry_), find_in_page);
  gtk_widget_set_tooltip_text(entry_, find_in_page);
  // A tool bar to a screen reader, and the count a status line of it, whose
  // changes it reads out as the search goes.
  AtkObject* bar = gtk_widget_get_accessible(bar_);
  atk_object_set_role(bar, ATK_ROLE_TOOL_BAR);
  atk_object_set_name(bar, _("Find bar"));
  status_ = gtk_label_new("");
  atk_object_set_role(gtk_widget_get_accessible(status_), ATK_ROLE_STATUSBAR);
  GtkWidget* previous = icon_button("go-up-symbolic", _("Previous match"));
  GtkWidget* next = icon_button("go-down-symbolic", _("Next match"));
  GtkWidget* close = icon_button("window-close-symbolic", _("Close find bar"));
  gtk_button_set_relief(GTK_BUTTON(close), GTK_RELIEF_NONE);
  gtk_box_pack_start(GTK_BOX(bar_), entry_, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(bar_), previous, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(bar_), next, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(bar_), status_, FALSE, FALSE, 6);
  gtk_box_pack_end(GTK_BOX(bar_), close, FALSE, FALSE, 0);
  gtk_widget_show_all(bar_);
  gtk_widget_hide(bar_);
  // Shown by open() alone, not with the rest of the window.
  gtk_widget_set_no_show_all(bar_, TRUE);

  // search-changed rather than changed: the entry waits for a pause in the
  // typing, so a fast typist does not search the page once per key.
  g_signal_connect(entry_, "search-changed", G_CALLBACK(Signals::changed), this);
  g_signal_connect(entry_, "activate", G_CALLBACK(Signals::next), this);
  g_signal_connect(entry_, "next-match", G_CALLBACK(Signals::next), this);
  g_signal_connect(entry_, "previous-match", G_CALLBACK(Signals::previous), this);
  g_signal_connect(entry_, "stop-search", G_CALLBACK(Signals::close), this);
  g_signal_connect(entry_, "key-press-event", G_CALLBACK(Signals::key_pressed), this);
  // The entry's stop-search is Escape in the entry; this is Escape on the
  // bar's buttons, whose keys come up through the bar.
  g_signal_connect(bar_, "key-press-event", G_CALLBACK(Signals::escape_pressed), this);
  g_signal_connect(previous, "clicked", G_CALLBACK(Signals::previous), this);
  g_signal_connect(next, "clicked", G_CALLBACK(Signals::next), this);
  g_signal_connect(close, "clicked", G_CALLBACK(Signals::close), this);
  g_signal_connect(controller_, "counted-matches", G_CALLBACK(Signals::counted), this);
  g_signal_connect(controller_, "found-text", G_CALLBACK(Signals::counted), this);
  g_signal_connect(controller_, "failed-to-find-text", G_CALLBACK(Signals::failed), this);
}

void FindBar::open() {
  const bool was_open = gtk_widget_get_visible(bar_);
  gtk_widget_show(bar_);
  gtk_widget_grab_focus(entry_);
  if (!was_open) search();
}

void FindBar::next() {
  if (!gtk_widget_get_visible(bar_)) return open();
  if (gtk_entry_get_text_length(GTK_ENTRY(entry_)) > 0) webkit_find_controller_search_next(controller_);
}

void FindBar::previous() {
  if (!gtk_widget_get_visible(bar_)) return open();
  if (gtk_entry_get_text_length(GTK_ENTRY(entry_)) > 0) webkit_find_controller_search_previous(controller_);
}

void FindBar::close() {
  if (!gtk_widget_get_visible(bar_)) return;
  webkit_find_controller_search_finish(controller_);
  gtk_widget_hide(bar_);
  gtk_widget_grab_focus(GTK_WIDGET(view_));
}

void FindBar::search() {
  const char* text = gtk_entry_get_text(GTK_ENTRY(entry_));
  if (text == nullptr || *text == '\0') {
    webkit_find_controller_search_finish(controller_);
    gtk_label_set_text(GTK_LABEL(status_), "");
    return;
  }
  webkit_find_controller_search(controller_, text, kFindOptions, kMaxFindMatches);
  webkit_find_controller_count_matches(controller_, text, kFindOptions, kMaxFindMatches);
}

void FindBar::show_status(unsigned matches) {
  // A count may arrive after the text was cleared.
  if (gtk_entry_get_text_length(GTK_ENTRY(entry_)) == 0) return;
  gtk_label_set_text(GTK_LABEL(status_), find_status(matches).c_str());
}

}  // namespace ombrix::gui
