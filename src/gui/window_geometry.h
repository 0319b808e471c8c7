#pragma once
// What is kept of each window between runs (.window-state.json): inner size,
// outer position, the maximized flag and the page zoom, by window label.
// Visibility, decorations and full screen are not kept.
//
// The file is read by older builds too, which know no zoom: the zoom is a key
// of its own, written only when it is not 100 %, and every reader skips keys
// it does not know.
//
// A Wayland client can neither read nor choose its position, so a run there
// observes no position and keeps the one an X11 run saved; size and the
// maximized flag mean the same on both, so one file serves either session.

#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace ombrix::gui {

struct WindowSize {
  int width = 0;
  int height = 0;
  friend bool operator==(const WindowSize&, const WindowSize&) = default;
};

struct WindowPosition {
  int x = 0;
  int y = 0;
  friend bool operator==(const WindowPosition&, const WindowPosition&) = default;
};

struct WindowGeometry {
  std::optional<WindowSize> size;
  std::optional<WindowPosition> position;
  bool maximized = false;
  double zoom = 1.0;  // the page zoom, 1.0 for 100 %
  friend bool operator==(const WindowGeometry&, const WindowGeometry&) = default;
};

// What the window shows at one moment; no position where the display server
// does not tell clients theirs.
struct WindowObservation {
  WindowSize size;
  std::optional<WindowPosition> position;
  bool maximized = false;
  bool minimized = false;
};

using WindowGeometries = std::map<std::string, WindowGeometry, std::less<>>;

// Folds an observation into the state to keep: size and position only while
// the window is neither maximized nor minimized, and never a zero dimension
// nor an unknown position; the maximized flag whenever the window is not
// minimized.
[[nodiscard]] WindowGeometry observe(WindowGeometry kept, const WindowObservation& now);

// Reads the file's text; entries that do not have the expected shape are left
// out, and text that is not a JSON object gives no entries. A zoom outside the
// zoom ladder's ends reads as 100 %.
[[nodiscard]] WindowGeometries parse_window_geometries(std::string_view text);
[[nodiscard]] std::string serialize_window_geometries(const WindowGeometries& states);

// The state of a few windows is a few hundred bytes; a file larger than this
// was not written by us and is not read.
inline constexpr std::size_t kMaxWindowStateBytes = 64 * 1024;

// File access around the two above. A missing, unreadable or larger file,
// and anything but a regular file, gives no entries; save returns false when
// the file could not be written.
[[nodiscard]] WindowGeometries load_window_geometries(const std::filesystem::path& path);
[[nodiscard]] bool save_window_geometries(const std::filesystem::path& path, const WindowGeometries& states);

}  // namespace ombrix::gui
