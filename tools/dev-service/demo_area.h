#pragma once
// The service side of the demo web app on /app: it hands the page a device
// token to pair the computer with, takes jobs from the page's form, and
// gathers what the page shows — the last engine report, the jobs with their
// tool calls, answers and failures — into one JSON document that the page polls.
//
//   POST /api/demo/pairing  → {"device","url"}: the pairing URL to navigate to
//   POST /api/demo/jobs     {"engine","prompt"} → {"turn"}
//   GET  /api/demo/state    → {"autopilot","pairing","report","jobs"}
//
// These endpoints drive the user's agent tools, so they answer only pages
// that the service itself served: the request must name a loopback host, and
// an Origin, when sent, must be that host's.
// Thread contract: all methods are safe to call from any thread.

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace devservice {

class McpArea;
class WorkArea;

class DemoArea {
 public:
  DemoArea(WorkArea& work, McpArea& mcp) : work_(work), mcp_(mcp) {}

  void add_routes(httplib::Server& server);
  // Releases every request the area holds open; called before the server stops.
  void shutdown();

  // While on, the page pairs the computer and submits one job by itself, so
  // the whole road can be shown without anyone at the keyboard.
  void set_autopilot(bool on);

  // Called with each step that the web app takes itself (handing out a
  // pairing, queueing a job), before the step can take effect.
  using Announcer = std::function<void(const std::string& step)>;
  void set_announcer(Announcer announcer);

  // Queues a job for `engine` with a fresh tool-server token; its turn.
  [[nodiscard]] std::string submit_job(const std::string& engine, const std::string& prompt);
  // What /api/demo/state answers.
  [[nodiscard]] nlohmann::json state() const;

 private:
  struct DemoJob {
    std::string turn;
    std::string engine;
    std::string prompt;
    std::string token;
  };
  struct Pairing {
    std::string token;
    std::string device;
  };

  void pair(httplib::Response& res);
  void take_job(const httplib::Request& req, httplib::Response& res);
  [[nodiscard]] nlohmann::json report_state(const std::optional<Pairing>& pairing) const;

  WorkArea& work_;
  McpArea& mcp_;

  // One submission at a time, held while it is announced and queued, so that
  // the queue keeps the turn order and the announcement comes first.
  std::mutex submitting_;
  mutable std::mutex mu_;  // taken after submitting_, never before
  // guarded by mu_:
  bool autopilot_ = false;
  Announcer announcer_;
  std::optional<Pairing> pairing_;  // the last one handed to a page
  std::vector<DemoJob> jobs_;       // in the order they were queued
};

}  // namespace devservice
