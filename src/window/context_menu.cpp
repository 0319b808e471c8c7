#include "window/context_menu.h"

namespace ombrix::window {

bool keeps_context_entry(ContextEntry entry, bool devtools) {
  switch (entry) {
    // A second window would leave the navigation policy behind.
    case ContextEntry::open_in_new_window: return false;
    case ContextEntry::copy_link_location: return false;
    case ContextEntry::inspect_element: return devtools;
    case ContextEntry::other: return true;
  }
  return true;
}

bool devtools_wanted(std::optional<std::string_view> variable) { return variable == "1"; }

}  // namespace ombrix::window
