#pragma once

namespace ombrix::program {

// The entry point of ombrix-desktop-window, which ombrix-desktop executes to
// open a window: resolves the origin, assembles the application and runs its
// event loop. Never returns; the process exits with the loop's status (2 when
// the origin is refused).
[[noreturn]] void run_window();

}  // namespace ombrix::program
