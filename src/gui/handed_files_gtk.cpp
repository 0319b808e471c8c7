#include "gui/handed_files_gtk.h"

#include <gtk/gtk.h>

#include <memory>
#include <optional>

#include "gui/regular_file.h"
#include "platform/gobject_ptr.h"

namespace ombrix::gui {

namespace {

// Runs `work` on one of GLib's worker threads and `done` with its result on
// the GUI thread (the main context, which made the task).
template <typename R>
void off_gui_thread(std::function<R()> work, std::function<void(R)> done) {
  struct Job {
    std::function<R()> work;
    std::function<void(R)> done;
    std::optional<R> result;
  };
  auto* job = new Job{std::move(work), std::move(done), std::nullopt};
  GTask* task = g_task_new(nullptr, nullptr,
                           [](GObject*, GAsyncResult*, gpointer data) {
                             std::unique_ptr<Job> job(static_cast<Job*>(data));
                             if (job->result) job->done(std::move(*job->result));
                           },
                           job);
  g_task_set_task_data(task, job, nullptr);
  g_task_run_in_thread(task, [](GTask* task, gpointer, gpointer data, GCancellable*) {
    auto* job = static_cast<Job*>(data);
    try {
      job->result = job->work();
    } catch (...) {
      // Nothing reaches the page; the paste or drop ends as if it were empty.
    }
    g_task_return_boolean(task, TRUE);
  });
  g_object_unref(task);
}

// A file's MIME type, by its name and first bytes.
std::string mime_type(const std::string& name, const guchar* head, gsize length) {
  gboolean uncertain = FALSE;
  platform::GCharPtr type(g_content_type_guess(name.c_str(), head, length, &uncertain));
  platform::GCharPtr mime(type ? g_content_type_get_mime_type(type.get()) : nullptr);
  return mime ? std::string(mime.get()) : std::string("application/octet-stream");
}

// Worker thread: what is at `path`, with the name and type the page sees.
FoundFile look_at(const std::string& path) {
  PathFacts facts = look_at_path(path);
  FoundFile found{std::move(facts.facts), std::move(facts.identity), display_name(path), std::string()};
  if (found.facts.kind == FileKind::regular) {
    found.type = mime_type(found.name, reinterpret_cast<const guchar*>(facts.head.data()), facts.head.size());
  }
  return found;
}

LookedAt look_at_all(const UriPaths& paths) {
  std::vector<FoundFile> found;
  std::vector<FileFacts> facts;
  for (const std::string& path : paths.paths) {
    found.push_back(look_at(path));
    facts.push_back(found.back().facts);
  }
  Selection selection = select_files(facts, paths.more);
  LookedAt looked;
  looked.left_out = std::move(selection.left_out);
  // The selection keeps the order of `facts`, so it is walked alongside.
  std::size_t next = 0;
  for (FoundFile& file : found) {
    if (next == selection.files.size()) break;
    if (file.facts.kind == FileKind::regular && file.facts.path == selection.files[next].path &&
        file.facts.size == selection.files[next].size) {
      looked.chosen.push_back(std::move(file));
      ++next;
    }
  }
  return looked;
}

}  // namespace

std::string display_name(const std::string& path) {
  platform::GCharPtr name(g_filename_display_basename(path.c_str()));
  return name ? std::string(name.get()) : file_name(path);
}

std::string type_by_name(const std::string& name) { return mime_type(name, nullptr, 0); }

void look_at_paths(UriPaths paths, std::function<void(LookedAt)> done) {
  off_gui_thread<LookedAt>([paths = std::move(paths)] { return look_at_all(paths); }, std::move(done));
}

void encode_png(GdkPixbuf* pixbuf, std::function<void(HeldBytes)> done) {
  std::shared_ptr<GdkPixbuf> held(GDK_PIXBUF(g_object_ref(pixbuf)), g_object_unref);
  off_gui_thread<HeldBytes>(
      [held]() -> HeldBytes {
        gchar* buffer = nullptr;
        gsize size = 0;
        if (!gdk_pixbuf_save_to_buffer(held.get(), &buffer, &size, "png", nullptr, nullptr)) return nullptr;
        auto bytes = std::make_shared<const std::string>(buffer, size);
        g_free(buffer);
        return bytes;
      },
      std::move(done));
}

}  // namespace ombrix::gui
