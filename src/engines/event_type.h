#pragma once
// Telling an event's type from its line without parsing it. Most of a long
// event stream is events that no interpreter acts on (tool results, status
// notes); knowing their type is enough to pass over them.

#include <optional>
#include <string_view>

namespace ombrix::engines {

// For a line that holds one JSON value: the text of its top-level member
// "type" (the last one; the event reader's parser keeps the first, which
// differs only for an event that names its type twice) when the value is an object and
// that member is a string written without escapes; the empty text when the
// value is not an object or has no such member, or it is not a string.
// Nothing when that cannot be told without parsing. For a line that is not
// JSON the answer means nothing, as the line is passed over anyway.
[[nodiscard]] std::optional<std::string_view> peek_event_type(std::string_view line);

}  // namespace ombrix::engines
