#pragma once
// The development service's the web app (/app, /account) and /api/health.

namespace httplib {
class Server;
}

namespace devservice {

class AppArea {
 public:
  void add_routes(httplib::Server& server);
  // Releases every request the area holds open; called before the server stops.
  void shutdown();
};

}  // namespace devservice
