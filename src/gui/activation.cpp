/*
 * Copies both variables into strings, so later environment changes do not reach the result; unset
 * reads as empty.
 */
#include "gui/activation.h"

#include <cstdlib>

namespace ombrix::gui {

Activation launch_activation() {
  auto variable = [](const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? std::string(value) : std::string();
  };
  return Activation{variable("XDG_ACTIVATION_TOKEN"), variable("DESKTOP_STARTUP_ID")};
}

}  // namespace ombrix::gui
