#pragma once
// The development service's the work endpoints under /api/assist/ (report, claim, answer, unpair).

namespace httplib {
class Server;
}

namespace devservice {

class WorkArea {
 public:
  void add_routes(httplib::Server& server);
  // Releases every request the area holds open; called before the server stops.
  void shutdown();
};

}  // namespace devservice
