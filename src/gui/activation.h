#pragma once
// What a launcher gives a launch so that its window may take the focus: the
// activation token of a Wayland session (XDG_ACTIVATION_TOKEN) and the
// startup-notification id of an X11 one (DESKTOP_STARTUP_ID). A compositor
// raises a window only for the token its launcher handed out, so a later
// launch passes its own on to the running copy, which presents its window
// with it.

#include <string>

namespace ombrix::gui {

struct Activation {
  std::string token;       // empty when the launcher gave none
  std::string startup_id;  // empty when the launcher gave none
  friend bool operator==(const Activation&, const Activation&) = default;
};

// The activation this process was launched with, from its environment.
[[nodiscard]] Activation launch_activation();

}  // namespace ombrix::gui
