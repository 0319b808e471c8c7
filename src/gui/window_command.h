#pragma once
// The commands a web window carries out for the person in it. Each is one
// function of WebWindow (WebWindow::run); keys, mouse buttons and menu entries
// only name the command.

namespace ombrix::gui {

enum class WindowCommand {
  zoom_in,
  zoom_out,
  zoom_reset,
  find,
  find_next,
  find_previous,
  back,
  forward,
  print,
};

}  // namespace ombrix::gui
