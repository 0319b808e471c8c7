#include "gui/window_keys_gtk.h"

#include <gtk/gtk.h>

namespace ombrix::gui {

namespace {

enum class Modifiers { none, control, alt, shift, any_shift_with_control };

struct KeyBinding {
  guint keyval;
  Modifiers modifiers;
  WindowCommand command;
};

// Plus is a shifted key on most layouts, so Ctrl+Plus arrives with Shift or
// without it (from the keypad); Ctrl+= is the same key unshifted.
constexpr KeyBinding kKeys[] = {
    {GDK_KEY_plus, Modifiers::any_shift_with_control, WindowCommand::zoom_in},
    {GDK_KEY_equal, Modifiers::any_shift_with_control, WindowCommand::zoom_in},
    {GDK_KEY_KP_Add, Modifiers::any_shift_with_control, WindowCommand::zoom_in},
    {GDK_KEY_minus, Modifiers::any_shift_with_control, WindowCommand::zoom_out},
    {GDK_KEY_underscore, Modifiers::any_shift_with_control, WindowCommand::zoom_out},
    {GDK_KEY_KP_Subtract, Modifiers::any_shift_with_control, WindowCommand::zoom_out},
    {GDK_KEY_0, Modifiers::control, WindowCommand::zoom_reset},
    {GDK_KEY_KP_0, Modifiers::control, WindowCommand::zoom_reset},
    {GDK_KEY_f, Modifiers::control, WindowCommand::find},
    {GDK_KEY_F3, Modifiers::none, WindowCommand::find_next},
    {GDK_KEY_F3, Modifiers::shift, WindowCommand::find_previous},
    {GDK_KEY_Left, Modifiers::alt, WindowCommand::back},
    {GDK_KEY_KP_Left, Modifiers::alt, WindowCommand::back},
    {GDK_KEY_Back, Modifiers::none, WindowCommand::back},
    {GDK_KEY_Right, Modifiers::alt, WindowCommand::forward},
    {GDK_KEY_KP_Right, Modifiers::alt, WindowCommand::forward},
    {GDK_KEY_Forward, Modifiers::none, WindowCommand::forward},
    {GDK_KEY_p, Modifiers::control, WindowCommand::print},
};

bool matches(Modifiers wanted, guint state) {
  switch (wanted) {
    case Modifiers::none: return state == 0;
    case Modifiers::control: return state == GDK_CONTROL_MASK;
    case Modifiers::alt: return state == GDK_MOD1_MASK;
    case Modifiers::shift: return state == GDK_SHIFT_MASK;
    case Modifiers::any_shift_with_control: return (state & ~GDK_SHIFT_MASK) == GDK_CONTROL_MASK;
  }
  return false;
}

// The mouse's back and forward side buttons, as X11 and Wayland number them.
constexpr guint kBackButton = 8;
constexpr guint kForwardButton = 9;

}  // namespace

std::optional<WindowCommand> command_for_key(const GdkEventKey& event) {
  // Caps Lock, Num Lock and the like do not change what a key means.
  const guint state = event.state & gtk_accelerator_get_default_mod_mask();
  const guint keyval = gdk_keyval_to_lower(event.keyval);
  for (const KeyBinding& binding : kKeys) {
    if (binding.keyval == keyval && matches(binding.modifiers, state)) return binding.command;
  }
  return std::nullopt;
}

std::optional<WindowCommand> command_for_button(const GdkEventButton& event) {
  if (event.type != GDK_BUTTON_PRESS) return std::nullopt;
  if (event.button == kBackButton) return WindowCommand::back;
  if (event.button == kForwardButton) return WindowCommand::forward;
  return std::nullopt;
}

}  // namespace ombrix::gui
