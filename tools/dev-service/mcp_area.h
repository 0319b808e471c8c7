#pragma once
// The development service's tool server at /api/assist/mcp: a Model Context
// Protocol server over streamable HTTP. Each POST carries one JSON-RPC 2.0
// message and gets a JSON answer (no event streams; GET and DELETE are 405).
// It serves initialize, ping, tools/list and tools/call, and answers
// notifications and client responses with 202.
//
// Every request must carry, as a bearer token, the tool-server token of a job
// that the service handed out (accept_token); anything else gets 401. A token
// sees only the offered tools (mcp_tools.h) that its job names.
// Thread contract: all methods are safe to call from any thread.

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace devservice {

// One tools/call, as the server carried it out.
struct McpToolCall {
  std::string token;
  std::string tool;
  nlohmann::json arguments;
  std::string text;  // what the call returned
  bool is_error = false;
};

class McpArea {
 public:
  void add_routes(httplib::Server& server);
  // Releases every request the area holds open; called before the server stops.
  void shutdown();

  // From now on `token` may use the tool server, limited to the offered tools
  // among `tools` (the job's tool names). Accepting a token again replaces
  // its list.
  void accept_token(std::string token, std::vector<std::string> tools);
  void withdraw_token(const std::string& token);

  // Every tools/call carried out so far, oldest first.
  [[nodiscard]] std::vector<McpToolCall> tool_calls() const;

 private:
  void handle_post(const httplib::Request& req, httplib::Response& res);
  // The answer to one request (a message with an id) from `token`.
  [[nodiscard]] nlohmann::json answer(const std::string& token, const nlohmann::json& request);
  [[nodiscard]] nlohmann::json call_tool(const nlohmann::json& id, const std::string& token,
                                         const nlohmann::json& params);
  // The tool names of the job that `token` belongs to; none once withdrawn.
  [[nodiscard]] std::vector<std::string> job_tools(const std::string& token) const;

  mutable std::mutex mu_;
  // guarded by mu_:
  std::map<std::string, std::vector<std::string>> tokens_;  // token → the job's tool names
  std::vector<McpToolCall> calls_;
};

}  // namespace devservice
