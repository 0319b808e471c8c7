#pragma once
// One HTTP request and its answer over a libcurl handle that lives as long as
// its client and keeps the connections of earlier requests for later ones.
// Redirects are not followed here: the caller decides what the next request is.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace ombrix::worker {

struct CurlEasyDeleter {
  void operator()(void* handle) const;
};
// Owns a CURL easy handle (libcurl's CURL is void).
using HttpHandle = std::unique_ptr<void, CurlEasyDeleter>;

// A handle with the settings every request shares. `proxy` is used for every
// host; absent means direct connections whatever the environment says. Empty
// when libcurl cannot be loaded (curl_library.h) or cannot make a handle.
[[nodiscard]] HttpHandle open_http(const std::string& user_agent, const std::optional<std::string>& proxy,
                                   std::chrono::milliseconds connect_timeout);

// Makes `proxy` the proxy of the next requests; absent: direct. libcurl keeps
// a connection for the proxy it was made through and opens a new one when the
// proxy changes.
void use_proxy(const HttpHandle& http, const std::optional<std::string>& proxy);

// Whether the last request opened a connection of its own rather than reuse one.
[[nodiscard]] bool opened_connection(const HttpHandle& http);

struct HttpRequest {
  std::string url;
  std::string authorization;           // the header's value; empty: no such header
  const std::string* body = nullptr;   // a JSON text to POST; null: a GET
  // Asked about once a second while the exchange runs; true ends it at once
  // (null or empty: never).
  const std::function<bool()>* abandon = nullptr;
};

struct HttpLimits {
  std::chrono::milliseconds read;   // silence while the answer is awaited or read
  std::chrono::milliseconds write;  // silence while the request is being sent
  // The most answer bytes kept, counted after decoding: past it the transfer
  // stops at once, so neither a huge body nor a small compressed one that
  // inflates without end can take the program's memory.
  size_t max_body = 64u << 20;
  // A transfer slower than `slow_bytes_per_second` for all of `slow_for` is
  // given up: a trickle of bytes never trips the silence limits above, and
  // must not hold the caller for as long as the trickle lasts.
  long slow_bytes_per_second = 1024;
  std::chrono::seconds slow_for{60};
  // The longest the whole exchange may take, connection included; zero: no
  // limit beyond the ones above.
  std::chrono::milliseconds total{0};
};

struct Exchange {
  std::optional<std::string> error;     // set when no whole answer was received
  bool abandoned = false;               // ended by the request's `abandon`
  long status = 0;
  std::optional<std::string> location;  // the Location header, as sent
  std::string body;                     // decoded; only read for statuses below 400
};

[[nodiscard]] Exchange exchange_once(const HttpHandle& http, const HttpRequest& request, const HttpLimits& limits);

}  // namespace ombrix::worker
