#pragma once
// The files a paste or drop names, looked at on one of GLib's worker threads
// (regular_file.h) and chosen within the bounds (file_offer.h), with the name
// and type the page is told; and a pasted image made PNG there too. The
// results come back on the GUI thread.

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "gui/file_handover.h"
#include "gui/file_offer.h"

typedef struct _GdkPixbuf GdkPixbuf;

namespace ombrix::gui {

// A file chosen, as found.
struct FoundFile {
  FileFacts facts;
  DiskFile identity;
  std::string name;  // for display: UTF-8 whatever the file system's names are
  std::string type;  // by name and first bytes
};

struct LookedAt {
  std::vector<FoundFile> chosen;
  std::vector<std::pair<std::string, LeftOut>> left_out;
};

void look_at_paths(UriPaths paths, std::function<void(LookedAt)> done);

// The PNG of `pixbuf`; null when it could not be made.
void encode_png(GdkPixbuf* pixbuf, std::function<void(HeldBytes)> done);

// The name a page sees of the file at `path`, and its type by name alone
// (the files a drag shows while it hovers, before anything is read).
[[nodiscard]] std::string display_name(const std::string& path);
[[nodiscard]] std::string type_by_name(const std::string& name);

}  // namespace ombrix::gui
