#pragma once
// The development service's web app (/app, /account), its health check
// (/api/health) and a few scenario pages for tests under /test/.
//
// Every page of the web app reports what it sees — its location, its history
// length and the desktop object the window injected — with a POST of JSON to
// /test/report, so that tests read the page through the service's request
// record instead of reaching into the program.
// Thread contract: all methods are safe to call from any thread.

#include <condition_variable>
#include <mutex>
#include <string>

namespace httplib {
class Server;
}

namespace devservice {

class AppArea {
 public:
  void add_routes(httplib::Server& server);
  // Releases every request the area holds open; called before the server stops.
  void shutdown();

  // The status that /api/health answers with (200 at first).
  void set_health_status(int status);
  // While held, /api/health requests wait without answering until released
  // (or the service stops), as a service that accepts but never answers.
  void hold_health(bool hold);
  // Health requests received so far, counted on arrival (the request record
  // only has them once answered, which a held request is not).
  [[nodiscard]] int health_requests_received();
  // Sends /app elsewhere with a 302 (empty: serve the page again), so that the
  // splash hands the window straight to a scenario page.
  void redirect_app(std::string path);

  // A web-app page for other areas: `body`, the injected desktop object, and
  // the report script, which reports "load" and defines report(kind, extra)
  // for scripts of `body` that run once the page has loaded.
  [[nodiscard]] static std::string page(const std::string& title, const std::string& body);

 private:
  std::mutex mu_;
  std::condition_variable released_;
  // guarded by mu_:
  int health_status_ = 200;
  bool hold_health_ = false;
  bool shut_down_ = false;
  int health_received_ = 0;
  std::string app_redirect_;
};

}  // namespace devservice
