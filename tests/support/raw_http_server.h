#pragma once
// Test support: a loopback HTTP server that answers with whatever bytes a test
// writes, for answers no well-behaved server library would send: endless
// bodies, compressed floods, a byte a second. One connection at a time; each
// is closed after its handler returns.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace ombrix::testing {

struct RawRequest {
  std::string head;  // request line and headers, as received
  std::string body;
  [[nodiscard]] bool has_header_line(std::string_view line) const {
    return head.find("\r\n" + std::string(line) + "\r\n") != std::string::npos;
  }
};

class RawHttpServer {
 public:
  // Writes the answer to the connection `fd`; use send_all() so that a client
  // that hung up ends the handler instead of the test.
  using Handler = std::function<void(RawHttpServer& server, int fd, const RawRequest& request)>;

  explicit RawHttpServer(Handler handler) : handler_(std::move(handler)) {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        listen(listener_, 8) != 0 || getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      return;
    }
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  ~RawHttpServer() {
    stopping_ = true;
    if (listener_ >= 0) shutdown(listener_, SHUT_RDWR);
    if (thread_.joinable()) thread_.join();
    if (listener_ >= 0) close(listener_);
  }
  RawHttpServer(const RawHttpServer&) = delete;
  RawHttpServer& operator=(const RawHttpServer&) = delete;

  [[nodiscard]] int port() const { return port_; }
  [[nodiscard]] std::string origin() const { return "http://127.0.0.1:" + std::to_string(port_); }
  [[nodiscard]] bool stopping() const { return stopping_; }

  [[nodiscard]] std::vector<RawRequest> requests() const {
    std::lock_guard lock(mu_);
    return requests_;
  }

  // False once the client is gone or the server stops.
  bool send_all(int fd, std::string_view data) {
    while (!data.empty()) {
      if (stopping_) return false;
      const ssize_t n = send(fd, data.data(), data.size(), MSG_NOSIGNAL);
      if (n <= 0) return false;
      data.remove_prefix(static_cast<size_t>(n));
    }
    return true;
  }

 private:
  void serve() {
    for (;;) {
      const int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0 || stopping_) {
        if (fd >= 0) close(fd);
        return;
      }
      RawRequest request;
      if (read_request(fd, request)) {
        {
          std::lock_guard lock(mu_);
          requests_.push_back(request);
        }
        handler_(*this, fd, request);
      }
      close(fd);
    }
  }

  static bool read_request(int fd, RawRequest& request) {
    std::string data;
    char buffer[65536];
    size_t head_end = std::string::npos;
    size_t length = 0;
    for (;;) {
      if (head_end == std::string::npos && (head_end = data.find("\r\n\r\n")) != std::string::npos) {
        request.head = data.substr(0, head_end + 2);
        std::string lower = request.head;
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (size_t at = lower.find("\r\ncontent-length:"); at != std::string::npos) {
          length = std::stoul(lower.substr(at + 17));
        }
      }
      if (head_end != std::string::npos && data.size() >= head_end + 4 + length) {
        request.body = data.substr(head_end + 4, length);
        return true;
      }
      const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
      if (n <= 0) return false;
      data.append(buffer, static_cast<size_t>(n));
    }
  }

  Handler handler_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  mutable std::mutex mu_;
  std::vector<RawRequest> requests_;
  std::thread thread_;
};

}  // namespace ombrix::testing
