#pragma once
// Process-wide signal set-up, done once at the start of the program.

namespace ombrix::platform {

// Ignores SIGPIPE for the whole process: a tool that closes its standard input
// while we still write to it must give us EPIPE, not end the program. Children
// get the default disposition back (see spawn()).
void ignore_sigpipe();

// Gives SIGCHLD its default disposition (and no SA_NOCLDWAIT). A program
// started with it ignored has its children reaped by the kernel as they exit,
// so no child's exit could be waited for: every probe would fail and no job
// could end properly. Children inherit the default.
void default_sigchld();

}  // namespace ombrix::platform
