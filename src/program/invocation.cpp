#include "program/invocation.h"

#include "product/identity.h"

namespace ombrix::program {

Invocation read_invocation(const std::vector<std::string>& argv) {
  bool status = false, json = false, help = false, version = false;
  for (size_t i = 1; i < argv.size(); ++i) {
    const std::string& arg = argv[i];
    if (!arg.starts_with("-")) continue;  // a link, for the window
    if (arg == "--status") {
      status = true;
    } else if (arg == "--json") {
      json = true;
    } else if (arg == "--help" || arg == "-h") {
      help = true;
    } else if (arg == "--version") {
      version = true;
    } else {
      return {Invocation::Mode::refused, false, "unknown option " + arg + " (try --help)"};
    }
  }
  if (help) return {Invocation::Mode::help, false, {}};
  if (version) return {Invocation::Mode::version, false, {}};
  if (json && !status) return {Invocation::Mode::refused, false, "--json goes with --status (try --help)"};
  if (status) return {Invocation::Mode::status, json, {}};
  return {};
}

std::string usage_text() {
  const std::string name(product::kPackageName);
  return "Usage: " + name + " [LINK]\n" +
         "       " + name + " --status [--json]\n"
         "\n" +
         std::string(product::kDescription) +
         ": the window onto the service, and the agent host that runs its jobs\n"
         "through the agent tools on this computer.\n"
         "\n"
         "  LINK           an ombrix:// link to open (handed to the running window)\n"
         "  --status       print what the agent host sees on this computer: the\n"
         "                 service and whether it answers, the pairing, the login\n"
         "                 shell's search path, each agent tool and the proxy; exit\n"
         "                 status 0 when paired with a tool ready, 1 otherwise\n"
         "  --json         with --status: the same as one JSON object\n"
         "  -h, --help     print this help\n"
         "  --version      print the version\n"
         "\n"
         "Environment: OMBRIX_URL names the service; G_MESSAGES_DEBUG=ombrix traces\n"
         "the agent host on standard error.\n";
}

}  // namespace ombrix::program
