#pragma once

namespace ombrix::program {

// The process entry point: resolves the origin, assembles the application and
// runs its event loop. Never returns; the process exits with the loop's status
// (2 when the origin is refused).
[[noreturn]] void run();

}  // namespace ombrix::program
