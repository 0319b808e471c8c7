#include "gui/file_handover_gtk.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <string>
#include <vector>

#include "gui/file_handover.h"
#include "gui/file_offer.h"
#include "gui/handed_files_gtk.h"
#include "gui/handover_scheme_gtk.h"
#include "gui/web_window.h"
#include "platform/gobject_ptr.h"

namespace ombrix::gui {

namespace {

// The script world the page's events are made in: the page's own globals
// (a replaced fetch or DataTransfer) do not reach it.
constexpr const char* kScriptWorld = "ombrix-file-handover";
constexpr std::string_view kUriList = "text/uri-list";
// How many paths of a file list are looked at: enough that folders among the
// first hundred files do not push files out, few enough that a list of a
// million entries costs nothing.
constexpr std::size_t kMaxPathsLookedAt = 4 * kMaxHandoverFiles;
constexpr const char* kHandoverHost = "handover";

bool is_paste_key(const GdkEventKey& event) {
  const guint mods = event.state & gtk_accelerator_get_default_mod_mask();
  const guint key = gdk_keyval_to_lower(event.keyval);
  return (mods == GDK_CONTROL_MASK && key == GDK_KEY_v) ||
         (mods == GDK_SHIFT_MASK && (event.keyval == GDK_KEY_Insert || event.keyval == GDK_KEY_KP_Insert));
}

bool offers(GdkDragContext* context, std::string_view target) {
  for (GList* item = gdk_drag_context_list_targets(context); item != nullptr; item = item->next) {
    platform::GCharPtr name(gdk_atom_name(GDK_POINTER_TO_ATOM(item->data)));
    if (name && target == name.get()) return true;
  }
  return false;
}

// What a selection (a drop's or the clipboard's) holds; empty when it holds
// nothing, which every reader treats as no answer.
std::string_view selection_bytes(GtkSelectionData* data) {
  const guchar* bytes = data != nullptr ? gtk_selection_data_get_data(data) : nullptr;
  const gint length = data != nullptr ? gtk_selection_data_get_length(data) : -1;
  return bytes != nullptr && length > 0 ? std::string_view(reinterpret_cast<const char*>(bytes), length)
                                        : std::string_view();
}

std::vector<std::string> readable_image_types() {
  std::vector<std::string> types;
  GSList* formats = gdk_pixbuf_get_formats();
  for (GSList* item = formats; item != nullptr; item = item->next) {
    char** mimes = gdk_pixbuf_format_get_mime_types(static_cast<GdkPixbufFormat*>(item->data));
    for (char** mime = mimes; mime != nullptr && *mime != nullptr; ++mime) types.emplace_back(*mime);
    g_strfreev(mimes);
  }
  g_slist_free(formats);
  return types;
}

}  // namespace

// ---- The handover of one view ---------------------------------------------

class Handover {
 public:
  Handover(WebWindow& window, FileHandoverConfig config)
      : view_(window.web_view()), config_(std::move(config)), table_(std::make_shared<HandoverTable>()) {
    bar_ = gtk_info_bar_new();
    gtk_info_bar_set_message_type(GTK_INFO_BAR(bar_), GTK_MESSAGE_INFO);
    gtk_info_bar_set_show_close_button(GTK_INFO_BAR(bar_), TRUE);
    notice_ = gtk_label_new("");
    gtk_label_set_line_wrap(GTK_LABEL(notice_), TRUE);
    gtk_label_set_xalign(GTK_LABEL(notice_), 0);
    gtk_container_add(GTK_CONTAINER(gtk_info_bar_get_content_area(GTK_INFO_BAR(bar_))), notice_);
    g_signal_connect(bar_, "response", G_CALLBACK(+[](GtkWidget* bar, int, gpointer) { gtk_widget_hide(bar); }),
                     nullptr);
    g_signal_connect(bar_, "close", G_CALLBACK(+[](GtkWidget* bar, gpointer) { gtk_widget_hide(bar); }), nullptr);
    gtk_widget_show_all(bar_);
    gtk_widget_hide(bar_);
    gtk_widget_set_no_show_all(bar_, TRUE);
    window.add_bar(bar_);

    register_handover_scheme(webkit_web_view_get_context(view_), config_.scheme, table_);
  }

  void set_self(std::weak_ptr<Handover> self) { self_ = std::move(self); }

  // ---- Paste ----

  // True when the paste is ours to carry out: the page may be handed files.
  bool paste() {
    if (!page_origin()) return false;
    GtkClipboard* clipboard = gtk_widget_get_clipboard(GTK_WIDGET(view_), GDK_SELECTION_CLIPBOARD);
    gtk_clipboard_request_targets(clipboard, targets_received, new std::weak_ptr<Handover>(self_));
    return true;
  }

  bool key_pressed(const GdkEventKey& event) { return is_paste_key(event) && paste(); }

  // ---- Drop ----

  bool drag_motion(GdkDragContext* context, int x, int y, guint time) {
    if (!ours(context)) return false;
    if (drag_.context.get() != context) {
      drag_ = Drag{};
      drag_.context.reset(GDK_DRAG_CONTEXT(g_object_ref(context)));
      drag_.at(x, y, time);
      gtk_drag_get_data(GTK_WIDGET(view_), context, gdk_atom_intern_static_string(kUriList.data()), time);
      gdk_drag_status(context, GdkDragAction(0), time);
      return true;
    }
    drag_.at(x, y, time);
    if (drag_.have_paths) hover(PageEvent::dragover);
    return true;
  }

  // True when the data was asked for by this handover.
  bool data_received(GdkDragContext* context, GtkSelectionData* data) {
    if (drag_.context.get() != context || drag_.have_paths) return false;
    drag_.paths = local_paths_from_uri_list(selection_bytes(data), kMaxPathsLookedAt);
    drag_.hover_files = hover_files_of(drag_.paths);
    drag_.have_paths = true;
    if (drag_.dropped) {
      drop_now();
    } else {
      hover(PageEvent::dragenter);
    }
    return true;
  }

  // GTK says the drag left before it says it dropped: the page hears of the
  // leave only when no drop follows in the same turn of the loop.
  bool drag_leave(GdkDragContext* context) {
    if (drag_.context.get() != context) return false;
    g_idle_add_full(G_PRIORITY_DEFAULT, left_if_not_dropped,
                    new std::pair<std::weak_ptr<Handover>, GdkDragContext*>(self_, context),
                    [](gpointer p) { delete static_cast<std::pair<std::weak_ptr<Handover>, GdkDragContext*>*>(p); });
    return true;
  }

  bool drag_drop(GdkDragContext* context, int x, int y, guint time) {
    if (drag_.context.get() != context) return false;
    drag_.at(x, y, time);
    drag_.dropped = true;
    if (drag_.have_paths) drop_now();
    return true;
  }

 private:
  struct Drag {
    platform::GObjectPtr<GdkDragContext> context;  // the drag from another program under way
    UriPaths paths;
    std::vector<PageFile> hover_files;  // what the page is shown while it hovers
    bool have_paths = false;
    bool dropped = false;
    bool in_flight = false;  // a dragover the page has not answered yet
    int x = 0, y = 0;
    guint time = 0;

    // Where and when GTK last placed the drag.
    void at(int at_x, int at_y, guint at_time) {
      x = at_x;
      y = at_y;
      time = at_time;
    }
  };

  std::optional<std::string> page_origin() const {
    const char* uri = webkit_web_view_get_uri(view_);
    return config_.origin_for_page(uri != nullptr ? uri : "");
  }

  // A drag from another program over a page that may be handed files; a
  // drag that started in this window (text, links, the page's own) is
  // WebKit's.
  bool ours(GdkDragContext* context) const {
    if (gtk_drag_get_source_widget(context) != nullptr) return false;
    return offers(context, kUriList) && page_origin().has_value();
  }

  double zoom() const { return webkit_web_view_get_zoom_level(view_); }

  // ---- Reading the clipboard ----

  static std::shared_ptr<Handover> lock(gpointer data) {
    std::unique_ptr<std::weak_ptr<Handover>> weak(static_cast<std::weak_ptr<Handover>*>(data));
    return weak->lock();
  }

  static void targets_received(GtkClipboard* clipboard, GdkAtom* atoms, gint count, gpointer data) {
    auto self = lock(data);
    if (!self) return;
    std::vector<std::string> names;
    for (gint i = 0; i < count; ++i) {
      platform::GCharPtr name(gdk_atom_name(atoms[i]));
      if (name) names.emplace_back(name.get());
    }
    const ClipboardChoice choice = choose_clipboard_target(names, readable_image_types());
    auto* weak = new std::weak_ptr<Handover>(self);
    switch (choice.offer) {
      case ClipboardOffer::none:
        delete weak;
        return self->webkit_paste();
      case ClipboardOffer::files:
        return gtk_clipboard_request_contents(clipboard, gdk_atom_intern(choice.target.c_str(), FALSE),
                                              files_received, weak);
      case ClipboardOffer::image:
        if (choice.target == "image/png") {
          return gtk_clipboard_request_contents(clipboard, gdk_atom_intern(choice.target.c_str(), FALSE),
                                                png_received, weak);
        }
        return gtk_clipboard_request_image(clipboard, image_received, weak);
    }
  }

  static void files_received(GtkClipboard*, GtkSelectionData* data, gpointer weak) {
    auto self = lock(weak);
    if (!self) return;
    UriPaths paths = local_paths_from_uri_list(selection_bytes(data), kMaxPathsLookedAt);
    if (paths.paths.empty()) return self->webkit_paste();
    self->hand_over_paths(std::move(paths), PageEvent::paste);
  }

  static void png_received(GtkClipboard*, GtkSelectionData* data, gpointer weak) {
    auto self = lock(weak);
    if (!self) return;
    const std::string_view png = selection_bytes(data);
    if (png.empty() || !self->image_fits(png.size())) return self->webkit_paste();
    self->hand_over_image(std::make_shared<const std::string>(png));
  }

  static void image_received(GtkClipboard*, GdkPixbuf* pixbuf, gpointer weak) {
    auto self = lock(weak);
    if (!self) return;
    if (pixbuf == nullptr) return self->webkit_paste();
    std::weak_ptr<Handover> weak_self = self;
    encode_png(pixbuf, [weak_self](HeldBytes bytes) {
      auto self = weak_self.lock();
      if (!self) return;
      if (!bytes || !self->image_fits(bytes->size())) return self->webkit_paste();
      self->hand_over_image(std::move(bytes));
    });
  }

  // ---- Handing over ----

  // A pasted image past the bound of one file is said in the bar, and the
  // paste is left to WebKit.
  bool image_fits(std::uint64_t size) {
    if (size <= kMaxHandoverFileBytes) return true;
    notify({{"image.png", LeftOut::too_large}});
    return false;
  }

  void hand_over_image(HeldBytes bytes) {
    const std::optional<std::string> origin = page_origin();
    if (!origin) return;
    HandedFile file{bytes, "image.png", "image/png", bytes->size(), *origin};
    std::vector<PageFile> files;
    if (auto url = add(std::move(file))) files.push_back({*url, "image.png", "image/png", bytes->size()});
    if (!files.empty()) expire_later();
    dispatch_paste(std::move(files));
  }

  void hand_over_paths(UriPaths paths, PageEvent event) {
    std::weak_ptr<Handover> weak = self_;
    look_at_paths(std::move(paths), [weak, event](LookedAt looked) {
      if (auto self = weak.lock()) self->hand_over(std::move(looked), event);
    });
  }

  void hand_over(LookedAt looked, PageEvent event) {
    notify(looked.left_out);
    const std::optional<std::string> origin = page_origin();
    std::vector<PageFile> files;
    if (origin) {
      for (FoundFile& found : looked.chosen) {
        const std::uint64_t size = found.facts.size;
        HandedFile file{std::move(found.identity), found.name, found.type, size, *origin};
        if (auto url = add(std::move(file))) files.push_back({*url, found.name, found.type, size});
      }
      if (!files.empty()) expire_later();
    }
    if (event == PageEvent::paste) return dispatch_paste(std::move(files));
    finish_drop(std::move(files));
  }

  // The address of a new entry of the table, or nothing when no token could
  // be made.
  std::optional<std::string> add(HandedFile file) {
    std::string token = new_handover_token();
    if (token.empty()) return std::nullopt;
    const std::string url = config_.scheme + "://" + kHandoverHost + "/" + token;
    table_->add(std::move(file), std::move(token), HandoverTable::Clock::now());
    return url;
  }

  // Bytes nobody fetched go once their addresses have lapsed: one timer for
  // the addresses of one paste or drop, which were all made now.
  void expire_later() {
    std::weak_ptr<HandoverTable> table = table_;
    g_timeout_add_seconds_full(
        G_PRIORITY_LOW, static_cast<guint>(HandoverTable::kValidity.count()) + 1,
        [](gpointer data) {
          if (auto table = static_cast<std::weak_ptr<HandoverTable>*>(data)->lock()) {
            table->expire(HandoverTable::Clock::now());
          }
          return G_SOURCE_REMOVE;
        },
        new std::weak_ptr<HandoverTable>(table),
        [](gpointer data) { delete static_cast<std::weak_ptr<HandoverTable>*>(data); });
  }

  void dispatch_paste(std::vector<PageFile> files) {
    if (files.empty()) return webkit_paste();
    std::weak_ptr<Handover> weak = self_;
    run_in_page(page_event_spec(PageEvent::paste, files), [weak](std::optional<bool> prevented) {
      auto self = weak.lock();
      if (self && prevented != true) self->webkit_paste();
    });
  }

  // WebKit's own paste, as without the handover: text, HTML, and what
  // WebKit makes of an image.
  void webkit_paste() { webkit_web_view_execute_editing_command(view_, WEBKIT_EDITING_COMMAND_PASTE); }

  // The files a drag shows while it hovers: names and types, no bytes yet.
  // Made once when the drag's paths arrive, not at each of its motions.
  static std::vector<PageFile> hover_files_of(const UriPaths& paths) {
    std::vector<PageFile> files;
    for (const std::string& path : paths.paths) {
      const std::string name = display_name(path);
      files.push_back({"", name, type_by_name(name), 0});
      if (files.size() == kMaxHandoverFiles) break;
    }
    return files;
  }

  void hover(PageEvent event) {
    if (drag_.in_flight) return;
    drag_.in_flight = true;
    std::weak_ptr<Handover> weak = self_;
    GdkDragContext* context = drag_.context.get();
    run_in_page(page_event_spec(event, drag_.hover_files, drag_.x / zoom(), drag_.y / zoom()),
                [weak, context](std::optional<bool> prevented) {
                  auto self = weak.lock();
                  if (!self || self->drag_.context.get() != context) return;
                  self->drag_.in_flight = false;
                  if (self->drag_.dropped) return;
                  // A page accepts files where its dragover handler calls
                  // preventDefault(), as in a browser.
                  gdk_drag_status(context, prevented == true ? GDK_ACTION_COPY : GdkDragAction(0), self->drag_.time);
                });
  }

  // The drag stays known after it left: GTK may say it dropped only in a
  // later turn of the loop, and the drop must still find it.
  static gboolean left_if_not_dropped(gpointer data) {
    auto& [weak, context] = *static_cast<std::pair<std::weak_ptr<Handover>, GdkDragContext*>*>(data);
    auto self = weak.lock();
    if (!self || self->drag_.context.get() != context || self->drag_.dropped) return G_SOURCE_REMOVE;
    if (self->drag_.have_paths) {
      self->run_in_page(page_event_spec(PageEvent::dragleave, {}, self->drag_.x / self->zoom(),
                                        self->drag_.y / self->zoom()),
                        [](std::optional<bool>) {});
    }
    return G_SOURCE_REMOVE;
  }

  void drop_now() { hand_over_paths(drag_.paths, PageEvent::drop); }

  void finish_drop(std::vector<PageFile> files) {
    platform::GObjectPtr<GdkDragContext> context(std::move(drag_.context));
    const double x = drag_.x / zoom();
    const double y = drag_.y / zoom();
    const guint time = drag_.time;
    drag_ = Drag{};
    if (!context) return;
    std::shared_ptr<GdkDragContext> held(GDK_DRAG_CONTEXT(context.release()), g_object_unref);
    // Nothing navigates when the page takes no drop: WebKit never sees it.
    run_in_page(page_event_spec(PageEvent::drop, files, x, y), [held, time](std::optional<bool> prevented) {
      gtk_drag_finish(held.get(), prevented == true, FALSE, time);
    });
  }

  // ---- The page's script ----

  struct Call {
    std::function<void(std::optional<bool>)> done;
  };

  // Runs the page's script with `spec`; `done` gets whether the page called
  // preventDefault(), or nothing when the script failed (a file the page
  // could not fetch, a page that went away).
  void run_in_page(const std::string& spec, std::function<void(std::optional<bool>)> done) {
    GVariantBuilder arguments;
    g_variant_builder_init(&arguments, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&arguments, "{sv}", "spec", g_variant_new_string(spec.c_str()));
    const std::string_view script = page_event_script();
    webkit_web_view_call_async_javascript_function(
        view_, script.data(), static_cast<gssize>(script.size()), g_variant_builder_end(&arguments), kScriptWorld,
        nullptr, nullptr,
        [](GObject* view, GAsyncResult* result, gpointer data) {
          std::unique_ptr<Call> call(static_cast<Call*>(data));
          GError* error = nullptr;
          platform::GObjectPtr<JSCValue> value(
              webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error));
          platform::GErrorPtr owned(error);
          std::optional<bool> prevented;
          if (value && jsc_value_is_boolean(value.get())) prevented = jsc_value_to_boolean(value.get());
          call->done(prevented);
        },
        new Call{std::move(done)});
  }

  // ---- The notice ----

  void notify(const std::vector<std::pair<std::string, LeftOut>>& left_out) {
    const std::string text = left_out_notice(left_out);
    if (text.empty()) return;
    gtk_label_set_text(GTK_LABEL(notice_), text.c_str());
    atk_object_set_name(gtk_widget_get_accessible(bar_), text.c_str());
    gtk_widget_show(bar_);
  }

  WebKitWebView* view_;
  FileHandoverConfig config_;
  std::shared_ptr<HandoverTable> table_;  // shared with the scheme, which may outlive the view
  std::weak_ptr<Handover> self_;
  GtkWidget* bar_ = nullptr;     // a child of the window's bars
  GtkWidget* notice_ = nullptr;  // the bar's text
  Drag drag_;
};

namespace {

Handover* of(gpointer data) { return static_cast<std::shared_ptr<Handover>*>(data)->get(); }

gboolean key_pressed(GtkWidget*, GdkEventKey* event, gpointer data) { return of(data)->key_pressed(*event); }

gboolean drag_motion(GtkWidget*, GdkDragContext* context, int x, int y, guint time, gpointer data) {
  return of(data)->drag_motion(context, x, y, time);
}

void drag_leave(GtkWidget* view, GdkDragContext* context, guint, gpointer data) {
  if (of(data)->drag_leave(context)) g_signal_stop_emission_by_name(view, "drag-leave");
}

gboolean drag_drop(GtkWidget*, GdkDragContext* context, int x, int y, guint time, gpointer data) {
  return of(data)->drag_drop(context, x, y, time);
}

void data_received(GtkWidget* view, GdkDragContext* context, int, int, GtkSelectionData* selection, guint, guint,
                   gpointer data) {
  if (of(data)->data_received(context, selection)) g_signal_stop_emission_by_name(view, "drag-data-received");
}

}  // namespace

void attach_file_handover(WebWindow& window, FileHandoverConfig config) {
  auto handover = std::make_shared<Handover>(window, std::move(config));
  handover->set_self(handover);
  std::weak_ptr<Handover> weak = handover;
  window.take_paste([weak] {
    auto self = weak.lock();
    return self && self->paste();
  });
  WebKitWebView* view = window.web_view();
  // The view holds the handover as long as it lives: its data goes after its
  // handlers, which all use it.
  auto* held = new std::shared_ptr<Handover>(std::move(handover));
  g_object_set_data_full(G_OBJECT(view), "ombrix-file-handover", held,
                         [](gpointer data) { delete static_cast<std::shared_ptr<Handover>*>(data); });
  // Connected before WebKit's own handlers (the class's) run, which these
  // stop for what they take.
  g_signal_connect(view, "key-press-event", G_CALLBACK(key_pressed), held);
  g_signal_connect(view, "drag-motion", G_CALLBACK(drag_motion), held);
  g_signal_connect(view, "drag-leave", G_CALLBACK(drag_leave), held);
  g_signal_connect(view, "drag-drop", G_CALLBACK(drag_drop), held);
  g_signal_connect(view, "drag-data-received", G_CALLBACK(data_received), held);
}

}  // namespace ombrix::gui
