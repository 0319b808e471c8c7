#pragma once
// The development service: plays the ombrix service on a loopback port for tests
// and the demo. Each area of the service (web app, work endpoints, tool server,
// desktop browser pages) lives in its own file and keeps its own state; this
// class owns the HTTP server, the areas and the record of every request.
// Thread contract: all methods are safe to call from any thread.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace httplib {
class Server;
}

namespace devservice {

class AppArea;
class WorkArea;
class McpArea;
class DesktopArea;
class DemoArea;

// One request as the service received it. Header names are lower-cased.
struct RecordedRequest {
  std::string method;
  std::string path;    // without the query
  std::string target;  // path and query as sent
  std::map<std::string, std::string> headers;
  std::string body;
  int status = 0;              // the status that was answered
  std::string remote_address;  // "127.0.0.1:54321": one per TCP connection

  [[nodiscard]] std::string header(std::string_view name) const;
};

class DevService {
 public:
  DevService();
  ~DevService();
  DevService(const DevService&) = delete;
  DevService& operator=(const DevService&) = delete;

  // Binds `host` on `port` (0: a port the kernel chooses) and serves on a
  // thread of its own. Returns false when the port cannot be bound.
  [[nodiscard]] bool start(const std::string& host = "127.0.0.1", int port = 0);
  // Whether answers leave at once (TCP_NODELAY, the default) or wait for
  // Nagle's algorithm, as they did before; set before start(). Off, a
  // kept-alive connection meets the client's delayed ACK and each answer is
  // about 40 ms late: only the benchmark that shows it turns it off.
  void set_tcp_nodelay(bool on);
  void stop();

  [[nodiscard]] int port() const { return port_; }
  // "http://127.0.0.1:PORT", "http://[::1]:PORT"
  [[nodiscard]] std::string origin() const;

  // Every request answered so far, oldest first.
  [[nodiscard]] std::vector<RecordedRequest> requests() const;
  [[nodiscard]] std::vector<RecordedRequest> requests_to(std::string_view path) const;
  void clear_requests();
  // Waits until `count` requests to `path` have been answered; false on time-out.
  bool wait_for_requests(std::string_view path, size_t count, std::chrono::milliseconds timeout) const;

  AppArea& app() { return *app_; }
  WorkArea& work() { return *work_; }
  McpArea& mcp() { return *mcp_; }
  DesktopArea& desktop() { return *desktop_; }
  DemoArea& demo() { return *demo_; }

  // Called with every request once it has been answered, and the body of the
  // answer, on the server's thread (the demo prints its steps from here).
  using Observer = std::function<void(const RecordedRequest&, const std::string& response_body)>;
  void set_observer(Observer observer);

 private:
  void record(RecordedRequest request);

  std::unique_ptr<httplib::Server> server_;
  std::unique_ptr<AppArea> app_;
  std::unique_ptr<WorkArea> work_;
  std::unique_ptr<McpArea> mcp_;
  std::unique_ptr<DesktopArea> desktop_;
  std::unique_ptr<DemoArea> demo_;
  std::thread thread_;
  std::atomic<bool> listen_ended_{false};
  int port_ = 0;
  std::string host_;

  mutable std::mutex mu_;  // guards requests_ and observer_
  mutable std::condition_variable recorded_;
  std::vector<RecordedRequest> requests_;
  Observer observer_;
};

}  // namespace devservice
