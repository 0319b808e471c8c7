#include "engines/event_reader.h"

#include <simdjson.h>

#include <optional>
#include <string_view>

#include "engines/event_type.h"
#include "platform/utf8.h"

namespace ombrix::engines {

static_assert(kEventPadding >= simdjson::SIMDJSON_PADDING);

namespace {

// Some tools on some systems start their output, or each line, with one.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

}  // namespace

EventReader::EventReader() : parser_(std::make_unique<simdjson::dom::parser>()) {}

EventReader::~EventReader() = default;

void EventReader::read(const std::string& line, const Engine& engine, RunState& state) {
  std::string_view text = line;
  if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
  text = platform::trim_white_space(text);
  const std::optional<std::string_view> type = peek_event_type(text);
  if (type && !engine.reads(*type)) return;
  // The parser reads a little past the end; the line reader leaves room for
  // that, and a line without it is copied.
  const size_t room = line.capacity() - static_cast<size_t>(text.data() + text.size() - line.data());
  simdjson::dom::element event;
  if (parser_->parse(text.data(), text.size(), room < simdjson::SIMDJSON_PADDING).get(event) != simdjson::SUCCESS) return;
  engine.interpret(event, state);
}

}  // namespace ombrix::engines
