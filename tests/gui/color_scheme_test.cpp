/*
 * Checks that the portal's number maps 1 to dark and 2 to light, while 0, 3 and the largest
 * unsigned value all give no preference.
 */
#include "gui/color_scheme.h"

#include <gtest/gtest.h>

namespace ombrix::gui {
namespace {

TEST(ColorScheme, OnlyOneAndTwoAreAPreferenceAndAnyOtherNumberIsNone) {
  EXPECT_EQ(color_scheme_from_portal(0), ColorScheme::no_preference);
  EXPECT_EQ(color_scheme_from_portal(1), ColorScheme::dark);
  EXPECT_EQ(color_scheme_from_portal(2), ColorScheme::light);
  EXPECT_EQ(color_scheme_from_portal(3), ColorScheme::no_preference) << "a value a later portal may add";
  EXPECT_EQ(color_scheme_from_portal(~0u), ColorScheme::no_preference);
}

}  // namespace
}  // namespace ombrix::gui
