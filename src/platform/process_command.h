#pragma once
// What to start as an outside process: program, arguments, directory,
// environment and the wiring of its standard streams. Plain data; spawn()
// (process_spawn.h) turns it into a running child.

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace ombrix::platform {

enum class Stdio {
  null_device,  // the child reads end-of-file and its writes vanish
  pipe,         // the parent gets the other end of a pipe
};

// A child under a supervisor of its own (process_supervisor.cpp): every
// process the child starts, including ones that leave its process group or
// session, is ended when the child is ended, when the child has exited and
// `grace` has passed, and when the program exits or is killed.
struct Supervision {
  // Removed with everything in it when the program goes away while the child
  // runs (the program's own clean-up cannot run after a SIGKILL), as
  // remove_directory_at() removes it.
  std::string abandoned_directory{};
  // The entry of `abandoned_directory` removed last, once all else has gone
  // (its lock); empty: none.
  std::string abandoned_last{};
  // How long what the child left running may go on after the child exited.
  std::chrono::milliseconds grace{2000};
  // A descriptor the supervisor keeps open as long as it lives (a lock that
  // tells a later start the directory is still in use); -1: none.
  int hold = -1;
};

struct Command {
  // Run exactly as given: a name without '/' is taken relative to the working
  // directory, never looked up on PATH.
  std::string program;
  std::vector<std::string> args;  // after the program name, which becomes argv[0]
  std::optional<std::string> working_directory;
  // Set over the environment that the program inherited from its own start.
  std::map<std::string, std::string> env;
  Stdio standard_input = Stdio::null_device;
  Stdio standard_output = Stdio::null_device;
  Stdio standard_error = Stdio::null_device;
  // The child calls setpgid(0, 0) before it executes the program, so the group's
  // id is the child's pid and killing that group reaches everything it started
  // that stayed in the group.
  bool own_process_group = false;
  // The child gets PR_SET_PDEATHSIG(SIGKILL): it is killed when the thread that
  // spawned it ends, which for a thread that lives as long as the program means
  // when the program dies, however abruptly. Spawn such children only from a
  // thread that outlives them.
  bool die_with_parent = false;
  // Start the child under a supervisor; Child then stands for the supervisor,
  // which exits as the child did once it has ended everything.
  std::optional<Supervision> supervision;
};

}  // namespace ombrix::platform
