#pragma once
// Process-wide signal set-up, done once at the start of the program.

namespace ombrix::platform {

// Ignores SIGPIPE for the whole process: a tool that closes its standard input
// while we still write to it must give us EPIPE, not end the program. Children
// get the default disposition back (see spawn()).
void ignore_sigpipe();

}  // namespace ombrix::platform
