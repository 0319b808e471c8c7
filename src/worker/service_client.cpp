#include "worker/service_client.h"

#include <curl/curl.h>

#include <cstdlib>
#include <mutex>
#include <optional>

#include "product/identity.h"
#include "product/service_api.h"
#include "worker/http_exchange.h"
#include "worker/proxy_choice.h"

namespace ombrix::worker {

namespace {

using nlohmann::json;

constexpr int kMaxRedirects = 5;
// Copying, comparing or printing a JSON value recurses once per level of
// nesting, so a deeper answer is refused here rather than left to overflow the
// stack of whoever handles it. The service's answers are a few levels deep.
constexpr int kMaxAnswerDepth = 64;

void init_curl_once() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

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

// The reader's own description of why `text` is not one JSON value.
std::string json_error(std::string_view text) {
  struct ErrorOnly {
    std::string message;
    bool null() { return true; }
    bool boolean(bool) { return true; }
    bool number_integer(json::number_integer_t) { return true; }
    bool number_unsigned(json::number_unsigned_t) { return true; }
    bool number_float(json::number_float_t, const json::string_t&) { return true; }
    bool string(json::string_t&) { return true; }
    bool binary(json::binary_t&) { return true; }
    bool start_object(std::size_t) { return true; }
    bool key(json::string_t&) { return true; }
    bool end_object() { return true; }
    bool start_array(std::size_t) { return true; }
    bool end_array() { return true; }
    bool parse_error(std::size_t, const std::string&, const json::exception& error) {
      message = error.what();
      return false;
    }
  } sax;
  json::sax_parse(text, &sax);
  // Drop the reader's "[json.exception.parse_error.101] " tag.
  if (auto tag_end = sax.message.find("] "); sax.message.starts_with("[") && tag_end != std::string::npos) {
    sax.message.erase(0, tag_end + 2);
  }
  // The description quotes what was read; those bytes came from the network
  // and end up on a terminal, so only printable ASCII is kept.
  for (char& c : sax.message) {
    auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte > 0x7e) c = '?';
  }
  return sax.message.empty() ? "the answer is not JSON" : sax.message;
}

ServiceResult final_result(const Exchange& exchange) {
  if (exchange.status == 401) return Unauthorized{};
  if (exchange.status >= 400) return Failure{"ombrix answered " + std::to_string(exchange.status)};
  bool too_deep = false;
  auto depth_check = [&too_deep](int depth, json::parse_event_t, json&) {
    if (depth > kMaxAnswerDepth) too_deep = true;
    return !too_deep;
  };
  json answer = json::parse(exchange.body, depth_check, false);
  if (answer.is_discarded()) return Failure{json_error(exchange.body)};
  if (too_deep) return Failure{"the answer is nested more than " + std::to_string(kMaxAnswerDepth) + " levels deep"};
  return answer;
}

}  // namespace

struct ServiceClient::State {
  State(url::Url origin, ClientTimeouts timeouts) : origin(std::move(origin)), timeouts(timeouts) {}

  const url::Url origin;
  const ClientTimeouts timeouts;
  // One handle for every call, so that its connection cache keeps idle
  // connections (and their TLS sessions) for the next call.
  HttpHandle http;
};

ServiceClient::ServiceClient(std::unique_ptr<State> state) : state_(std::move(state)) {}
ServiceClient::ServiceClient(ServiceClient&&) noexcept = default;
ServiceClient& ServiceClient::operator=(ServiceClient&&) noexcept = default;
ServiceClient::~ServiceClient() = default;

ServiceClient build_client(std::string_view version, url::Url origin, const ClientTimeouts& timeouts) {
  init_curl_once();
  auto state = std::make_unique<ServiceClient::State>(std::move(origin), timeouts);
  std::string user_agent = std::string(product::kPackageName) + "/" + std::string(version);
  state->http = open_http(user_agent, choose_proxy(from_environment), timeouts.connect);
  return ServiceClient(std::move(state));
}

ServiceResult call(ServiceClient& client, product::WorkEndpoint endpoint, std::string_view token, const json& body) {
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
                        .body = &payload};
    const HttpLimits limits{.read = state.timeouts.read, .write = state.timeouts.write};
    for (int redirects = 0;; ++redirects) {
      Exchange exchange = exchange_once(state.http, request, limits);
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
      request.url = std::get<url::Url>(next).href();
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
