#pragma once
// The tools that the development service's tool server offers to agents:
// small, harmless ones that show a round trip through the server without
// touching the machine — add, echo, get_time.

#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace devservice {

// What a tool call returns: its text, and whether that text reports a failure
// of the call (bad arguments) rather than a result.
struct ToolResult {
  std::string text;
  bool is_error = false;
};

struct McpTool {
  std::string name;
  std::string description;
  nlohmann::json input_schema;  // a JSON Schema object
  std::function<ToolResult(const nlohmann::json& arguments)> call;

  // The entry of tools/list: name, description, inputSchema.
  [[nodiscard]] nlohmann::json listing() const;
};

// Every tool the server can offer, in the order tools/list gives them.
[[nodiscard]] const std::vector<McpTool>& offered_tools();

}  // namespace devservice
