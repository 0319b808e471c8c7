#pragma once
// A table of event streams for an engine: each case feeds its lines as the run
// does (a line that is not one JSON value is skipped) and states the RunState it
// must leave.

#include <gtest/gtest.h>

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engines/engine.h"
#include "engines/event_reader.h"
#include "engines/run_state.h"

namespace ombrix::engines {

struct EventCase {
  const char* name;
  std::vector<std::string> lines;
  std::optional<std::string> answer;
  std::optional<std::string> error_text;
  bool turn_ended = false;
};

inline void expect_event_table(std::span<const EventCase> cases, const Engine& engine) {
  for (const EventCase& c : cases) {
    SCOPED_TRACE(c.name);
    RunState state;
    EventReader reader;
    for (const std::string& line : c.lines) reader.read(line, engine, state);
    EXPECT_EQ(state.answer, c.answer);
    EXPECT_EQ(state.error_text, c.error_text);
    EXPECT_EQ(state.turn_ended, c.turn_ended);
  }
}

}  // namespace ombrix::engines
