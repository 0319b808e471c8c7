#pragma once
// Keeps each window's inner size, outer position and maximized flag across
// runs: restored when a window is created, written when the application ends.
// The position is read and applied only where the display server lets a
// client do so (X11); elsewhere the saved one is left as it was.
// GUI thread only.

#include <filesystem>
#include <string>

#include "gui/window_geometry.h"

typedef struct _GtkWindow GtkWindow;

namespace ombrix::gui {

class WindowPersistence {
 public:
  // Reads the saved states; a missing or damaged file means none.
  explicit WindowPersistence(std::filesystem::path file);

  // Applies the saved state of `label` to a window that is not shown yet.
  void restore(GtkWindow* window, const std::string& label) const;
  // Follows the window's geometry from now on.
  void track(GtkWindow* window, const std::string& label);
  // Writes the file. Failures are not reported: the geometry is a convenience.
  void save() const;

 private:
  struct Tracker;
  std::filesystem::path file_;
  WindowGeometries states_;
};

}  // namespace ombrix::gui
