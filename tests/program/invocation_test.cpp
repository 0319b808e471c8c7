// read_invocation: which mode a command line asks for.

#include "program/invocation.h"

#include <gtest/gtest.h>

namespace ombrix::program {
namespace {

using Mode = Invocation::Mode;

struct Case {
  const char* name;
  std::vector<std::string> args;  // after the program path
  Mode mode;
  bool json;
};

const Case kCases[] = {
    {"NothingOpensTheWindow", {}, Mode::window, false},
    {"ALinkOpensTheWindow", {"ombrix://open?path=/app"}, Mode::window, false},
    {"Status", {"--status"}, Mode::status, false},
    {"StatusAsJsonInEitherOrder", {"--json", "--status"}, Mode::status, true},
    {"HelpWinsOverStatus", {"--status", "--help"}, Mode::help, false},
    {"ShortHelp", {"-h"}, Mode::help, false},
    {"Version", {"--version"}, Mode::version, false},
    {"UnknownOptionIsRefused", {"--stauts"}, Mode::refused, false},
    {"JsonAloneIsRefused", {"--json"}, Mode::refused, false},
    {"ALinkBesideAnUnknownOptionIsRefused", {"ombrix://open", "-x"}, Mode::refused, false},
    {"Background", {"--background"}, Mode::background, false},
    {"Pause", {"--pause"}, Mode::pause, false},
    {"Resume", {"--resume"}, Mode::resume, false},
    {"Quit", {"--quit"}, Mode::quit, false},
    {"AModeTwiceIsThatMode", {"--pause", "--pause"}, Mode::pause, false},
    {"TwoModesAreRefused", {"--pause", "--resume"}, Mode::refused, false},
    {"StatusAndQuitAreRefused", {"--status", "--quit"}, Mode::refused, false},
    {"JsonWithAnotherModeIsRefused", {"--background", "--json"}, Mode::refused, false},
};

TEST(Invocation, ReadsTheModeFromTheCommandLine) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> argv = {"ombrix-desktop"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const Invocation invocation = read_invocation(argv);
    EXPECT_EQ(invocation.mode, c.mode);
    EXPECT_EQ(invocation.json, c.json);
    EXPECT_EQ(invocation.error.empty(), c.mode != Mode::refused) << invocation.error;
  }
}

TEST(Invocation, UsageNamesEveryOption) {
  const std::string usage = usage_text();
  for (const char* option : {"--status", "--json", "--background", "--pause", "--resume", "--quit", "--help",
                             "--version", "G_MESSAGES_DEBUG=ombrix"}) {
    EXPECT_NE(usage.find(option), std::string::npos) << option;
  }
}

}  // namespace
}  // namespace ombrix::program
