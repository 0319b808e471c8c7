#pragma once
// Showing a file selected in its folder in the user's file manager, over the
// session bus: the file manager's org.freedesktop.FileManager1 ShowItems call,
// or where no file manager answers it, the desktop portal's OpenDirectory.
// Both are asked asynchronously; a desktop that offers neither shows nothing,
// and no failure is reported. GUI thread only.

#include <filesystem>

namespace ombrix::gui {

// `file` is absolute.
void reveal_file(const std::filesystem::path& file);

}  // namespace ombrix::gui
