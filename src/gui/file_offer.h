#pragma once
// What the clipboard or a drop from another program offers a page as files,
// decided without a display: which of the clipboard's targets to read, which
// URIs name local files, and which of those files are handed over within the
// bounds of one paste or drop. The glue (file_handover_gtk.cpp) gathers the
// facts about each file off the GUI thread and applies the decision.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ombrix::gui {

// Bounds of one paste or drop. Past them a file is left out and the window
// says so; a page never waits on more than this much reading.
inline constexpr std::size_t kMaxHandoverFiles = 100;
inline constexpr std::uint64_t kMaxHandoverBytes = 512ull << 20;  // all files together
inline constexpr std::uint64_t kMaxHandoverFileBytes = 256ull << 20;  // each file

// What the clipboard is read for, by the targets it offers.
enum class ClipboardOffer {
  none,   // text, HTML or nothing: WebKit's own paste, as ever
  files,  // file URIs (a file manager's copy)
  image,  // an image, handed over as a PNG
};

struct ClipboardChoice {
  ClipboardOffer offer = ClipboardOffer::none;
  std::string target;  // the target to read; empty for none
};

// Files first (a file manager offers a thumbnail image too, but the person
// copied files), then image/png as it is, then any other image/* target that
// `readable_image` accepts (which the glue converts to PNG).
[[nodiscard]] ClipboardChoice choose_clipboard_target(const std::vector<std::string>& targets,
                                                      const std::vector<std::string>& readable_images);

// The local paths of a text/uri-list (RFC 2483: CRLF or LF lines, '#'
// comments) or of x-special/gnome-copied-files (a first line "copy" or
// "cut", then one URI a line). Only file: URIs with no host or "localhost"
// count; others, and paths that decode to a NUL, are skipped. At most
// `limit` paths are returned; `more` is set when the list held further ones.
struct UriPaths {
  std::vector<std::string> paths;
  std::size_t skipped = 0;  // non-local or malformed entries
  bool more = false;
};
[[nodiscard]] UriPaths local_paths_from_uri_list(std::string_view text, std::size_t limit);

// What the glue found at a path, following symbolic links.
enum class FileKind { regular, folder, other, unreadable };

struct FileFacts {
  std::string path;
  FileKind kind = FileKind::unreadable;
  std::uint64_t size = 0;
};

// Why a file was not handed over.
enum class LeftOut { not_a_file, unreadable, too_large, too_many, too_much };

struct Selection {
  std::vector<FileFacts> files;  // handed over, in the order offered
  std::vector<std::pair<std::string, LeftOut>> left_out;  // path and reason
};

// Keeps the regular files in order while they fit the bounds: a file past
// kMaxHandoverFileBytes is too large, one past the 100th too many, one that
// would take the total past kMaxHandoverBytes too much (a later, smaller file
// may still fit). `more_offered` says that files beyond `facts` were offered,
// which are too many as well (one entry with an empty path stands for them).
[[nodiscard]] Selection select_files(const std::vector<FileFacts>& facts, bool more_offered = false);

// The last component of `path` ("report.pdf"); the name a page sees.
[[nodiscard]] std::string file_name(std::string_view path);

}  // namespace ombrix::gui

namespace ombrix::gui {

// The notice the window shows when files were left out: one sentence a
// reason, in the person's language; empty when nothing was left out.
[[nodiscard]] std::string left_out_notice(const std::vector<std::pair<std::string, LeftOut>>& left_out);

}  // namespace ombrix::gui
