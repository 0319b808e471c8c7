/*
 * Answers JSON-RPC messages posted to the tool-server path. handle_post checks the bearer token,
 * the protocol header, the JSON and the shape of the message, in that order, and passes only
 * well-formed requests to answer, which chooses by method; call_tool then runs a tool and logs the
 * call. The token decides what a caller sees, since its tool names are intersected with the
 * offered tools for each list or call. mu_ guards the token map and the call log and is held only
 * for short reads and writes, not while a tool runs.
 */
#include "mcp_area.h"

#include <httplib.h>

#include <algorithm>
#include <array>
#include <string_view>

#include "mcp_tools.h"
#include "product/identity.h"
#include "product/service_api.h"

namespace devservice {

namespace {

using nlohmann::json;

constexpr const char* kJsonType = "application/json";
const std::string kPath(ombrix::product::kToolServerPath);

// Protocol revisions whose tools part is what this server speaks; the first is
// offered to a client that asks for any other.
constexpr std::array<std::string_view, 3> kProtocolVersions = {"2025-06-18", "2025-03-26", "2024-11-05"};

// JSON-RPC 2.0 error codes.
constexpr int kParseError = -32700;
constexpr int kInvalidRequest = -32600;
constexpr int kMethodNotFound = -32601;
constexpr int kInvalidParams = -32602;

bool supported_version(std::string_view version) {
  return std::find(kProtocolVersions.begin(), kProtocolVersions.end(), version) != kProtocolVersions.end();
}

// The scheme must match exactly, case and single space included: "Bearer abc" gives "abc", "bearer
// abc" gives an empty string, as does a missing header.
std::string bearer_token(const httplib::Request& req) {
  std::string value = req.get_header_value("Authorization");
  constexpr std::string_view kScheme = "Bearer ";
  return value.starts_with(kScheme) ? value.substr(kScheme.size()) : std::string();
}

json error_message(const json& id, int code, std::string message) {
  return {{"jsonrpc", "2.0"}, {"id", id}, {"error", {{"code", code}, {"message", std::move(message)}}}};
}

json result_message(const json& id, json result) {
  return {{"jsonrpc", "2.0"}, {"id", id}, {"result", std::move(result)}};
}

void send(httplib::Response& res, int status, const json& body) {
  res.status = status;
  res.set_content(body.dump(), kJsonType);
}

// A supported revision is echoed, so "2024-11-05" comes back as is, while "2023-01-01" or no
// version at all gets "2025-06-18". The type checks must precede the reads, because
// get<std::string> throws on any other JSON type.
json initialize_result(const json& params) {
  std::string version(kProtocolVersions.front());
  if (params.is_object() && params.contains("protocolVersion") && params["protocolVersion"].is_string() &&
      supported_version(params["protocolVersion"].get<std::string>())) {
    version = params["protocolVersion"].get<std::string>();
  }
  return {{"protocolVersion", version},
          {"capabilities", {{"tools", {{"listChanged", false}}}}},
          {"serverInfo", {{"name", std::string(ombrix::product::kProductName) + "-dev-service"},
                          {"version", std::string(ombrix::product::kVersion)}}}};
}

// The offered tools that a job naming `names` may use, in the offered order.
std::vector<const McpTool*> usable_tools(const std::vector<std::string>& names) {
  std::vector<const McpTool*> out;
  // Looping over the offered tools, not the names, keeps their order and drops unknown or repeated
  // names. The pointers lead into the static vector behind offered_tools, so they outlive this
  // call.
  for (const McpTool& tool : offered_tools()) {
    if (std::find(names.begin(), names.end(), tool.name) != names.end()) out.push_back(&tool);
  }
  return out;
}

}  // namespace

void McpArea::add_routes(httplib::Server& server) {
  // The handler captures this, so the area must exist for as long as the server may call it.
  server.Post(kPath, [this](const httplib::Request& req, httplib::Response& res) { handle_post(req, res); });
  // No server-initiated stream and no sessions to end.
  auto not_allowed = [](const httplib::Request&, httplib::Response& res) {
    res.status = 405;
    res.set_header("Allow", "POST");
  };
  server.Get(kPath, not_allowed);
  server.Delete(kPath, not_allowed);
}

// Empty because no handler of this area waits for anything, so there is no open request to
// release.
void McpArea::shutdown() {}

void McpArea::accept_token(std::string token, std::vector<std::string> tools) {
  std::lock_guard lock(mu_);
  tokens_[std::move(token)] = std::move(tools);
}

// A request that has already passed the check in handle_post still gets an answer, but job_tools
// then finds no names: tools/list is empty and tools/call reports an unknown tool.
void McpArea::withdraw_token(const std::string& token) {
  std::lock_guard lock(mu_);
  tokens_.erase(token);
}

std::vector<McpToolCall> McpArea::tool_calls() const {
  std::lock_guard lock(mu_);
  return calls_;
}

void McpArea::handle_post(const httplib::Request& req, httplib::Response& res) {
  const std::string token = bearer_token(req);
  bool known = false;
  {
    // The lock must end with this block: job_tools and call_tool lock mu_ again further down, and
    // std::mutex is not recursive.
    std::lock_guard lock(mu_);
    known = tokens_.contains(token);
  }
  if (!known) {
    res.status = 401;
    res.set_header("WWW-Authenticate", "Bearer realm=\"ombrix\"");
    res.set_content(R"({"error":"unknown token"})", kJsonType);
    return;
  }
  // After initialize a client names the negotiated revision on every request.
  if (req.has_header("MCP-Protocol-Version") && !supported_version(req.get_header_value("MCP-Protocol-Version"))) {
    send(res, 400, error_message(nullptr, kInvalidRequest, "Unsupported protocol version"));
    return;
  }

  // With exceptions switched off, a malformed or empty body yields a discarded value, which the
  // next check turns into a parse error.
  const json message = json::parse(req.body, nullptr, false);
  if (message.is_discarded()) {
    send(res, 400, error_message(nullptr, kParseError, "Parse error"));
    return;
  }
  // Arrays (batches) are not part of the revisions served here.
  if (!message.is_object() || !message.contains("jsonrpc") || message["jsonrpc"] != "2.0") {
    send(res, 400, error_message(nullptr, kInvalidRequest, "Invalid Request"));
    return;
  }
  // A notification (no id) or the client's answer to a request of ours (no
  // method) needs no answer.
  if (!message.contains("method") || !message.contains("id")) {
    res.status = 202;
    return;
  }
  const json& id = message["id"];
  // An id of null counts as present, so it ends here with 400 and not as a notification with 202.
  // 1.5 is refused too, while 7 and "7" pass and are echoed unchanged.
  if (!id.is_string() && !id.is_number_integer()) {
    send(res, 400, error_message(nullptr, kInvalidRequest, "Invalid Request"));
    return;
  }
  if (!message["method"].is_string()) {
    send(res, 400, error_message(id, kInvalidRequest, "Invalid Request"));
    return;
  }
  // Errors found by answer, such as an unknown method, also travel with status 200; 400 is kept
  // for messages that are not valid requests.
  send(res, 200, answer(token, message));
}

// Relies on handle_post having checked that id is present and method is a string. params may still
// be of any JSON type, so the methods that read it check it themselves.
json McpArea::answer(const std::string& token, const json& request) {
  const json& id = request["id"];
  const std::string method = request["method"].get<std::string>();
  const json params = request.contains("params") ? request["params"] : json::object();

  if (method == "initialize") return result_message(id, initialize_result(params));
  if (method == "ping") return result_message(id, json::object());
  if (method == "tools/list") {
    json tools = json::array();
    for (const McpTool* tool : usable_tools(job_tools(token))) tools.push_back(tool->listing());
    return result_message(id, {{"tools", std::move(tools)}});
  }
  if (method == "tools/call") return call_tool(id, token, params);
  return error_message(id, kMethodNotFound, "Method not found: " + method);
}

// Failures take two forms. A missing or unusable name is a JSON-RPC error and is not logged; a
// tool that rejects its arguments has run, so it is logged and returned as a result with isError
// true, as when add gets only a.
json McpArea::call_tool(const json& id, const std::string& token, const json& params) {
  if (!params.is_object() || !params.contains("name") || !params["name"].is_string()) {
    return error_message(id, kInvalidParams, "tools/call needs the tool's name");
  }
  const std::string name = params["name"].get<std::string>();
  const std::vector<const McpTool*> usable = usable_tools(job_tools(token));
  auto tool = std::find_if(usable.begin(), usable.end(), [&](const McpTool* t) { return t->name == name; });
  if (tool == usable.end()) return error_message(id, kInvalidParams, "Unknown tool: " + name);

  const json arguments = params.contains("arguments") ? params["arguments"] : json::object();
  // Runs without mu_, so a slow tool holds up no other request. The log entry follows afterwards,
  // which puts calls_ in order of completion, not arrival.
  ToolResult result = (*tool)->call(arguments);
  {
    std::lock_guard lock(mu_);
    calls_.push_back({token, name, arguments, result.text, result.is_error});
  }
  return result_message(
      id, {{"content", json::array({{{"type", "text"}, {"text", result.text}}})}, {"isError", result.is_error}});
}

std::vector<std::string> McpArea::job_tools(const std::string& token) const {
  std::lock_guard lock(mu_);
  auto it = tokens_.find(token);
  return it == tokens_.end() ? std::vector<std::string>() : it->second;
}

}  // namespace devservice
