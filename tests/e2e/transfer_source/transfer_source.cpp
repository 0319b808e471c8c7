// A GTK program that hands over something as other programs do, until it is
// killed:
//   transfer-source text TEXT
//   transfer-source image FILE     the image on the clipboard, as a screenshot
//                                  tool offers it (gtk_clipboard_set_image);
//                                  prints the SHA-256 of the PNG bytes GTK
//                                  serves, and the image's width and height
//   transfer-source files PATH...  files on the clipboard, as a file manager
//                                  copies them
//   transfer-source drag PATH...   a small window from which those files can
//                                  be dragged; prints the root coordinates of
//                                  its middle, "dragging" once a drag from it
//                                  has begun, "accepted" once a window under
//                                  it would take the drop
// It prints "owned" last, once the clipboard is its or its window is shown.

#include <gtk/gtk.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

std::vector<std::string> uris;

void give_files(GtkClipboard*, GtkSelectionData* data, guint info, gpointer) {
  std::string text;
  if (info == 0) {
    text = "copy";
    for (const auto& uri : uris) text += "\n" + uri;
  } else {
    for (const auto& uri : uris) text += uri + "\r\n";
  }
  gtk_selection_data_set(data, gtk_selection_data_get_target(data), 8,
                         reinterpret_cast<const guchar*>(text.data()), static_cast<gint>(text.size()));
}

void clear(GtkClipboard*, gpointer) {}

void take_uris(int argc, char** argv) {
  for (int i = 2; i < argc; ++i) {
    gchar* uri = g_filename_to_uri(argv[i], nullptr, nullptr);
    uris.emplace_back(uri);
    g_free(uri);
  }
}

void drag_data(GtkWidget*, GdkDragContext*, GtkSelectionData* data, guint, guint, gpointer) {
  give_files(nullptr, data, 1, nullptr);
}

// Said once the drag has begun, and once a window under it accepts the
// files, so that the test moves on, and drops, only then.
void say(const char* what) {
  std::printf("%s\n", what);
  std::fflush(stdout);
}

void action_changed(GdkDragContext*, GdkDragAction action, gpointer) {
  if (action != 0) say("accepted");
}

void drag_begun(GtkWidget*, GdkDragContext* context, gpointer) {
  say("dragging");
  g_signal_connect(context, "action-changed", G_CALLBACK(action_changed), nullptr);
}

gboolean mapped(GtkWidget* widget, GdkEvent*, gpointer) {
  int x = 0, y = 0;
  gdk_window_get_origin(gtk_widget_get_window(widget), &x, &y);
  std::printf("%d %d\nowned\n", x + gtk_widget_get_allocated_width(widget) / 2,
              y + gtk_widget_get_allocated_height(widget) / 2);
  std::fflush(stdout);
  return FALSE;
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  if (argc < 3) return 2;
  const std::string mode = argv[1];
  GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
  if (mode == "text") {
    gtk_clipboard_set_text(clipboard, argv[2], -1);
  } else if (mode == "image") {
    GError* error = nullptr;
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_file(argv[2], &error);
    if (pixbuf == nullptr) {
      std::fprintf(stderr, "transfer-source: %s\n", error->message);
      return 1;
    }
    gchar* png = nullptr;
    gsize size = 0;
    // As GTK encodes the image it serves as image/png.
    gdk_pixbuf_save_to_buffer(pixbuf, &png, &size, "png", nullptr, "compression", "2", nullptr);
    gchar* sha = g_compute_checksum_for_data(G_CHECKSUM_SHA256, reinterpret_cast<const guchar*>(png), size);
    std::printf("%s %d %d\n", sha, gdk_pixbuf_get_width(pixbuf), gdk_pixbuf_get_height(pixbuf));
    gtk_clipboard_set_image(clipboard, pixbuf);
  } else if (mode == "files") {
    take_uris(argc, argv);
    const GtkTargetEntry targets[] = {{const_cast<char*>("x-special/gnome-copied-files"), 0, 0},
                                      {const_cast<char*>("text/uri-list"), 0, 1}};
    gtk_clipboard_set_with_data(clipboard, targets, G_N_ELEMENTS(targets), give_files, clear, nullptr);
  } else if (mode == "drag") {
    take_uris(argc, argv);
    // Beside the window under test (1280 wide at the screen's left edge).
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_move(GTK_WINDOW(window), 1350, 100);
    gtk_window_set_default_size(GTK_WINDOW(window), 200, 200);
    GtkWidget* box = gtk_event_box_new();
    gtk_container_add(GTK_CONTAINER(box), gtk_label_new("files"));
    gtk_container_add(GTK_CONTAINER(window), box);
    const GtkTargetEntry targets[] = {{const_cast<char*>("text/uri-list"), 0, 1}};
    gtk_drag_source_set(box, GDK_BUTTON1_MASK, targets, G_N_ELEMENTS(targets), GDK_ACTION_COPY);
    g_signal_connect(box, "drag-data-get", G_CALLBACK(drag_data), nullptr);
    g_signal_connect(box, "drag-begin", G_CALLBACK(drag_begun), nullptr);
    g_signal_connect(box, "map-event", G_CALLBACK(mapped), nullptr);
    gtk_widget_add_events(box, GDK_STRUCTURE_MASK);
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
  } else {
    return 2;
  }
  std::printf("owned\n");
  std::fflush(stdout);
  gtk_main();
  return 0;
}
