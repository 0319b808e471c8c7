#pragma once
// What to start as an outside process: program, arguments, directory,
// environment and the wiring of its standard streams. Plain data; spawn()
// (process_spawn.h) turns it into a running child.

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace ombrix::platform {

enum class Stdio {
  null_device,  // the child reads end-of-file and its writes vanish
  pipe,         // the parent gets the other end of a pipe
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
};

}  // namespace ombrix::platform
