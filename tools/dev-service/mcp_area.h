#pragma once
// The development service's the tool server at /api/assist/mcp.

namespace httplib {
class Server;
}

namespace devservice {

class McpArea {
 public:
  void add_routes(httplib::Server& server);
  // Releases every request the area holds open; called before the server stops.
  void shutdown();
};

}  // namespace devservice
