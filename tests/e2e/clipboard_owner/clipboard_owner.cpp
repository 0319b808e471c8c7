// A GTK program that puts something on the clipboard, as other programs do,
// and keeps it there until it is killed:
//   clipboard-owner text TEXT
//   clipboard-owner image FILE     the image, as a screenshot tool offers it
//                                  (gtk_clipboard_set_image); prints the
//                                  SHA-256 of the PNG bytes GTK serves
//   clipboard-owner files PATH...  files as a file manager copies them
// It prints "owned" (after the hash, for an image) once the clipboard is its.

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
      std::fprintf(stderr, "clipboard-owner: %s\n", error->message);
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
    for (int i = 2; i < argc; ++i) {
      gchar* uri = g_filename_to_uri(argv[i], nullptr, nullptr);
      uris.emplace_back(uri);
      g_free(uri);
    }
    const GtkTargetEntry targets[] = {{const_cast<char*>("x-special/gnome-copied-files"), 0, 0},
                                      {const_cast<char*>("text/uri-list"), 0, 1}};
    gtk_clipboard_set_with_data(clipboard, targets, G_N_ELEMENTS(targets), give_files, clear, nullptr);
  } else {
    return 2;
  }
  std::printf("owned\n");
  std::fflush(stdout);
  gtk_main();
  return 0;
}
