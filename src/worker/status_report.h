#pragma once
// What the agent host sees on this computer, for `--status`: the service and
// whether it answers, the pairing (the device, never its token), the login
// shell and the search path it gave, each engine as the worker's own scan finds
// it, and the proxy chosen for the service. Gathered on the calling thread with
// the worker's own code; nothing is sent but the health check.

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engines/engine.h"
#include "platform/url.h"
#include "worker/desktop_proxy.h"
#include "worker/proxy_chooser.h"
#include "worker/job_journal.h"

namespace ombrix::worker {

// How long `--status` waits for the service's health check, connection
// included: long enough for a slow proxy, short enough for a person waiting.
inline constexpr std::chrono::seconds kHealthCheckLimit{10};

struct HealthCheck {
  std::optional<long> status;        // the HTTP status, when one came back
  std::optional<std::string> error;  // why none came back
  std::chrono::milliseconds took{0};
  [[nodiscard]] bool answers() const { return status && *status >= 200 && *status < 300; }
};

// The agent host that runs now, in a window's process or in the background,
// as it answers on the session bus.
struct HostStatus {
  bool running = false;
  bool window = false;  // a window is open
  bool paused = false;
  std::optional<std::string> job_engine;  // the engine id of the job that runs
  std::chrono::seconds job_seconds{0};    // how long it has run
};

struct StatusReport {
  std::string version;
  std::string origin;
  HealthCheck health;
  std::optional<std::string> device;  // the paired device; nothing when not paired
  std::string login_shell;
  std::optional<std::string> login_shell_path;  // nothing: the shell gave none
  std::string search_path;
  std::vector<engines::EngineStatus> engines;
  std::optional<std::string> proxy;  // without its user and password; nothing: direct
  ProxySource proxy_source = ProxySource::none;
  HostStatus host;                    // filled in by the caller, who asks the bus
  JournalSummary journal;             // the answers that wait, and the last job
  WallClock::time_point gathered;     // when the report was made, for the ages it shows
  bool network = true;                // a network is available, as the system says; filled in by the caller

  // Paired, and at least one engine could run a job.
  [[nodiscard]] bool usable() const;
};

// Asks the service's health path (through the worker's proxy rules, with
// `desktop` as the desktop's proxy; may be null), reads the pairing file and
// the job journal, asks the login shell and scans the engines, whose probes get
// the proxy as a job's tool does. Blocks for the health check, the login shell
// and the probes, each bounded.
[[nodiscard]] StatusReport gather_status(std::string version, const url::Url& origin,
                                         const std::optional<std::filesystem::path>& pairing_file,
                                         const std::optional<std::filesystem::path>& journal_folder,
                                         std::shared_ptr<DesktopProxy> desktop = nullptr);

// Plain aligned text, one "name  value" line each, every engine in its own block.
[[nodiscard]] std::string status_text(const StatusReport& report);
// The same as one JSON object.
[[nodiscard]] nlohmann::json status_json(const StatusReport& report);

}  // namespace ombrix::worker
