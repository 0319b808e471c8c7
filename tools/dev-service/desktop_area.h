#pragma once
// The development service's pages for the desktop hand-overs: the browser's
// sign-in page (/desktop/authorize), the window's sign-in landing page
// (/desktop/signin), the web app's sign-in page with its error state
// (/signin), and web-app scenario pages under /test/desktop/ that ask the
// window to act — navigate to a list of targets, open new windows, download.
// Scenario pages report what happened to /test/report like every web-app page.
// Thread contract: all methods are safe to call from any thread.

#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace httplib {
class Server;
}

namespace devservice {

class DesktopArea {
 public:
  void add_routes(httplib::Server& server);
  // Releases every request the area holds open; called before the server stops.
  void shutdown();

  // The one-time code that /desktop/authorize offered the browser for this
  // challenge, if it was asked for it.
  [[nodiscard]] std::optional<std::string> code_for(const std::string& challenge) const;

 private:
  mutable std::mutex mu_;
  std::condition_variable arrived_;
  // guarded by mu_:
  std::map<std::string, std::string> codes_;  // challenge -> code
  int together_waiting_ = 0;                  // held requests for /test/desktop/together/
  bool shut_down_ = false;
};

}  // namespace devservice
