#pragma once
// Reading members of a parsed event without exceptions: a value that is not an
// object has no members, and a member of the wrong type reads as absent. The
// views point into the parser that read the event and last until its next line.

#include <simdjson.h>

#include <optional>
#include <string_view>

namespace ombrix::engines {

using Event = simdjson::dom::element;

// The member `key` of `value`; nothing when `value` is not an object or lacks it.
[[nodiscard]] inline std::optional<Event> member(const Event& value, std::string_view key) {
  simdjson::dom::object object;
  Event found;
  if (value.get_object().get(object) != simdjson::SUCCESS || object.at_key(key).get(found) != simdjson::SUCCESS) {
    return std::nullopt;
  }
  return found;
}

// The member `key` of `value` when it is a string.
[[nodiscard]] inline std::optional<std::string_view> string_member(const Event& value, std::string_view key) {
  const std::optional<Event> found = member(value, key);
  std::string_view text;
  if (!found || found->get_string().get(text) != simdjson::SUCCESS) return std::nullopt;
  return text;
}

}  // namespace ombrix::engines
