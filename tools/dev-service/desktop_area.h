#pragma once
// The development service's the desktop browser pages (/desktop/authorize, /desktop/signin, /signin).

namespace httplib {
class Server;
}

namespace devservice {

class DesktopArea {
 public:
  void add_routes(httplib::Server& server);
  // Releases every request the area holds open; called before the server stops.
  void shutdown();
};

}  // namespace devservice
