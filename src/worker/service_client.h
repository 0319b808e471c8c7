#pragma once
// The worker's HTTP client for the service's work endpoints: JSON POSTs with
// the device token as bearer token, answered with a JSON value, "unauthorized"
// or a failure text. Thread contract: one client per thread; it keeps its
// connections open between calls and is not shared. Building clients on
// several threads at once is safe.

#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

#include <nlohmann/json.hpp>

#include "platform/url.h"
#include "product/service_api.h"

namespace ombrix::worker {

struct ClientTimeouts {
  // To establish a connection, including any proxy hand-shake and TLS.
  std::chrono::milliseconds connect{10'000};
  // Longest silence while waiting for or reading the answer; longer than the
  // service's long-poll wait, so a quiet claim never trips it.
  std::chrono::milliseconds read{45'000};
  // Longest time in which no byte of the request could be sent.
  std::chrono::milliseconds write{30'000};
};

struct Unauthorized {};
struct Failure {
  std::string text;
};
// The answer's JSON value; 401; or anything else with a description.
using ServiceResult = std::variant<nlohmann::json, Unauthorized, Failure>;

class ServiceClient;

// A client for the service at `origin`, sending "ombrix-desktop/<version>" as
// User-Agent. The proxy is chosen from the environment now, once.
[[nodiscard]] ServiceClient build_client(std::string_view version, url::Url origin,
                                         const ClientTimeouts& timeouts = {});

// POSTs `body` to /api/assist/<endpoint> at the root of the origin. Follows at
// most five redirects, sending the token only to the first URL. Blocks until
// there is a result; never throws and never retries.
[[nodiscard]] ServiceResult call(ServiceClient& client, product::WorkEndpoint endpoint, std::string_view token,
                                 const nlohmann::json& body);

class ServiceClient {
 public:
  ServiceClient(ServiceClient&&) noexcept;
  ServiceClient& operator=(ServiceClient&&) noexcept;
  ~ServiceClient();

 private:
  struct State;
  explicit ServiceClient(std::unique_ptr<State> state);
  friend ServiceClient build_client(std::string_view version, url::Url origin, const ClientTimeouts& timeouts);
  friend ServiceResult call(ServiceClient& client, product::WorkEndpoint endpoint, std::string_view token,
                            const nlohmann::json& body);

  std::unique_ptr<State> state_;
};

}  // namespace ombrix::worker
