#include "worker/http_exchange.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <cstring>

#include "worker/curl_library.h"

namespace ombrix::worker {

namespace {

using Clock = std::chrono::steady_clock;

// TCP keepalive on every connection to the service (or its proxy): a link
// that died silently (Wi-Fi gone, a NAT that forgot the connection) fails a
// held claim after 15 + 3 x 5 = 30 s without an answer from the other end,
// before the read limit would, while a long poll that sends nothing for its
// 20 s still costs only one probe and its answer.
constexpr int kKeepaliveIdleSeconds = 15;
constexpr int kKeepaliveIntervalSeconds = 5;
constexpr int kKeepaliveProbes = 3;
// Keepalive only probes a connection with nothing unacknowledged; a request
// sent into a link that just died is retransmitted for many minutes instead.
// The same 30 s bound that time.
constexpr unsigned kUnacknowledgedMilliseconds =
    (kKeepaliveIdleSeconds + kKeepaliveIntervalSeconds * kKeepaliveProbes) * 1000;

// Only called once the library is loaded: every handle and list here came from it.
const CurlFunctions& loaded_curl() { return *curl_library(); }

struct SlistDeleter {
  void operator()(curl_slist* list) const { loaded_curl().slist_free_all(list); }
};
using HeaderList = std::unique_ptr<curl_slist, SlistDeleter>;

// What the callbacks of one transfer share with the code that started it.
struct Transfer {
  const CurlFunctions* curl;
  CURL* easy;
  HttpLimits limits;
  std::string body{};
  bool body_refused = false;  // the answer had an error status
  bool body_too_large = false;
  Clock::time_point last_moved = Clock::now();
  curl_off_t down = 0;
  curl_off_t up = 0;
  std::optional<std::string> stalled{};
  const std::function<bool()>* abandon = nullptr;
  bool abandoned = false;
};

// Set on each new socket. libcurl has options for the first two, but not for
// the count of probes or the user timeout in the versions Debian ships, so all
// are set here.
int on_socket(void*, curl_socket_t socket, curlsocktype purpose) {
  if (purpose != CURLSOCKTYPE_IPCXN) return CURL_SOCKOPT_OK;
  const int on = 1;
  (void)setsockopt(socket, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
  (void)setsockopt(socket, IPPROTO_TCP, TCP_KEEPIDLE, &kKeepaliveIdleSeconds, sizeof kKeepaliveIdleSeconds);
  (void)setsockopt(socket, IPPROTO_TCP, TCP_KEEPINTVL, &kKeepaliveIntervalSeconds, sizeof kKeepaliveIntervalSeconds);
  (void)setsockopt(socket, IPPROTO_TCP, TCP_KEEPCNT, &kKeepaliveProbes, sizeof kKeepaliveProbes);
  (void)setsockopt(socket, IPPROTO_TCP, TCP_USER_TIMEOUT, &kUnacknowledgedMilliseconds,
                   sizeof kUnacknowledgedMilliseconds);
  return CURL_SOCKOPT_OK;
}

// The body of an error status is not wanted: stop the transfer instead of
// reading it (the connection is then closed rather than reused).
size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  long status = 0;
  transfer->curl->easy_getinfo(transfer->easy, CURLINFO_RESPONSE_CODE, &status);
  if (status >= 400) {
    transfer->body_refused = true;
    return 0;
  }
  if (size * count > transfer->limits.max_body - transfer->body.size()) {
    transfer->body_too_large = true;
    return 0;
  }
  // Room for the largest body up front: the pages cost nothing until written,
  // and the body is never copied while it grows, which would briefly hold it
  // twice.
  if (transfer->body.capacity() < transfer->limits.max_body) transfer->body.reserve(transfer->limits.max_body);
  transfer->body.append(data, size * count);
  return size * count;
}

// libcurl only limits whole transfers, so the per-read and per-write limits
// are kept here: a stretch without a byte moved in either direction may last
// `write` while the request is still being sent and `read` after that. libcurl
// calls this at least about once a second, even when nothing moves.
int on_progress(void* user, curl_off_t, curl_off_t down, curl_off_t up_total, curl_off_t up) {
  auto* transfer = static_cast<Transfer*>(user);
  if (transfer->abandon && *transfer->abandon && (*transfer->abandon)()) {
    transfer->abandoned = true;
    return 1;
  }
  Clock::time_point now = Clock::now();
  if (down != transfer->down || up != transfer->up) {
    transfer->down = down;
    transfer->up = up;
    transfer->last_moved = now;
    return 0;
  }
  bool sending = up < up_total;
  std::chrono::milliseconds limit = sending ? transfer->limits.write : transfer->limits.read;
  if (now - transfer->last_moved < limit) return 0;
  transfer->stalled = std::string(sending ? "timed out: could not send to the service"
                                          : "timed out: no data from the service") +
                      " for " + std::to_string(limit.count()) + " ms";
  return 1;
}

// "64 MiB", "16 KiB": a limit as a person reads it.
std::string size_text(size_t bytes) {
  if (bytes >= (1u << 20) && bytes % (1u << 20) == 0) return std::to_string(bytes >> 20) + " MiB";
  if (bytes >= 1024 && bytes % 1024 == 0) return std::to_string(bytes >> 10) + " KiB";
  return std::to_string(bytes) + " bytes";
}

HeaderList request_headers(const CurlFunctions& curl, const HttpRequest& request) {
  curl_slist* list = nullptr;
  auto add = [&curl, &list](const std::string& line) {
    if (curl_slist* grown = curl.slist_append(list, line.c_str())) list = grown;
  };
  if (!request.authorization.empty()) add("Authorization: " + request.authorization);
  if (request.body) add("Content-Type: application/json");
  // No "Expect: 100-continue" round trip before larger bodies.
  add("Expect:");
  return HeaderList(list);
}

}  // namespace

void CurlEasyDeleter::operator()(void* handle) const { loaded_curl().easy_cleanup(handle); }

HttpHandle open_http(const std::string& user_agent, const std::optional<std::string>& proxy,
                     std::chrono::milliseconds connect_timeout) {
  const CurlFunctions* curl = curl_library();
  if (!curl) return HttpHandle();
  HttpHandle http(curl->easy_init());
  CURL* easy = http.get();
  if (!easy) return http;
  // Signals are process-wide; this handle lives in a multi-threaded program.
  curl->easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl->easy_setopt(easy, CURLOPT_USERAGENT, user_agent.c_str());
  curl->easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "gzip");
  curl->easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(connect_timeout.count()));
  curl->easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  curl->easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
  curl->easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
  curl->easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
  use_proxy(http, proxy);
  curl->easy_setopt(easy, CURLOPT_WRITEFUNCTION, on_body);
  curl->easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, on_progress);
  curl->easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
  curl->easy_setopt(easy, CURLOPT_SOCKOPTFUNCTION, on_socket);
  return http;
}

void use_proxy(const HttpHandle& http, const std::optional<std::string>& proxy) {
  if (!http) return;
  const CurlFunctions& curl = loaded_curl();
  // An empty proxy switches off libcurl's own reading of the environment, and
  // an empty exclusion list keeps no_proxy from applying to the chosen proxy.
  curl.easy_setopt(http.get(), CURLOPT_PROXY, proxy ? proxy->c_str() : "");
  curl.easy_setopt(http.get(), CURLOPT_NOPROXY, "");
}

bool opened_connection(const HttpHandle& http) {
  if (!http) return false;
  long connects = 0;
  return loaded_curl().easy_getinfo(http.get(), CURLINFO_NUM_CONNECTS, &connects) == CURLE_OK && connects > 0;
}

Exchange exchange_once(const HttpHandle& http, const HttpRequest& request, const HttpLimits& limits) {
  if (!http) {
    Exchange none;
    none.error = "the HTTP client could not be set up";
    return none;
  }
  const CurlFunctions& curl = loaded_curl();
  CURL* easy = http.get();
  Transfer transfer{.curl = &curl, .easy = easy, .limits = limits, .abandon = request.abandon};
  HeaderList headers = request_headers(curl, request);
  char error_text[CURL_ERROR_SIZE] = {};

  curl.easy_setopt(easy, CURLOPT_URL, request.url.c_str());
  curl.easy_setopt(easy, CURLOPT_HTTPHEADER, headers.get());
  if (request.body) {
    curl.easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body->size()));
    curl.easy_setopt(easy, CURLOPT_POSTFIELDS, request.body->data());
  } else {
    curl.easy_setopt(easy, CURLOPT_HTTPGET, 1L);
  }
  curl.easy_setopt(easy, CURLOPT_WRITEDATA, &transfer);
  curl.easy_setopt(easy, CURLOPT_XFERINFODATA, &transfer);
  curl.easy_setopt(easy, CURLOPT_ERRORBUFFER, error_text);
  curl.easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, limits.slow_bytes_per_second);
  curl.easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, static_cast<long>(limits.slow_for.count()));
  curl.easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(limits.total.count()));

  CURLcode code = curl.easy_perform(easy);

  Exchange exchange;
  curl.easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &exchange.status);
  if (code != CURLE_OK && !(code == CURLE_WRITE_ERROR && transfer.body_refused)) {
    exchange.abandoned = transfer.abandoned;
    if (transfer.abandoned) {
      exchange.error = "abandoned";
    } else if (transfer.body_too_large) {
      exchange.error = "the answer from ombrix is larger than " + size_text(limits.max_body);
    } else if (transfer.stalled) {
      exchange.error = *transfer.stalled;
    } else {
      exchange.error = error_text[0] != '\0' ? error_text : curl.easy_strerror(code);
    }
  } else {
    curl_header* location = nullptr;
    if (curl.easy_header(easy, "Location", 0, CURLH_HEADER, -1, &location) == CURLHE_OK) {
      exchange.location = location->value;
    }
    exchange.body = std::move(transfer.body);
  }
  // Nothing may keep pointing at this call's buffers and lists.
  curl.easy_setopt(easy, CURLOPT_HTTPHEADER, nullptr);
  curl.easy_setopt(easy, CURLOPT_ERRORBUFFER, nullptr);
  curl.easy_setopt(easy, CURLOPT_WRITEDATA, nullptr);
  curl.easy_setopt(easy, CURLOPT_XFERINFODATA, nullptr);
  return exchange;
}

}  // namespace ombrix::worker
