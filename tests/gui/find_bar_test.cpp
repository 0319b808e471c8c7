/*
 * Checks the match count text: singular for 1, an exact number up to and including
 * kMaxFindMatches, and "More than 1000 matches" from one above it.
 */
#include "gui/find_bar.h"

#include <gtest/gtest.h>

namespace ombrix::gui {
namespace {

TEST(FindBar, StatusSaysHowManyMatchesOrNone) {
  EXPECT_EQ(find_status(0), "No matches");
  EXPECT_EQ(find_status(1), "1 match");
  EXPECT_EQ(find_status(3), "3 matches");
  EXPECT_EQ(find_status(kMaxFindMatches), "1000 matches");
  EXPECT_EQ(find_status(kMaxFindMatches + 1), "More than 1000 matches");
  EXPECT_EQ(find_status(~0u), "More than 1000 matches") << "WebKit's count when the limit is passed";
}

}  // namespace
}  // namespace ombrix::gui
