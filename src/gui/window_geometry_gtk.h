#pragma once
// Keeps each window's inner size, outer position, maximized flag and page zoom
// across runs: restored when a window is created, written when the
// application ends.
// The position is read and applied only where the display server lets a
// client do so (X11); elsewhere the saved one is left as it was.
// GUI thread only.

#include <filesystem>
#include <string>

#include "gui/window_geometry.h"

namespace ombrix::gui {

class WebWindow;

class WindowPersistence {
 public:
  // Reads the saved states; a missing or damaged file means none.
  explicit WindowPersistence(std::filesystem::path file);

  // Applies the saved state of the window's label to a window that is not
  // shown yet.
  void restore(WebWindow& window) const;
  // Follows the window's geometry and zoom from now on.
  void track(WebWindow& window);
  // Writes the file. Failures are not reported: the geometry is a convenience.
  void save() const;

 private:
  struct Tracker;
  std::filesystem::path file_;
  WindowGeometries states_;
};

}  // namespace ombrix::gui
