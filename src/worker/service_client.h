#pragma once
// The worker's HTTP client for the service's work endpoints: JSON POSTs with
// the device token as bearer token, answered with a JSON value, "unauthorized"
// or a failure text. Thread contract: one client per thread; it keeps its
// connections open between calls and is not shared. Building clients on
// several threads at once is safe.

#include <chrono>
#include <map>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

#include <nlohmann/json.hpp>

#include "platform/url.h"
#include "product/service_api.h"
#include "worker/desktop_proxy.h"

namespace ombrix::worker {

struct ClientTimeouts {
  // To establish a connection, including any proxy hand-shake and TLS.
  std::chrono::milliseconds connect{10'000};
  // Longest silence while waiting for or reading the answer; longer than the
  // service's long-poll wait, so a quiet claim never trips it.
  std::chrono::milliseconds read{45'000};
  // Longest time in which no byte of the request could be sent.
  std::chrono::milliseconds write{30'000};
  // How long a transfer may crawl along at under 1 KiB/s before it is given
  // up; a slow link that keeps moving still completes a large answer.
  std::chrono::seconds slow{60};
};

struct Unauthorized {};
struct Failure {
  std::string text;  // never quotes what the service sent
  long status = 0;   // the error status the service answered with; 0: no whole answer came
  bool abandoned = false;  // the caller's `abandon` asked for the call to be dropped
  // Whether the same call may succeed later: the service could not be reached,
  // timed the request out (408), failed (5xx) or asked to slow down (429).
  [[nodiscard]] bool transient() const { return status == 0 || status == 408 || status == 429 || status >= 500; }
};
// The answer's JSON value; 401; or anything else with a description.
using ServiceResult = std::variant<nlohmann::json, Unauthorized, Failure>;

class ServiceClient;

// A client for the service at `origin`, sending "ombrix-desktop/<version>" as
// User-Agent. The proxy variables of the environment are read now, once, and
// decide whenever one is set; otherwise each request goes the way `desktop`
// (may be null: direct) answers for its URL.
[[nodiscard]] ServiceClient build_client(std::string_view version, url::Url origin,
                                         const ClientTimeouts& timeouts = {},
                                         std::shared_ptr<DesktopProxy> desktop = nullptr);

// The proxy variables the agent tools get, from the client's own choice for
// the service (see ProxyChooser::tool_environment).
[[nodiscard]] std::map<std::string, std::string> tool_proxy_environment(ServiceClient& client);

// POSTs `body` to /api/assist/<endpoint> at the root of the origin. Follows at
// most five redirects within the origin, sending the token only to the first
// URL; a redirect to another origin fails the call, so neither the body nor a
// 401 from elsewhere is ever mistaken for the service's. Answers are capped at
// 64 MiB after decoding. Blocks until there is a result; never throws and
// never retries. `abandon` (may be empty) is asked about once a second while
// the call waits or moves; once it says true the call ends as an abandoned
// failure.
[[nodiscard]] ServiceResult call(ServiceClient& client, product::WorkEndpoint endpoint, std::string_view token,
                                 const nlohmann::json& body, const std::function<bool()>& abandon = {});

class ServiceClient {
 public:
  ServiceClient(ServiceClient&&) noexcept;
  ServiceClient& operator=(ServiceClient&&) noexcept;
  ~ServiceClient();

 private:
  struct State;
  explicit ServiceClient(std::unique_ptr<State> state);
  friend ServiceClient build_client(std::string_view version, url::Url origin, const ClientTimeouts& timeouts,
                                    std::shared_ptr<DesktopProxy> desktop);
  friend std::map<std::string, std::string> tool_proxy_environment(ServiceClient& client);
  friend ServiceResult call(ServiceClient& client, product::WorkEndpoint endpoint, std::string_view token,
                            const nlohmann::json& body, const std::function<bool()>& abandon);

  std::unique_ptr<State> state_;
};

}  // namespace ombrix::worker
