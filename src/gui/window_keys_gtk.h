#pragma once
// The keys and mouse buttons that run a web window's commands, as in every
// browser: Ctrl+Plus (or Ctrl+=), Ctrl+Minus and Ctrl+0 zoom, Ctrl+F finds,
// F3 and Shift+F3 go to the next and previous match, Alt+Left and Alt+Right
// (and the mouse's back and forward buttons) go through the history, and
// Ctrl+P prints.

#include <optional>

#include "gui/window_command.h"

typedef struct _GdkEventKey GdkEventKey;
typedef struct _GdkEventButton GdkEventButton;

namespace ombrix::gui {

[[nodiscard]] std::optional<WindowCommand> command_for_key(const GdkEventKey& event);
[[nodiscard]] std::optional<WindowCommand> command_for_button(const GdkEventButton& event);

}  // namespace ombrix::gui
