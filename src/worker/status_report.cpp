#include "worker/status_report.h"

#include <algorithm>
#include <cstdlib>
#include <ctime>

#include "engines/scan.h"
#include "platform/translation.h"
#include "platform/utf8.h"
#include "product/diagnostic.h"
#include "product/identity.h"
#include "product/service_api.h"
#include "worker/http_exchange.h"
#include "worker/pairing_store.h"
#include "worker/proxy_chooser.h"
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

HealthCheck check_health(std::string_view version, const url::Url* health_url, const std::optional<std::string>& proxy) {
  HealthCheck check;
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

// One line of the human report; a row without a name is an empty line.
struct Row {
  std::string name;  // with its indent
  std::string value;
};

// The rows with their values lined up after the longest name, which a
// translation may make longer than the English ones.
std::string lined_up(const std::vector<Row>& rows) {
  size_t width = kNameWidth;
  for (const Row& row : rows) width = std::max(width, platform::display_width(row.name));
  std::string out;
  for (const Row& row : rows) {
    if (row.name.empty()) {
      out += "\n";
      continue;
    }
    out += row.name + std::string(width - platform::display_width(row.name) + 2, ' ') + product::printable(row.value) + "\n";
  }
  return out;
}

std::string health_text(const HealthCheck& health) {
  const std::string ms = std::to_string(health.took.count());
  const std::string status = health.status ? std::to_string(*health.status) : "";
  const std::string error = health.error.value_or(_("no answer"));
  const auto say = [&](const char* pattern) {
    return platform::fill(pattern, {{"status", status}, {"ms", ms}, {"error", error}});
  };
  if (health.answers()) return say(_("answers ({status} in {ms} ms)"));
  if (health.status) return say(_("does not answer (status {status} in {ms} ms)"));
  return say(_("does not answer ({error}, after {ms} ms)"));
}

std::string reason_text(const engines::EngineStatus& status) {
  return std::string(engines::to_wire(status.reason.value_or(engines::EngineReason::broken)));
}

json optional_text(const std::optional<std::string>& text) { return text ? json(*text) : json(nullptr); }

std::string host_text(const HostStatus& host) {
  if (!host.running) return _("not running");
  std::string text = host.window ? _("running, window open") : _("running in the background");
  text += ", ";
  text += host.paused ? _("paused") : _("taking jobs");
  if (host.job_engine) {
    text += ", ";
    text += platform::fill(_("running a job for {engine} ({seconds} s)"),
                           {{"engine", *host.job_engine}, {"seconds", std::to_string(host.job_seconds.count())}});
  }
  return text;
}

// The proxy and where it came from, as the person set it up.
std::string proxy_text(const StatusReport& report) {
  if (!report.proxy) return _("none (direct)");
  const char* source = report.proxy_source == ProxySource::environment ? _("environment") : _("desktop settings");
  return platform::fill(_("{proxy} ({source})"), {{"proxy", *report.proxy}, {"source", source}});
}

// "42 s", "5 min", "3 h": how long ago, as a person reads it.
std::string age_text(std::chrono::seconds age) {
  const long long s = std::max<long long>(0, age.count());
  if (s < 120) return platform::fill(_("{n} s"), {{"n", std::to_string(s)}});
  if (s < 2 * 3600) return platform::fill(_("{n} min"), {{"n", std::to_string(s / 60)}});
  return platform::fill(_("{n} h"), {{"n", std::to_string(s / 3600)}});
}

std::string waiting_text(const StatusReport& report) {
  const JournalSummary& journal = report.journal;
  if (journal.answers_waiting == 0 || !journal.oldest_waiting) return _("none waiting");
  const auto age = std::chrono::duration_cast<std::chrono::seconds>(report.gathered - *journal.oldest_waiting);
  return platform::fill(_("{count} waiting, the oldest for {age}"),
                        {{"count", std::to_string(journal.answers_waiting)}, {"age", age_text(age)}});
}

std::string last_job_text(const StatusReport& report) {
  const std::optional<PastJob>& last = report.journal.last_job;
  if (!last) return _("none");
  const auto age = std::chrono::duration_cast<std::chrono::seconds>(report.gathered - last->ended);
  const std::string seconds = std::to_string(last->seconds.count());
  const std::string pattern = last->outcome == "answer" ? _("{engine}, answered after {seconds} s, {age} ago")
                                                        : _("{engine}, failed ({outcome}) after {seconds} s, {age} ago");
  return platform::fill(pattern,
                        {{"engine", last->engine}, {"outcome", last->outcome}, {"seconds", seconds}, {"age", age_text(age)}});
}

// "2027-01-04T13:48:20Z": a moment as scripts read it.
std::string utc_text(WallClock::time_point moment) {
  const std::time_t t = WallClock::to_time_t(moment);
  std::tm parts{};
  char text[32] = {};
  if (::gmtime_r(&t, &parts) == nullptr || std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts) == 0) {
    return "";
  }
  return text;
}

json last_job_json(const std::optional<PastJob>& last) {
  if (!last) return nullptr;
  return {{"engine", last->engine},
          {"ended", utc_text(last->ended)},
          {"seconds", last->seconds.count()},
          {"outcome", last->outcome}};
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

StatusReport gather_status(std::string version, const url::Url& origin,
                           const std::optional<std::filesystem::path>& pairing_file,
                           const std::optional<std::filesystem::path>& journal_folder,
                           std::shared_ptr<DesktopProxy> desktop) {
  StatusReport report;
  report.gathered = WallClock::now();
  if (journal_folder) report.journal = read_journal(*journal_folder);
  report.version = std::move(version);
  report.origin = origin.href();
  ProxyChooser proxies(from_environment, std::move(desktop));
  url::ParseResult health_target = url::Url::parse(product::kHealthPath, &origin);
  const url::Url* health_url = url::as_url(health_target);
  // The proxy shown is the one the worker's calls take, the one of the
  // service's work endpoints; the health check takes its own path's.
  url::ParseResult work_target = url::Url::parse(product::work_endpoint_path(product::WorkEndpoint::claim), &origin);
  const ProxyInUse shown = url::as_url(work_target) ? proxies.for_url(url::as_url(work_target)->href()) : ProxyInUse{};
  if (shown.proxy) report.proxy = shown_proxy(*shown.proxy);
  report.proxy_source = shown.source;
  report.health = check_health(report.version, health_url,
                               health_url ? proxies.for_url(health_url->href()).proxy : std::nullopt);
  // Read only: opening the store neither writes the file nor wakes a worker.
  report.device = open_pairing_store(origin, pairing_file)->paired_device();
  report.login_shell = from_environment("SHELL").value_or("/bin/sh");
  report.login_shell_path = login_shell_path();
  report.search_path =
      assemble_search_path({report.login_shell_path, from_environment("PATH"), from_environment("HOME")});
  report.engines = engines::scan_engines(report.search_path, engines::kEngineProbeLimit, proxies.tool_environment(origin));
  return report;
}

std::string status_text(const StatusReport& report) {
  std::vector<Row> rows = {
      {_("version"), report.version},
      {_("service"), report.origin},
      {_("health"), health_text(report.health)},
      {_("network"), report.network ? _("available") : _("none")},
      {_("pairing"), report.device ? platform::fill(_("device {id}"), {{"id", *report.device}}) : _("not paired")},
      {_("login shell"), report.login_shell},
      {_("shell PATH"), report.login_shell_path.value_or(_("none (the login shell gave no PATH)"))},
      {_("search path"), report.search_path},
      {_("proxy"), proxy_text(report)},
      {_("host"), host_text(report.host)},
      {_("answers"), waiting_text(report)},
      {_("last job"), last_job_text(report)},
  };
  const std::string nested = "  ";
  for (const auto& status : report.engines) {
    rows.push_back({});
    rows.push_back({_("engine"), std::string(status.engine ? status.engine->id : "?")});
    rows.push_back({nested + _("state"), status.ready() ? _("ready")
                                                         : platform::fill(_("not ready ({reason})"),
                                                                          {{"reason", reason_text(status)}})});
    rows.push_back({nested + _("version"), status.version ? describe_version(*status.version) : _("unknown")});
    rows.push_back({nested + _("sign-in"), _(std::string(describe_sign_in(status.auth)).c_str())});
    rows.push_back({nested + _("path"), status.path.value_or(_("not found"))});
  }
  return lined_up(rows);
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
      {"proxySource", to_wire(report.proxy_source)},
      {"network", report.network},
      {"host", host_json(report.host)},
      {"answers_waiting", report.journal.answers_waiting},
      {"last_job", last_job_json(report.journal.last_job)},
      {"usable", report.usable()},
  };
}

}  // namespace ombrix::worker
