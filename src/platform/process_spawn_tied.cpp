// A child that dies with the program. posix_spawn cannot set
// PR_SET_PDEATHSIG, so this path does what glibc's posix_spawn does itself:
// clone(CLONE_VM | CLONE_VFORK) onto a stack of our own, with every signal
// blocked, and only system calls in the child until execve. The parent thread
// stays suspended until the child has executed the program or given up, so
// the child can report a failure through shared memory and no copy of the
// address space is made (fork would copy the page tables of a large GUI
// process). Without CLONE_SIGHAND the child has its own signal dispositions,
// which it resets before unblocking, so none of our handlers can run in it.

#include <signal.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>
#include <sys/wait.h>

#include <cerrno>
#include <memory>

#include "platform/process_spawn_detail.h"

namespace ombrix::platform::spawn_detail {
namespace {

constexpr size_t kChildStackSize = 64 * 1024;

struct TiedChild {
  const ChildSetup* setup = nullptr;
  pid_t parent = 0;
  unsigned int highest_fd = 0;  // for closing by hand when close_range is missing
  int error = 0;                // written by the child when it gives up
};

// The child runs on a stack that the sanitizers do not know as one; keep their
// bookkeeping out of it.
#define OMBRIX_CHILD_SIDE __attribute__((no_sanitize("address", "undefined")))

[[noreturn]] OMBRIX_CHILD_SIDE void give_up(TiedChild& plan) {
  plan.error = errno != 0 ? errno : ECHILD;
  _exit(127);
}

OMBRIX_CHILD_SIDE int child_main(void* arg) {
  TiedChild& plan = *static_cast<TiedChild*>(arg);
  const ChildSetup& setup = *plan.setup;

  // Our handlers live in memory that the child shares with us; SIGPIPE is
  // ignored by the program but tools expect the default.
  for (int sig = 1; sig < _NSIG; ++sig) {
    struct sigaction current;
    if (sig == SIGKILL || sig == SIGSTOP || sigaction(sig, nullptr, &current) != 0) continue;
    if (current.sa_handler == SIG_DFL) continue;
    if (current.sa_handler == SIG_IGN && sig != SIGPIPE) continue;
    struct sigaction reset {};
    reset.sa_handler = SIG_DFL;
    sigaction(sig, &reset, nullptr);
  }

  if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) give_up(plan);
  // The program may have died before the line above took effect.
  if (getppid() != plan.parent) _exit(127);

  if (setup.own_process_group && setpgid(0, 0) != 0) give_up(plan);
  for (int target = 0; target < 3; ++target) {
    if (dup2(setup.streams[target], target) < 0) give_up(plan);
  }
  if (close_range(3, ~0U, 0) != 0) {
    for (unsigned int fd = 3; fd <= plan.highest_fd; ++fd) close(static_cast<int>(fd));
  }
  if (setup.working_directory != nullptr && chdir(setup.working_directory) != 0) give_up(plan);

  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  execve(setup.program, setup.argv, setup.envp);
  give_up(plan);
}

}  // namespace

int spawn_tied(const ChildSetup& setup, pid_t& pid, char* stack_memory, std::size_t stack_size) {
  TiedChild plan;
  plan.setup = &setup;
  plan.parent = getpid();
  rlimit files{};
  plan.highest_fd = getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != RLIM_INFINITY
                        ? static_cast<unsigned int>(files.rlim_cur)
                        : 65536;

  std::unique_ptr<char[]> owned;
  if (stack_memory == nullptr) {
    owned.reset(new (std::nothrow) char[kChildStackSize]);
    if (!owned) return ENOMEM;
    stack_memory = owned.get();
    stack_size = kChildStackSize;
  }
  // The stack grows down on every architecture this runs on.
  char* stack_top = stack_memory + stack_size;

  sigset_t all, previous;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &previous);
  const pid_t child = clone(child_main, stack_top, CLONE_VM | CLONE_VFORK | SIGCHLD, &plan);
  const int clone_error = errno;
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);

  if (child < 0) return clone_error;
  if (plan.error != 0) {
    // It never ran the program; collect it before reporting the failure.
    while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
    return plan.error;
  }
  pid = child;
  return 0;
}

}  // namespace ombrix::platform::spawn_detail
