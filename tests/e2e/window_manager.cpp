/*
 * Starts openbox for a test and holds the caller until a marker file in the harness's home shows
 * that it manages the screen.
 */
#include "window_manager.h"

#include <filesystem>
#include <stdexcept>

namespace e2e {

Child start_window_manager(GuiHarness& harness) {
  // Openbox runs its start-up command once it manages the screen.
  const std::filesystem::path ready = harness.home() / "openbox-ready";
  Child wm = harness.start({"openbox", "--sm-disable", "--startup", "touch '" + ready.string() + "'"});
  // When the wait runs out, the exception carries what openbox wrote to stderr.
  if (!eventually([&] { return std::filesystem::exists(ready); })) {
    throw std::runtime_error("openbox did not take the screen: " + wm.stderr_text());
  }
  return wm;
}

bool visible(GuiHarness& harness, const Child& program) { return harness.visible_windows(program) > 0; }

}  // namespace e2e
