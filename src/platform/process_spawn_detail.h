#pragma once
// Shared between the two ways of starting a child (process_spawn.cpp and
// process_spawn_tied.cpp): everything prepared in the parent, so the child
// itself only makes system calls.

#include <sys/types.h>

#include <cstddef>

namespace ombrix::platform::spawn_detail {

struct ChildSetup {
  const char* program = nullptr;
  char* const* argv = nullptr;
  char* const* envp = nullptr;
  int streams[3] = {-1, -1, -1};  // become the child's 0, 1, 2; each numbered 3 or higher
  const char* working_directory = nullptr;  // null: keep the parent's
  bool own_process_group = false;
};

// Starts the child through posix_spawn. Returns 0 and sets `pid`, or an errno.
int spawn_plain(const ChildSetup& setup, pid_t& pid);

// Starts the child through clone(CLONE_VM | CLONE_VFORK) so that it can set
// PR_SET_PDEATHSIG, which posix_spawn has no attribute for. Same contract.
// `stack` (of `stack_size` bytes) is the child's until it executes the
// program; null: one is allocated.
int spawn_tied(const ChildSetup& setup, pid_t& pid, char* stack = nullptr, std::size_t stack_size = 0);

// What the supervisor sends on the control line once everything the child
// started has ended, just before it exits.
inline constexpr char kEndedWord = 'x';

// What a supervisor process needs, all prepared before it is forked.
struct SupervisorSetup {
  // The supervisor's end of a socket: a byte from the program asks for the end,
  // end-of-file means the program is gone; kEndedWord goes back at the end.
  int control = -1;
  // Write end: one int, the child's pid once it runs or minus the errno that
  // kept it from starting.
  int report = -1;
  int hold = -1;     // kept open for the supervisor's life; -1: none
  int grace_ms = 2000;
  char* tool_stack = nullptr;
  std::size_t tool_stack_size = 0;
  // Removed once everything has ended when the program went away (the job's
  // directory), with `remove_last` last; null: nothing.
  const char* remove_directory = nullptr;
  const char* remove_last = nullptr;
};

// Forks a supervisor that starts the child (spawn_tied) and holds and ends its
// descendants (process_supervisor.cpp). Returns 0 and sets `pid` to the
// supervisor's, or an errno.
int spawn_supervised(const ChildSetup& setup, const SupervisorSetup& plan, pid_t& pid);

}  // namespace ombrix::platform::spawn_detail
