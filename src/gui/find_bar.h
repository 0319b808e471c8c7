#pragma once
// What the find bar says about a search of the page.

#include <string>

namespace ombrix::gui {

// Counting stops here: a page can hold any amount of text, and each key typed
// into the bar searches it again.
inline constexpr unsigned kMaxFindMatches = 1000;

// The bar's status for `matches` matches of a non-empty search; any count
// above kMaxFindMatches reads as more than that.
[[nodiscard]] std::string find_status(unsigned matches);

}  // namespace ombrix::gui
