#include "gui/zoom.h"

#include <cmath>

namespace ombrix::gui {

namespace {

// WebKit hands the level back as it stored it, and a saved level went through
// text: two levels this close are one step.
constexpr double kSameLevel = 1e-6;

}  // namespace

bool zoom_in_range(double level) {
  return std::isfinite(level) && level >= kZoomLevels.front() - kSameLevel &&
         level <= kZoomLevels.back() + kSameLevel;
}

double zoom_in(double level) {
  for (double step : kZoomLevels) {
    if (step > level + kSameLevel) return step;
  }
  return kZoomLevels.back();
}

double zoom_out(double level) {
  for (auto step = kZoomLevels.rbegin(); step != kZoomLevels.rend(); ++step) {
    if (*step < level - kSameLevel) return *step;
  }
  return kZoomLevels.front();
}

}  // namespace ombrix::gui
