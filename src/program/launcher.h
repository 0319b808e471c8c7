#pragma once
// The entry point of ombrix-desktop, the program that needs no display: it
// answers --help, --version and --status, runs the agent host with
// --background, hands --pause, --resume and --quit to the running one, and
// opens a window by executing the window program with the same command line
// (so that the process the person started is the window's).

namespace ombrix::program {

// Never returns; the process exits with the mode's status.
[[noreturn]] void run_launcher();

}  // namespace ombrix::program
