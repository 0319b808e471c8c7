#pragma once
// Reading members of a tool's JSON event without exceptions: a value that is not
// an object has no members, and a member of the wrong type reads as absent.

#include <nlohmann/json.hpp>
#include <string>

namespace ombrix::agents {

[[nodiscard]] inline const nlohmann::json* event_member(const nlohmann::json& object, const char* key) {
  if (!object.is_object()) return nullptr;
  const auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

[[nodiscard]] inline const std::string* event_string(const nlohmann::json& object, const char* key) {
  const nlohmann::json* value = event_member(object, key);
  return value && value->is_string() ? &value->get_ref<const std::string&>() : nullptr;
}

}  // namespace ombrix::agents
