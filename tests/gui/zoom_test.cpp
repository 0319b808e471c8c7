/*
 * Checks the zoom ladder by stepping up and down from levels on it, between its steps and at its
 * ends, then by walking it from bottom to top, and last by asking which levels lie in its range.
 * The functions called take a level and return a result, so the tests share no state.
 */
#include "gui/zoom.h"

#include <gtest/gtest.h>

#include <vector>


namespace ombrix::gui {
namespace {

TEST(Zoom, StepsFollowTheLadderAndStopAtItsEnds) {
  struct Case {
    const char* name;
    double from;
    double in;
    double out;
  };
  const Case cases[] = {
      {"from 100 %", 1.0, 1.1, 0.9},
      {"at the top", 3.0, 3.0, 2.5},
      {"at the bottom", 0.5, 0.67, 0.5},
      {"between two steps", 1.3, 1.5, 1.25},
      {"a step as WebKit hands it back", 1.1000000001, 1.25, 1.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_DOUBLE_EQ(zoom_in(c.from), c.in);
    // For 1.1000000001 the next lower step has to be 1.0, not 1.1: the stray digits count as
    // standing on 1.1.
    EXPECT_DOUBLE_EQ(zoom_out(c.from), c.out);
  }
}

TEST(Zoom, ZoomingInFromTheBottomVisitsEveryStepOnce) {
  std::vector<double> visited = {kZoomLevels.front()};
  // The size bound ends the walk if zoom_in stops short of the top, so that a stuck step fails the
  // comparison below instead of growing the vector without end.
  while (visited.back() != kZoomLevels.back() && visited.size() <= kZoomLevels.size()) {
    visited.push_back(zoom_in(visited.back()));
  }
  EXPECT_EQ(visited, std::vector<double>(kZoomLevels.begin(), kZoomLevels.end()));
}

TEST(Zoom, OnlyLevelsWithinTheLadderAreInRange) {
  EXPECT_TRUE(zoom_in_range(0.5));
  EXPECT_TRUE(zoom_in_range(3.0));
  EXPECT_TRUE(zoom_in_range(1.3));
  EXPECT_FALSE(zoom_in_range(0.49));
  EXPECT_FALSE(zoom_in_range(3.01));
  EXPECT_FALSE(zoom_in_range(0));
}

}  // namespace
}  // namespace ombrix::gui
