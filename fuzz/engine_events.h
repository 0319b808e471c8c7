#pragma once
// One engine's event interpreter over a stream of lines, read as a run reads
// them, through the run's own event reader, and folded into one run state.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engines/catalogue.h"
#include "engines/classify_failure.h"
#include "engines/event_reader.h"
#include "engines/run_state.h"
#include "fuzz_input.h"

namespace fuzz {

inline void interpret_stream(std::string_view engine_id, const uint8_t* data, size_t size) {
  const ombrix::engines::Engine* engine = ombrix::engines::find_engine(engine_id);
  if (engine == nullptr) __builtin_trap();
  ombrix::engines::RunState state;
  ombrix::engines::EventReader reader;
  std::string_view rest = text(data, size);
  while (!rest.empty()) {
    auto [line, after] = split_first_line(rest);
    rest = after;
    reader.read(std::string(line), *engine, state);
  }
  if (state.error_text) (void)ombrix::engines::classify_failure(*state.error_text);
}

}  // namespace fuzz
