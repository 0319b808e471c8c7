#include "worker/service_client.h"

#include <cstdlib>
#include <optional>

#include "product/identity.h"
#include "product/service_api.h"
#include "product/trace.h"
#include "worker/answer_body.h"
#include "worker/http_exchange.h"
#include "worker/proxy_chooser.h"

namespace ombrix::worker {

namespace {

using nlohmann::json;

constexpr int kMaxRedirects = 5;

std::optional<std::string> from_environment(std::string_view name) {
  const char* value = std::getenv(std::string(name).c_str());
  if (!value) return std::nullopt;
  return std::string(value);
}

// Only these statuses name another URL to repeat the request at.
bool is_redirect(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// A header value cannot carry a line break without changing the request.
bool fits_header(std::string_view value) {
  return value.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

ServiceResult final_result(const Exchange& exchange) {
  if (exchange.status == 401) return Unauthorized{};
  if (exchange.status >= 400) {
    return Failure{.text = "ombrix answered " + std::to_string(exchange.status), .status = exchange.status};
  }
  std::variant<json, Failure> answer = read_answer_body(exchange.body);
  if (auto* failure = std::get_if<Failure>(&answer)) return std::move(*failure);
  return std::get<json>(std::move(answer));
}

// Sets the proxy for a request to `url`, as the chooser decides it now.
ProxyInUse route(ProxyChooser& proxies, const HttpHandle& http, const std::string& url) {
  ProxyInUse in_use = proxies.for_url(url);
  use_proxy(http, in_use.proxy);
  return in_use;
}

// A new connection names its way in the trace, and so does one that failed;
// a reused one took the way its first request named.
void trace_connection(const HttpHandle& http, const std::string& url, const ProxyInUse& in_use, bool failed) {
  if (!product::trace_enabled() || !(failed || opened_connection(http))) return;
  url::ParseResult parsed = url::Url::parse(url);
  const std::string host = url::as_url(parsed) ? url::as_url(parsed)->host() : std::string("?");
  product::trace("connection: " + host + " " +
                 (in_use.proxy ? "through " + shown_proxy(*in_use.proxy) : std::string("direct")) + " (" +
                 std::string(to_wire(in_use.source)) + ")" + (failed ? " failed" : ""));
}

}  // namespace

struct ServiceClient::State {
  State(url::Url origin, ClientTimeouts timeouts, std::shared_ptr<DesktopProxy> desktop)
      : origin(std::move(origin)), timeouts(timeouts), proxies(from_environment, std::move(desktop)) {}

  const url::Url origin;
  const ClientTimeouts timeouts;
  ProxyChooser proxies;
  // One handle for every call, so that its connection cache keeps idle
  // connections (and their TLS sessions) for the next call.
  HttpHandle http;
};

ServiceClient::ServiceClient(std::unique_ptr<State> state) : state_(std::move(state)) {}
ServiceClient::ServiceClient(ServiceClient&&) noexcept = default;
ServiceClient& ServiceClient::operator=(ServiceClient&&) noexcept = default;
ServiceClient::~ServiceClient() = default;

ServiceClient build_client(std::string_view version, url::Url origin, const ClientTimeouts& timeouts,
                           std::shared_ptr<DesktopProxy> desktop) {
  auto state = std::make_unique<ServiceClient::State>(std::move(origin), timeouts, std::move(desktop));
  std::string user_agent = std::string(product::kPackageName) + "/" + std::string(version);
  // The proxy is set for each request (route()), once its URL is known.
  state->http = open_http(user_agent, std::nullopt, timeouts.connect);
  return ServiceClient(std::move(state));
}

std::map<std::string, std::string> tool_proxy_environment(ServiceClient& client) {
  if (!client.state_) return {};
  return client.state_->proxies.tool_environment(client.state_->origin);
}

ServiceResult call(ServiceClient& client, product::WorkEndpoint endpoint, std::string_view token, const json& body,
                   const std::function<bool()>& abandon) {
  try {
    if (!client.state_ || !client.state_->http) return Failure{"the HTTP client could not be set up"};
    ServiceClient::State& state = *client.state_;
    if (!fits_header(token)) return Failure{"the device token cannot be sent in a header"};

    // The path is absolute, so it replaces whatever path, query or fragment
    // the origin carries.
    const std::string path = product::work_endpoint_path(endpoint);
    url::ParseResult target = url::Url::parse(path, &state.origin);
    if (const auto* error = std::get_if<url::UrlError>(&target)) return Failure{std::string(url::to_text(*error))};

    // Invalid UTF-8 in a text the worker passes on becomes U+FFFD rather than
    // an exception.
    const std::string payload = body.dump(-1, ' ', false, json::error_handler_t::replace);

    HttpRequest request{.url = std::get<url::Url>(target).href(),
                        .authorization = "Bearer " + std::string(token),
                        .body = &payload,
                        .abandon = &abandon};
    const HttpLimits limits{.read = state.timeouts.read, .write = state.timeouts.write, .slow_for = state.timeouts.slow};
    for (int redirects = 0;; ++redirects) {
      const ProxyInUse in_use = route(state.proxies, state.http, request.url);
      Exchange exchange = exchange_once(state.http, request, limits);
      if (exchange.abandoned) return Failure{.text = "abandoned", .abandoned = true};
      trace_connection(state.http, request.url, in_use, exchange.error.has_value());
      if (exchange.error) return Failure{*exchange.error};
      if (!is_redirect(exchange.status) || !exchange.location) return final_result(exchange);
      if (redirects == kMaxRedirects) {
        return Failure{"Maximum (" + std::to_string(kMaxRedirects) + ") redirects followed"};
      }
      url::ParseResult current = url::Url::parse(request.url);
      url::ParseResult next = url::Url::parse(*exchange.location, url::as_url(current));
      if (const auto* error = std::get_if<url::UrlError>(&next)) {
        return Failure{"redirect to an invalid URL: " + std::string(url::to_text(*error))};
      }
      const url::Url& next_url = std::get<url::Url>(next);
      // Only the service can answer for the service: elsewhere the token is
      // not sent, so the call could not succeed, and the body is not theirs.
      if (!next_url.origin().same_origin(state.origin.origin())) {
        return Failure{"ombrix redirected the call to another site (" + next_url.origin().serialize() + ")"};
      }
      request.url = next_url.href();
      // The token is for the service's endpoint only, never for where it points.
      request.authorization.clear();
      // 307 and 308 repeat the request as it was; the others continue with a GET.
      if (exchange.status != 307 && exchange.status != 308) request.body = nullptr;
    }
  } catch (const std::exception& e) {
    return Failure{e.what()};
  }
}

}  // namespace ombrix::worker
