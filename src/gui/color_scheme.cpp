/*
 * Maps the portal's number to the enum, with unlisted values falling to the default.
 */
#include "gui/color_scheme.h"

namespace ombrix::gui {

ColorScheme color_scheme_from_portal(uint32_t value) {
  switch (value) {
    case 1: return ColorScheme::dark;
    case 2: return ColorScheme::light;
    default: return ColorScheme::no_preference;
  }
}

}  // namespace ombrix::gui
