#pragma once
// What the command line asks for: the window (with an optional link, read as
// before by the deep-link code), the status report, the agent host in the
// background, one of the commands for a running agent host, the help or the
// version.

#include <string>
#include <string_view>
#include <vector>

namespace ombrix::program {

struct Invocation {
  enum class Mode { window, status, background, pause, resume, quit, forget, help, version, refused };
  Mode mode = Mode::window;
  bool json = false;   // status as one JSON object
  std::string error;   // refused: what is wrong, for one diagnostic line
};

// Reads `argv` (program path first). An argument that does not start with "-"
// is left to the window (a link); the options are --status, --json (with
// --status only), --background, --pause, --resume, --quit (one of these five
// at most), --help (-h) and --version.
[[nodiscard]] Invocation read_invocation(const std::vector<std::string>& argv);

// The --help text.
[[nodiscard]] std::string usage_text();

// Exit statuses of the command-line modes: a status report that shows the
// agent host usable, one that does not, and a command line that is refused.
// A command for the running agent host exits kStatusUsable when it was carried
// out and kStatusNotUsable when no agent host runs.
inline constexpr int kStatusUsable = 0;
inline constexpr int kStatusNotUsable = 1;
inline constexpr int kUsageStatus = 2;

}  // namespace ombrix::program
