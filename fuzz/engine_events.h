#pragma once
// One engine's event interpreter over a stream of lines, read as a run reads
// them: each line trimmed, passed over when its type is not one the engine
// reads or when it is not one JSON value, and folded into one run state.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include <nlohmann/json.hpp>

#include "engines/catalogue.h"
#include "engines/classify_failure.h"
#include "engines/event_type.h"
#include "engines/run_state.h"
#include "fuzz_input.h"
#include "platform/utf8.h"

namespace fuzz {

inline void interpret_stream(std::string_view engine_id, const uint8_t* data, size_t size) {
  const ombrix::engines::Engine* engine = ombrix::engines::find_engine(engine_id);
  if (engine == nullptr) __builtin_trap();
  ombrix::engines::RunState state;
  std::string_view rest = text(data, size);
  while (!rest.empty()) {
    auto [line, after] = split_first_line(rest);
    rest = after;
    const std::string_view trimmed = ombrix::platform::trim_white_space(line);
    const auto type = ombrix::engines::peek_event_type(trimmed);
    if (type && !engine->reads(*type)) continue;
    const auto event = nlohmann::json::parse(trimmed, nullptr, false);
    if (!event.is_discarded()) engine->interpret(event, state);
  }
  if (state.error_text) (void)ombrix::engines::classify_failure(*state.error_text);
}

}  // namespace fuzz
