#pragma once
// The zoom levels a web window steps through: the usual browser ladder from
// 50 % to 300 %, with 100 % (1.0) as the level of a window nobody zoomed.

#include <array>

namespace ombrix::gui {

inline constexpr double kDefaultZoom = 1.0;
inline constexpr std::array<double, 13> kZoomLevels = {0.5, 0.67, 0.75, 0.8, 0.9, 1.0, 1.1,
                                                       1.25, 1.5, 1.75, 2.0, 2.5, 3.0};

// Whether `level` lies within the ladder's ends; a saved level outside them
// (or not a number) is not applied.
[[nodiscard]] bool zoom_in_range(double level);

// The next step of the ladder above or below `level`, which need not be a step
// itself; at an end of the ladder the level stays where it is.
[[nodiscard]] double zoom_in(double level);
[[nodiscard]] double zoom_out(double level);

}  // namespace ombrix::gui
