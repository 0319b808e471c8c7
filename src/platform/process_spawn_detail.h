#pragma once
// Shared between the two ways of starting a child (process_spawn.cpp and
// process_spawn_tied.cpp): everything prepared in the parent, so the child
// itself only makes system calls.

#include <sys/types.h>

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
int spawn_tied(const ChildSetup& setup, pid_t& pid);

}  // namespace ombrix::platform::spawn_detail
