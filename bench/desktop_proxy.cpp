// What following the desktop's proxy costs the worker: GLib's resolver asked
// for the service's URL (GNOME's settings in GSettings' key file, manual and
// PAC), the chooser that each of the worker's connections asks (which keeps
// an answer until the settings change), and whole report calls to a loopback
// service back to back, the worker's fastest rate, with and without the
// desktop. Each mode runs in a fresh process, as the settings are read once.
// PAC files are evaluated by glib-pacrunner on a private session bus that
// this program starts.
//
//   build/bench/bench_desktop_proxy [calls per figure, default 2000]

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "dev_service.h"
#include "support/parsed_url.h"
#include "work_area.h"
#include "worker/desktop_proxy_gio.h"
#include "worker/messages.h"
#include "worker/proxy_chooser.h"
#include "worker/service_client.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace ombrix;

const std::string kToken = "omdev_0123456789abcdefghijklmnop";

// Mean microseconds per run of `step`, after one run that warms it up.
double mean_us(int runs, const std::function<void()>& step) {
  step();
  const Clock::time_point start = Clock::now();
  for (int i = 0; i < runs; ++i) step();
  return std::chrono::duration<double, std::micro>(Clock::now() - start).count() / runs;
}

struct Mode {
  const char* name;
  std::string keyfile;  // GNOME's proxy settings
  bool service_reachable;  // the service's URL goes direct, so calls can be timed
};

void run_mode(const Mode& mode, const fs::path& home, int runs) {
  fs::create_directories(home / "glib-2.0/settings");
  std::ofstream(home / "glib-2.0/settings/keyfile") << mode.keyfile;
  setenv("XDG_CONFIG_HOME", home.c_str(), 1);
  setenv("GSETTINGS_BACKEND", "keyfile", 1);
  setenv("XDG_CURRENT_DESKTOP", "GNOME", 1);
  for (const char* name : {"ALL_PROXY", "all_proxy", "HTTPS_PROXY", "https_proxy", "HTTP_PROXY", "http_proxy"}) {
    unsetenv(name);
  }

  devservice::DevService service;
  if (!service.start()) {
    std::fprintf(stderr, "bench_desktop_proxy: the service did not start\n");
    std::exit(1);
  }
  service.work().set_claim_hold_limit(std::chrono::milliseconds(0));
  const url::Url origin = testing::parsed_url(service.origin() + "/");
  const std::string url = service.origin() + "/api/assist/agent-report";

  std::shared_ptr<worker::DesktopProxy> desktop = worker::open_desktop_proxy();
  if (!desktop) {
    std::fprintf(stderr, "bench_desktop_proxy: no desktop proxy settings (gsettings-desktop-schemas)\n");
    std::exit(1);
  }
  const double lookup = mean_us(runs, [&] { (void)desktop->lookup(url); });
  worker::ProxyChooser chooser([](std::string_view) { return std::nullopt; }, desktop);
  const double chosen = mean_us(runs * 100, [&] { (void)chooser.for_url(url); });
  // The worker's long poll: a claim every 20 s at most, while an answer is
  // asked again once a minute (kDesktopAnswerLife) unless a change ends it.
  const double polls_per_answer = std::chrono::duration<double>(worker::kDesktopAnswerLife).count() / 20.0;
  std::printf("%-7s resolver lookup %9.1f us   chooser per connection %7.3f us   ratio %.0f:1   "
              "per claim at the long-poll rate %.3f ms\n",
              mode.name, lookup, chosen, lookup / chosen, (lookup / polls_per_answer + chosen) / 1000);

  if (!mode.service_reachable) return;
  const nlohmann::json body = worker::report_body("0.2.0", {});
  worker::ServiceClient plain = worker::build_client("0.2.0", origin);
  worker::ServiceClient followed = worker::build_client("0.2.0", origin, {}, desktop);
  // A call is a round trip through the service's handler: fewer of them.
  const int calls = std::max(runs / 10, 10);
  const double without = mean_us(calls, [&] { (void)call(plain, product::WorkEndpoint::report, kToken, body); });
  const double with = mean_us(calls, [&] { (void)call(followed, product::WorkEndpoint::report, kToken, body); });
  std::printf("%-7s report call without the desktop %7.1f us   with it %7.1f us   ratio %.3f\n", mode.name, without,
              with, with / without);
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::atoi(argv[1]) : 2000;
  const fs::path work = fs::temp_directory_path() / ("bench-desktop-proxy-" + std::to_string(getpid()));
  fs::create_directories(work);
  const fs::path pac = work / "proxy.pac";
  // DIRECT for the service, so that its calls can be timed; a proxy for the rest.
  std::ofstream(pac) << "function FindProxyForURL(url, host) {\n"
                        "  if (isInNet(host, \"127.0.0.0\", \"255.0.0.0\")) return \"DIRECT\";\n"
                        "  return \"PROXY 127.0.0.1:3128\";\n}\n";
  const Mode modes[] = {
      {"manual",
       "[system/proxy]\nmode='manual'\nignore-hosts=@as []\n\n[system/proxy/http]\nhost='127.0.0.1'\nport=3128\n",
       false},
      {"none", "[system/proxy]\nmode='none'\n", true},
      // No exceptions: GNOME's default ones would send the loopback direct
      // before the PAC file is asked.
      {"pac", "[system/proxy]\nmode='auto'\nignore-hosts=@as []\nautoconfig-url='file://" + pac.string() + "'\n",
       true},
  };

  // A private session bus for glib-pacrunner, ended with this program.
  // Two lines, in either order: the daemon's pid and its address.
  FILE* bus = popen("dbus-daemon --session --nofork --print-address=1 & echo $!", "r");
  std::string lines[2];
  for (std::string& line : lines) {
    char text[512] = {};
    if (bus == nullptr || std::fgets(text, sizeof text, bus) == nullptr) {
      std::fprintf(stderr, "bench_desktop_proxy: no session bus (dbus-daemon)\n");
      return 1;
    }
    line = text;
    if (!line.empty() && line.back() == '\n') line.pop_back();
  }
  const bool address_first = lines[0].find(':') != std::string::npos;
  const std::string bus_address = lines[address_first ? 0 : 1];
  const std::string pid_text = lines[address_first ? 1 : 0];
  setenv("DBUS_SESSION_BUS_ADDRESS", bus_address.c_str(), 1);

  int status = 0;
  for (const Mode& mode : modes) {
    const pid_t child = fork();
    if (child == 0) {
      run_mode(mode, work / mode.name, runs);
      std::fflush(stdout);
      _exit(0);
    }
    int child_status = 0;
    waitpid(child, &child_status, 0);
    if (!WIFEXITED(child_status) || WEXITSTATUS(child_status) != 0) status = 1;
  }
  kill(std::atoi(pid_text.c_str()), SIGTERM);
  pclose(bus);
  fs::remove_all(work);
  return status;
}
