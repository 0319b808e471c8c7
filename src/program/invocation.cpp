/*
 * Turns the command line into one Invocation and writes the --help text. read_invocation scans the
 * arguments once and returns a refusal at the first unknown option or clash of modes; how help,
 * version and --json combine with the rest is settled after the scan. Nothing here prints or
 * exits: a refusal goes back as Mode::refused with its message. The mode table and the
 * descriptions in usage_text are separate, so a new mode needs an entry in both.
 */
#include "program/invocation.h"

#include <algorithm>
#include <array>
#include <optional>
#include <utility>

#include "platform/translation.h"
#include "platform/utf8.h"
#include "product/identity.h"

namespace ombrix::program {

namespace {

using Mode = Invocation::Mode;

// The options that choose what the program does; at most one is given.
constexpr std::array<std::pair<std::string_view, Mode>, 6> kModeOptions = {{
    {"--status", Mode::status},
    {"--background", Mode::background},
    {"--pause", Mode::pause},
    {"--resume", Mode::resume},
    {"--quit", Mode::quit},
    {"--forget-this-computer", Mode::forget},
}};

// Compares the whole argument, so --status=1 gives nullopt and read_invocation goes on to the
// flags that are not modes.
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
  // Starts at 1 to pass over the program path; an empty argv skips the loop and ends as
  // Mode::window.
  for (size_t i = 1; i < argv.size(); ++i) {
    const std::string& arg = argv[i];
    if (!arg.starts_with("-")) continue;  // a link, for the window
    if (auto chosen = mode_option(arg)) {
      // Repeating one mode is accepted. With --pause --quit, mode_name still holds the first, so
      // the message begins "--pause and --quit".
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
      // Returning here ends the scan, so --help --bogus is refused rather than answered with the
      // help; a lone "-" ends here too.
      return refused("unknown option " + arg + " (try --help)");
    }
  }
  // Help wins over version, and both win over a mode and the --json check below: --json --help
  // gives the help.
  if (help) return {Mode::help, false, {}};
  if (version) return {Mode::version, false, {}};
  // An empty mode also differs from Mode::status, so --json alone is refused instead of opening
  // the window.
  if (json && mode != Mode::status) return refused("--json goes with --status (try --help)");
  return {mode.value_or(Mode::window), json, {}};
}

std::string usage_text() {
  const std::string name(product::kPackageName);
  // TRANSLATORS: the first word of --help; the lines below it are indented to
  // its width.
  const std::string usage = _("Usage:");
  // Measured in display columns, not bytes, since a translated word may hold multi-byte or wide
  // characters; "Usage:" gives six spaces.
  const std::string indent(platform::display_width(usage), ' ');
  std::string text = usage + " " + name + " [LINK]\n" +
                     indent + " " + name + " --status [--json]\n" +
                     indent + " " + name + " --background | --pause | --resume | --quit\n" +
                     indent + " " + name + " --forget-this-computer\n\n" +
                     platform::fill(_("{product} for the desktop: the window onto the service, and the agent host\n"
                                      "that runs its jobs through the agent tools on this computer."),
                                    {{"product", product::kProductName}}) +
                     "\n\n";
  // Each description may take several lines; translations wrap their own.
  const std::pair<std::string_view, const char*> options[] = {
      {"LINK", N_("an ombrix:// link to open (handed to the running window)")},
      {"--status", N_("print what the agent host sees on this computer: the\n"
                      "service and whether it answers, the pairing, the login\n"
                      "shell's search path, each agent tool, the proxy and the\n"
                      "running agent host; exit status 0 when paired with a\n"
                      "tool ready, 1 otherwise")},
      {"--json", N_("with --status: the same as one JSON object")},
      {"--background", N_("run the agent host without a window, in the foreground of\n"
                          "this terminal (nothing happens when one runs already)")},
      {"--pause", N_("the running agent host takes no new jobs (one that runs\n"
                     "goes on to its end)")},
      {"--resume", N_("the running agent host takes jobs again")},
      {"--quit", N_("the running agent host and its window end, as Quit does;\n"
                    "these three exit with status 1 when none runs")},
      {"--forget-this-computer", N_("end the running agent host, unpair this computer from\n"
                                    "the service (agents.json goes), and remove the\n"
                                    "start-at-login entry and the ombrix:// link handler;\n"
                                    "says what it removed; exit status 1 when something\n"
                                    "stays (the service could not be reached)")},
      {"-h, --help", N_("print this help")},
      {"--version", N_("print the version")},
  };
  // Descriptions start after this many characters, with at least one space before them: "
  // --background" is 14 long and is padded to 17, while "  --forget-this-computer" is 24 and
  // breaks the line.
  constexpr size_t kColumn = 17;
  for (const auto& [option, description] : options) {
    std::string line = "  " + std::string(option);
    // An option too long for the column has its description on the next line.
    if (line.size() + 1 > kColumn) {
      line += '\n';
      line.append(kColumn, ' ');
    } else {
      line.resize(kColumn, ' ');
    }
    // N_ only marks the text for translators; the lookup happens here. Copying byte by byte keeps
    // UTF-8 intact, as a newline byte never occurs inside another character.
    for (char c : std::string_view(_(description))) {
      line += c;
      if (c == '\n') line.append(kColumn, ' ');
    }
    text += line + "\n";
  }
  text += "\n";
  text += _("Environment: OMBRIX_URL names the service; G_MESSAGES_DEBUG=ombrix traces\n"
            "the agent host on standard error.");
  text += "\n";
  return text;
}

}  // namespace ombrix::program
