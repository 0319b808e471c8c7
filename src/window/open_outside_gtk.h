#pragma once
// Carrying out an OpenOutside decision: the URL goes to the desktop's opener
// without waiting for it, and a failure writes the one "could not open" line.
// May be called from any thread.

#include "window/open_outside.h"

namespace ombrix::window {

void open_outside(const OpenOutside& request);

}  // namespace ombrix::window
