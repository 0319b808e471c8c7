#include "window_manager.h"

#include <sstream>
#include <thread>

namespace e2e {

Child start_window_manager(GuiHarness& harness) {
  Child wm = harness.start({"openbox", "--sm-disable"});
  // Openbox names its own check window once it has taken the screen.
  eventually([&] { return !harness.xdotool({"search", "--name", "^Openbox$"}).empty(); }, 10s);
  return wm;
}

void choose_from_menu(GuiHarness& harness, const std::string& window, const std::vector<std::string>& keys) {
  std::vector<std::string> args = {"windowfocus", "--sync", window, "key", "--clearmodifiers", "--delay", "250", "F10"};
  args.insert(args.end(), keys.begin(), keys.end());
  (void)harness.xdotool(args);
  std::this_thread::sleep_for(300ms);
}

bool visible(GuiHarness& harness, const Child& program) { return harness.visible_windows(program) > 0; }

}  // namespace e2e
