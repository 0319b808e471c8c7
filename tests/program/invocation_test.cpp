// read_invocation: which mode a command line asks for.

#include "program/invocation.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>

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
    {"ForgetThisComputer", {"--forget-this-computer"}, Mode::forget, false},
    {"ForgetAndQuitAreRefused", {"--forget-this-computer", "--quit"}, Mode::refused, false},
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
  for (const char* option : {"--status", "--json", "--background", "--pause", "--resume", "--quit",
                             "--forget-this-computer", "--help", "--version", "G_MESSAGES_DEBUG=ombrix"}) {
    EXPECT_NE(usage.find(option), std::string::npos) << option;
  }
}

std::string read_source(const char* name) {
  std::ifstream in(std::string(OMBRIX_SOURCE_DIR) + "/" + name);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Whether `text` holds `option` as a word of its own (not --statusx, not x--status).
bool holds_option(const std::string& text, const std::string& option) {
  return std::regex_search(text, std::regex("(^|[^a-z-])" + option + "($|[^a-z-])"));
}

// Every long option --help shows is in the manual page and the shell's completion.
TEST(Invocation, ManualPageAndCompletionNameEveryOption) {
  // roff writes a hyphen as "\-".
  const std::string manual = std::regex_replace(read_source("data/ombrix-desktop.1"), std::regex(R"(\\-)"), "-");
  const std::string completion = read_source("data/ombrix-desktop.bash-completion");
  ASSERT_FALSE(manual.empty());
  ASSERT_FALSE(completion.empty());
  const std::string usage = usage_text();
  const std::regex option("--[a-z-]+");
  int options = 0;
  for (auto it = std::sregex_iterator(usage.begin(), usage.end(), option); it != std::sregex_iterator(); ++it) {
    const std::string name = it->str();
    EXPECT_TRUE(holds_option(manual, name)) << name;
    EXPECT_TRUE(holds_option(completion, name)) << name;
    ++options;
  }
  EXPECT_GE(options, 9);
}

}  // namespace
}  // namespace ombrix::program
