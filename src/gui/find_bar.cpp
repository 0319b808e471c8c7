#include "gui/find_bar.h"

namespace ombrix::gui {

std::string find_status(unsigned matches) {
  if (matches == 0) return "No matches";
  if (matches == 1) return "1 match";
  if (matches > kMaxFindMatches) return "More than " + std::to_string(kMaxFindMatches) + " matches";
  return std::to_string(matches) + " matches";
}

}  // namespace ombrix::gui
