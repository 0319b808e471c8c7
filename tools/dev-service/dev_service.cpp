#include "dev_service.h"

#include <httplib.h>

#include <algorithm>
#include <cctype>

#include "app_area.h"
#include "demo_area.h"
#include "desktop_area.h"
#include "mcp_area.h"
#include "transfer_page.h"
#include "window_pages.h"
#include "work_area.h"

namespace devservice {

namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

}  // namespace

std::string RecordedRequest::header(std::string_view name) const {
  auto it = headers.find(lower(name));
  return it == headers.end() ? std::string() : it->second;
}

DevService::DevService()
    : server_(std::make_unique<httplib::Server>()),
      app_(std::make_unique<AppArea>()),
      work_(std::make_unique<WorkArea>()),
      mcp_(std::make_unique<McpArea>()),
      desktop_(std::make_unique<DesktopArea>()),
      demo_(std::make_unique<DemoArea>(*work_, *mcp_)) {
  app_->add_routes(*server_);
  work_->add_routes(*server_);
  mcp_->add_routes(*server_);
  desktop_->add_routes(*server_);
  demo_->add_routes(*server_);
  add_window_pages(*server_);
  // A small answer on a kept-alive connection must not wait for the ACK of
  // the last one (Nagle's algorithm meets the client's delayed ACK: 40 ms).
  server_->set_tcp_nodelay(true);
  add_transfer_page(*server_);
  server_->set_logger([this](const httplib::Request& req, const httplib::Response& res) {
    RecordedRequest r;
    r.method = req.method;
    r.path = req.path;
    r.target = req.target;
    for (const auto& [name, value] : req.headers) r.headers[lower(name)] = value;
    r.body = req.body;
    r.status = res.status;
    r.remote_address = req.remote_addr + ":" + std::to_string(req.remote_port);
    Observer observer;
    {
      std::lock_guard lock(mu_);
      observer = observer_;
    }
    if (observer) observer(r, res.body);
    record(std::move(r));
  });
}

DevService::~DevService() { stop(); }

bool DevService::start(const std::string& host, int port) {
  host_ = host;
  if (port == 0) {
    port_ = server_->bind_to_any_port(host);
    if (port_ < 0) return false;
  } else {
    if (!server_->bind_to_port(host, port)) return false;
    port_ = port;
  }
  // The socket already listens after binding, so connections made before the
  // thread reaches accept() wait in the backlog.
  listen_ended_ = false;
  thread_ = std::thread([this] {
    server_->listen_after_bind();
    listen_ended_ = true;
  });
  // The server only takes a stop() once its thread runs the accept loop; until
  // then a stop() is lost and the loop would go on for ever. So start() returns
  // once the loop runs, or has ended (it fails at once or runs; it cannot
  // do neither for long).
  while (!server_->is_running() && !listen_ended_) {
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  if (server_->is_running()) return true;
  thread_.join();
  return false;
}

void DevService::stop() {
  // Areas release their held requests (long polls) first, so that the server's
  // worker threads can finish and stop() does not wait for a poll to run out.
  work_->shutdown();
  app_->shutdown();
  mcp_->shutdown();
  desktop_->shutdown();
  demo_->shutdown();
  if (thread_.joinable()) {
    server_->stop();
    thread_.join();
  }
}

void DevService::set_tcp_nodelay(bool on) { server_->set_tcp_nodelay(on); }

void DevService::set_observer(Observer observer) {
  std::lock_guard lock(mu_);
  observer_ = std::move(observer);
}

std::string DevService::origin() const {
  const bool ipv6 = host_.find(':') != std::string::npos;
  return "http://" + (ipv6 ? "[" + host_ + "]" : host_) + ":" + std::to_string(port_);
}

void DevService::record(RecordedRequest request) {
  {
    std::lock_guard lock(mu_);
    requests_.push_back(std::move(request));
  }
  recorded_.notify_all();
}

std::vector<RecordedRequest> DevService::requests() const {
  std::lock_guard lock(mu_);
  return requests_;
}

std::vector<RecordedRequest> DevService::requests_to(std::string_view path) const {
  std::lock_guard lock(mu_);
  std::vector<RecordedRequest> out;
  for (const auto& r : requests_) {
    if (r.path == path) out.push_back(r);
  }
  return out;
}

void DevService::clear_requests() {
  std::lock_guard lock(mu_);
  requests_.clear();
}

bool DevService::wait_for_requests(std::string_view path, size_t count,
                                   std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mu_);
  return recorded_.wait_for(lock, timeout, [&] {
    return static_cast<size_t>(std::count_if(requests_.begin(), requests_.end(),
                                             [&](const RecordedRequest& r) { return r.path == path; })) >= count;
  });
}

}  // namespace devservice
