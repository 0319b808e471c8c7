#pragma once
// A real window manager on the harness's display, for tests of what only a
// window manager carries out: full screen, maximised, minimised and raised.

#include "harness.h"

namespace e2e {

// Starts openbox and waits until it manages the screen.
Child start_window_manager(GuiHarness& harness);

// The window is on screen (mapped); false once it is minimised or gone.
bool visible(GuiHarness& harness, const Child& program);

}  // namespace e2e
