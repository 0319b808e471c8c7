#pragma once
// What an engine's event interpreter has learned from the tool's event stream so
// far. One per run, owned by the run and touched only by the worker thread.

#include <optional>
#include <string>

namespace ombrix::engines {

struct RunState {
  std::optional<std::string> answer;      // latest non-blank answer, untrimmed
  std::optional<std::string> error_text;  // failure the tool reported; wins over an answer
  bool turn_ended = false;                // the tool said its turn is over
  // error_text holds only an interim report: codex prints "error" events while it
  // retries a dropped connection and may still complete the turn. A turn that then
  // completes with an answer drops such an error; a failed turn never does.
  bool error_interim = false;
};

}  // namespace ombrix::engines
