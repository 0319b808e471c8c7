#include "worker/status_report.h"

#include <cstdlib>

#include "engines/scan.h"
#include "product/identity.h"
#include "product/service_api.h"
#include "worker/http_exchange.h"
#include "worker/pairing_store.h"
#include "worker/proxy_choice.h"
#include "worker/search_path.h"
#include "worker/worker_trace.h"

namespace ombrix::worker {

namespace {

using Clock = std::chrono::steady_clock;
using nlohmann::json;

constexpr size_t kNameWidth = 14;
// Only the health answer's status is used; its body is a few bytes, and this
// much is kept at most.
constexpr size_t kHealthBodyLimit = 64 * 1024;

std::optional<std::string> from_environment(std::string_view name) {
  const char* value = std::getenv(std::string(name).c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

HealthCheck check_health(std::string_view version, const url::Url& origin, const std::optional<std::string>& proxy) {
  HealthCheck check;
  url::ParseResult target = url::Url::parse(product::kHealthPath, &origin);
  const url::Url* health_url = url::as_url(target);
  if (health_url == nullptr) {
    check.error = "the health path does not resolve";
    return check;
  }
  const std::string user_agent = std::string(product::kPackageName) + "/" + std::string(version);
  const auto limit = std::chrono::duration_cast<std::chrono::milliseconds>(kHealthCheckLimit);
  const Clock::time_point started = Clock::now();
  HttpHandle http = open_http(user_agent, proxy, limit);
  if (!http) {
    check.error = "the HTTP client could not be set up";
    return check;
  }
  // The limit holds for the whole check: a health path that sends a trickle
  // fast enough for the slow-transfer rule must not keep a person waiting.
  const HttpLimits limits{.read = limit, .write = limit, .max_body = kHealthBodyLimit, .total = limit};
  Exchange exchange =
      exchange_once(http, HttpRequest{.url = health_url->href(), .authorization = {}, .body = nullptr}, limits);
  check.took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started);
  if (exchange.error) {
    check.error = *exchange.error;
  } else {
    check.status = exchange.status;
  }
  return check;
}

// What reached us from files, the environment and tools goes to a terminal:
// control characters are shown as '?'.
std::string printable(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7f) c = '?';
  }
  return out;
}

void line(std::string& out, std::string_view indent, std::string_view name, std::string_view value) {
  std::string key = std::string(indent) + std::string(name);
  if (key.size() < kNameWidth) key.resize(kNameWidth, ' ');
  out += key + "  " + printable(value) + "\n";
}

std::string health_text(const HealthCheck& health) {
  const std::string took = std::to_string(health.took.count()) + " ms";
  if (health.answers()) return "answers (" + std::to_string(*health.status) + " in " + took + ")";
  if (health.status) return "does not answer (status " + std::to_string(*health.status) + " in " + took + ")";
  return "does not answer (" + health.error.value_or("no answer") + ", after " + took + ")";
}

std::string reason_text(const engines::EngineStatus& status) {
  return std::string(engines::to_wire(status.reason.value_or(engines::EngineReason::broken)));
}

json optional_text(const std::optional<std::string>& text) { return text ? json(*text) : json(nullptr); }

std::string host_text(const HostStatus& host) {
  if (!host.running) return "not running";
  std::string text = host.window ? "running, window open, " : "running in the background, ";
  text += host.paused ? "paused" : "taking jobs";
  if (host.job_engine) {
    text += ", running a job for " + *host.job_engine + " (" + std::to_string(host.job_seconds.count()) + " s)";
  }
  return text;
}

json host_json(const HostStatus& host) {
  json job = nullptr;
  if (host.job_engine) job = {{"engine", *host.job_engine}, {"seconds", host.job_seconds.count()}};
  return {{"running", host.running}, {"window", host.window}, {"paused", host.paused}, {"job", std::move(job)}};
}

}  // namespace

bool StatusReport::usable() const {
  if (!device) return false;
  for (const auto& status : engines) {
    if (status.ready()) return true;
  }
  return false;
}

std::string shown_proxy(const std::string& proxy) {
  // "scheme://user:password@host:port": the user info ends at the authority's
  // last '@'. A user name alone may be the secret (a token as the proxy's
  // login), so all of it goes.
  const size_t authority = proxy.find("://");
  if (authority == std::string::npos) return proxy;
  const size_t authority_end = proxy.find_first_of("/?#", authority + 3);
  const size_t at = proxy.rfind('@', authority_end == std::string::npos ? std::string::npos : authority_end);
  if (at == std::string::npos || at < authority + 3) return proxy;
  return proxy.substr(0, authority + 3) + "***" + proxy.substr(at);
}

StatusReport gather_status(std::string version, const url::Url& origin,
                           const std::optional<std::filesystem::path>& pairing_file) {
  StatusReport report;
  report.version = std::move(version);
  report.origin = origin.href();
  const std::optional<std::string> proxy = choose_proxy(from_environment);
  if (proxy) report.proxy = shown_proxy(*proxy);
  report.health = check_health(report.version, origin, proxy);
  // Read only: opening the store neither writes the file nor wakes a worker.
  report.device = open_pairing_store(origin, pairing_file)->paired_device();
  report.login_shell = from_environment("SHELL").value_or("/bin/sh");
  report.login_shell_path = login_shell_path();
  report.search_path =
      assemble_search_path({report.login_shell_path, from_environment("PATH"), from_environment("HOME")});
  report.engines = engines::scan_engines(report.search_path);
  return report;
}

std::string status_text(const StatusReport& report) {
  std::string out;
  line(out, "", "version", report.version);
  line(out, "", "service", report.origin);
  line(out, "", "health", health_text(report.health));
  line(out, "", "pairing", report.device ? "device " + *report.device : "not paired");
  line(out, "", "login shell", report.login_shell);
  line(out, "", "shell PATH", report.login_shell_path.value_or("none (the login shell gave no PATH)"));
  line(out, "", "search path", report.search_path);
  line(out, "", "proxy", report.proxy.value_or("none (direct)"));
  line(out, "", "host", host_text(report.host));
  for (const auto& status : report.engines) {
    out += "\n";
    line(out, "", "engine", status.engine ? status.engine->id : "?");
    line(out, "  ", "state", status.ready() ? "ready" : "not ready (" + reason_text(status) + ")");
    line(out, "  ", "version", status.version ? describe_version(*status.version) : "unknown");
    line(out, "  ", "sign-in", describe_sign_in(status.auth));
    line(out, "  ", "path", status.path.value_or("not found"));
  }
  return out;
}

json status_json(const StatusReport& report) {
  json engines_json = json::array();
  for (const auto& status : report.engines) {
    engines_json.push_back({
        {"id", status.engine ? status.engine->id : "?"},
        {"ready", status.ready()},
        {"reason", status.ready() ? json(nullptr) : json(reason_text(status))},
        {"version", status.version ? json(describe_version(*status.version)) : json(nullptr)},
        {"signIn", describe_sign_in(status.auth)},
        {"path", optional_text(status.path)},
    });
  }
  return {
      {"version", report.version},
      {"service",
       {{"origin", report.origin},
        {"answers", report.health.answers()},
        {"status", report.health.status ? json(*report.health.status) : json(nullptr)},
        {"error", optional_text(report.health.error)},
        {"milliseconds", report.health.took.count()}}},
      {"pairing", {{"paired", report.device.has_value()}, {"device", optional_text(report.device)}}},
      {"loginShell", {{"shell", report.login_shell}, {"path", optional_text(report.login_shell_path)}}},
      {"searchPath", report.search_path},
      {"engines", std::move(engines_json)},
      {"proxy", optional_text(report.proxy)},
      {"host", host_json(report.host)},
      {"usable", report.usable()},
  };
}

}  // namespace ombrix::worker
