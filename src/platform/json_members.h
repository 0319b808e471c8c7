#pragma once
// Reading members of a JSON value without exceptions: a value that is not an
// object has no members, and a member of the wrong type reads as absent.

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace ombrix::platform {

// The member `key` of `object`, or null.
[[nodiscard]] inline const nlohmann::json* json_member(const nlohmann::json& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  const auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

// The member `key` of `object` when it is a string, or null.
[[nodiscard]] inline const std::string* json_string(const nlohmann::json& object, std::string_view key) {
  const nlohmann::json* value = json_member(object, key);
  return value && value->is_string() ? &value->get_ref<const std::string&>() : nullptr;
}

}  // namespace ombrix::platform
