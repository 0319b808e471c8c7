#pragma once
// A table of event streams for an engine's interpreter: each case feeds its lines
// as the run does (a line that is not one JSON value is skipped) and states the
// RunState it must leave.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engines/run_state.h"

namespace ombrix::engines {

struct EventCase {
  const char* name;
  std::vector<std::string> lines;
  std::optional<std::string> answer;
  std::optional<std::string> error_text;
  bool turn_ended = false;
};

using Interpreter = void (*)(const nlohmann::json&, RunState&);

inline void expect_event_table(std::span<const EventCase> cases, Interpreter interpret) {
  for (const EventCase& c : cases) {
    SCOPED_TRACE(c.name);
    RunState state;
    for (const std::string& line : c.lines) {
      auto event = nlohmann::json::parse(line, nullptr, false);
      if (!event.is_discarded()) interpret(event, state);
    }
    EXPECT_EQ(state.answer, c.answer);
    EXPECT_EQ(state.error_text, c.error_text);
    EXPECT_EQ(state.turn_ended, c.turn_ended);
  }
}

}  // namespace ombrix::engines
