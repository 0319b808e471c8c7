#include "mcp_tools.h"

#include <cstdint>
#include <ctime>

namespace devservice {

namespace {

using nlohmann::json;

json object_schema(json properties, json required) {
  return {{"type", "object"}, {"properties", std::move(properties)}, {"required", std::move(required)}};
}

// A JSON integer as a signed 64-bit one; the parser keeps non-negative
// integers as unsigned, so those above the signed range do not fit.
bool signed_value(const json& value, int64_t& out) {
  if (value.is_number_unsigned()) {
    const uint64_t u = value.get<uint64_t>();
    if (u > static_cast<uint64_t>(INT64_MAX)) return false;
    out = static_cast<int64_t>(u);
    return true;
  }
  out = value.get<int64_t>();
  return true;
}

// Integers stay exact; anything else is added as a double. An integer sum that
// leaves the signed 64-bit range is refused rather than wrapped.
ToolResult add(const json& arguments) {
  const json* a = arguments.is_object() && arguments.contains("a") ? &arguments["a"] : nullptr;
  const json* b = arguments.is_object() && arguments.contains("b") ? &arguments["b"] : nullptr;
  if (a == nullptr || b == nullptr || !a->is_number() || !b->is_number()) {
    return {"add needs two numbers, a and b", true};
  }
  if (a->is_number_integer() && b->is_number_integer()) {
    int64_t x = 0, y = 0, sum = 0;
    if (!signed_value(*a, x) || !signed_value(*b, y) || __builtin_add_overflow(x, y, &sum)) {
      return {"the sum does not fit a 64-bit integer", true};
    }
    return {std::to_string(sum), false};
  }
  return {json(a->get<double>() + b->get<double>()).dump(), false};
}

ToolResult echo(const json& arguments) {
  if (!arguments.is_object() || !arguments.contains("text") || !arguments["text"].is_string()) {
    return {"echo needs a string, text", true};
  }
  return {arguments["text"].get<std::string>(), false};
}

ToolResult get_time(const json&) {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  char text[32];
  if (gmtime_r(&now, &utc) == nullptr || std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc) == 0) {
    return {"the clock cannot be read", true};
  }
  return {text, false};
}

}  // namespace

json McpTool::listing() const {
  return {{"name", name}, {"description", description}, {"inputSchema", input_schema}};
}

const std::vector<McpTool>& offered_tools() {
  static const std::vector<McpTool> tools = {
      {"add", "Adds two numbers and returns the sum.",
       object_schema({{"a", {{"type", "number"}}}, {"b", {{"type", "number"}}}}, {"a", "b"}), add},
      {"echo", "Returns the given text unchanged.", object_schema({{"text", {{"type", "string"}}}}, {"text"}), echo},
      {"get_time", "Returns the current time in UTC, as ISO 8601.", object_schema(json::object(), json::array()),
       get_time},
  };
  return tools;
}

}  // namespace devservice
