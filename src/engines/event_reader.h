#pragma once
// Reading a tool's event stream one line at a time. A line is one event when,
// past a byte-order mark and surrounding white space, it holds exactly one JSON
// value; any other line (a warning the tool printed, two values) is passed
// over, and so is an event whose type the engine does not read: tool results
// and status notes make up most of a long stream, and only their type is
// looked at. One reader per run, used by one thread.

#include <cstddef>
#include <memory>
#include <string>

#include "engines/engine.h"
#include "engines/run_state.h"

namespace simdjson::dom {
class parser;
}

namespace ombrix::engines {

// Free bytes that a line's buffer should have after its text, so that the
// parser can read it in place instead of copying it first.
inline constexpr size_t kEventPadding = 64;

class EventReader {
 public:
  EventReader();
  EventReader(const EventReader&) = delete;
  EventReader& operator=(const EventReader&) = delete;
  ~EventReader();

  // Folds the event on `line` (without its line feed) into `state` through the
  // engine's interpreter. The parser's memory grows to the longest line read
  // and goes with the reader.
  void read(const std::string& line, const Engine& engine, RunState& state);

 private:
  std::unique_ptr<simdjson::dom::parser> parser_;
};

}  // namespace ombrix::engines
