#include "program/invocation.h"

#include <array>
#include <optional>
#include <utility>

#include "product/identity.h"

namespace ombrix::program {

namespace {

using Mode = Invocation::Mode;

// The options that choose what the program does; at most one is given.
constexpr std::array<std::pair<std::string_view, Mode>, 5> kModeOptions = {{
    {"--status", Mode::status},
    {"--background", Mode::background},
    {"--pause", Mode::pause},
    {"--resume", Mode::resume},
    {"--quit", Mode::quit},
}};

std::optional<Mode> mode_option(std::string_view arg) {
  for (const auto& [option, mode] : kModeOptions) {
    if (arg == option) return mode;
  }
  return std::nullopt;
}

Invocation refused(std::string error) { return {Mode::refused, false, std::move(error)}; }

}  // namespace

Invocation read_invocation(const std::vector<std::string>& argv) {
  std::optional<Mode> mode;
  std::string mode_name;
  bool json = false, help = false, version = false;
  for (size_t i = 1; i < argv.size(); ++i) {
    const std::string& arg = argv[i];
    if (!arg.starts_with("-")) continue;  // a link, for the window
    if (auto chosen = mode_option(arg)) {
      if (mode && *mode != *chosen) return refused(mode_name + " and " + arg + " do not go together (try --help)");
      mode = chosen;
      mode_name = arg;
    } else if (arg == "--json") {
      json = true;
    } else if (arg == "--help" || arg == "-h") {
      help = true;
    } else if (arg == "--version") {
      version = true;
    } else {
      return refused("unknown option " + arg + " (try --help)");
    }
  }
  if (help) return {Mode::help, false, {}};
  if (version) return {Mode::version, false, {}};
  if (json && mode != Mode::status) return refused("--json goes with --status (try --help)");
  return {mode.value_or(Mode::window), json, {}};
}

std::string usage_text() {
  const std::string name(product::kPackageName);
  return "Usage: " + name + " [LINK]\n" +
         "       " + name + " --status [--json]\n" +
         "       " + name + " --background | --pause | --resume | --quit\n"
         "\n" +
         std::string(product::kDescription) +
         ": the window onto the service, and the agent host that runs its jobs\n"
         "through the agent tools on this computer.\n"
         "\n"
         "  LINK           an ombrix:// link to open (handed to the running window)\n"
         "  --status       print what the agent host sees on this computer: the\n"
         "                 service and whether it answers, the pairing, the login\n"
         "                 shell's search path, each agent tool, the proxy and the\n"
         "                 running agent host; exit status 0 when paired with a\n"
         "                 tool ready, 1 otherwise\n"
         "  --json         with --status: the same as one JSON object\n"
         "  --background   run the agent host without a window, in the foreground of\n"
         "                 this terminal (nothing happens when one runs already)\n"
         "  --pause        the running agent host takes no new jobs (one that runs\n"
         "                 goes on to its end)\n"
         "  --resume       the running agent host takes jobs again\n"
         "  --quit         the running agent host and its window end, as Quit does;\n"
         "                 these three exit with status 1 when none runs\n"
         "  -h, --help     print this help\n"
         "  --version      print the version\n"
         "\n"
         "Environment: OMBRIX_URL names the service; G_MESSAGES_DEBUG=ombrix traces\n"
         "the agent host on standard error.\n";
}

}  // namespace ombrix::program
