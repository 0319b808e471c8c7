#pragma once
// What an engine adapter hands to the run: the tool's arguments, its standard
// input and the environment it needs beyond the common tool command.

#include <string>
#include <utility>
#include <vector>

namespace ombrix::engines {

struct PreparedRun {
  std::vector<std::string> args;  // after the program path
  std::string stdin_text;         // written whole, then the pipe is closed
  std::vector<std::pair<std::string, std::string>> env;  // name, value
};

}  // namespace ombrix::engines
