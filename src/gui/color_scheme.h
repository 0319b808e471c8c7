#pragma once
// The desktop's colour-scheme preference, as the Settings portal gives it
// (org.freedesktop.appearance, key color-scheme).

#include <cstdint>

namespace ombrix::gui {

enum class ColorScheme { no_preference, dark, light };

// The portal's number: 1 prefers dark, 2 prefers light; 0, and any number a
// later portal may add, is no preference.
[[nodiscard]] ColorScheme color_scheme_from_portal(uint32_t value);

}  // namespace ombrix::gui
