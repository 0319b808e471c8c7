// The desktop's proxy, set as GNOME keeps it (its settings in a key file):
// the worker's calls go where the desktop's resolver says, and a job's tool
// gets that proxy in its environment, unless the person's environment names
// a proxy of its own. The proxy is tinyproxy on the loopback, whose onward
// connections leave from 127.0.0.2, so the service's own record of each
// request tells a proxied call from a direct one.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "agent_tools.h"
#include "harness.h"
#include "work_area.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;
using devservice::WorkEndpoint;

int free_port() {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  int port = 0;
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), length) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
    port = ntohs(address.sin_port);
  }
  close(fd);
  return port;
}

bool accepts_connections(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return ok;
}

// GLib evaluates a PAC file in glib-networking's PAC runner with libproxy,
// which needs a JavaScript module of its own (scripts/setup installs it).
std::optional<std::string> why_pac_cannot_be_evaluated() {
  if (!fs::exists("/usr/libexec/glib-pacrunner")) return "glib-networking-services (glib-pacrunner) is not installed";
  for (const char* lib : {"/usr/lib/x86_64-linux-gnu/libproxy", "/usr/lib/aarch64-linux-gnu/libproxy",
                          "/usr/lib/libproxy"}) {
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(lib, error); !error && it != fs::recursive_directory_iterator();
         it.increment(error)) {
      if (it->path().filename().string().starts_with("pacrunner_")) return std::nullopt;
    }
  }
  return "libproxy has no PAC runner module (libproxy1-plugin-webkit)";
}

enum class Settings { manual, pac, none };

struct Case {
  const char* name;
  Settings settings;
  bool person_sets_https_proxy;
  bool through_proxy;  // whether the service sees the calls come through the proxy
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class DesktopProxyTest : public ::testing::TestWithParam<Case> {
 protected:
  // tinyproxy on a free loopback port, its connections onward from 127.0.0.2.
  void start_proxy() {
    port_ = free_port();
    const fs::path config = harness_.home() / "tinyproxy.conf";
    std::ofstream(config) << "Port " << port_
                          << "\nListen 127.0.0.1\nBind 127.0.0.2\nAllow 127.0.0.1\nTimeout 60\nMaxClients 64\n"
                             "LogLevel Error\nLogFile \"" << (harness_.home() / "tinyproxy.log").string()
                          << "\"\nPidFile \"" << (harness_.home() / "tinyproxy.pid").string() << "\"\n";
    proxy_ = harness_.start({"/usr/bin/tinyproxy", "-d", "-c", config.string()});
    ASSERT_TRUE(eventually([&] { return accepts_connections(port_); })) << "tinyproxy did not start";
  }

  // GNOME's proxy settings as the key-file back end of GSettings keeps them,
  // with no exceptions, so the service on the loopback is proxied too.
  void write_settings(Settings settings, int port) {
    const fs::path dir = harness_.home() / ".config/glib-2.0/settings";
    fs::create_directories(dir);
    std::ofstream file(dir / "keyfile");
    switch (settings) {
      case Settings::manual:
        file << "[system/proxy]\nmode='manual'\nignore-hosts=@as []\n\n"
             << "[system/proxy/http]\nhost='127.0.0.1'\nport=" << port << "\n\n"
             << "[system/proxy/https]\nhost='127.0.0.1'\nport=" << port << "\n";
        break;
      case Settings::pac: {
        const fs::path pac = harness_.home() / "proxy.pac";
        std::ofstream(pac) << "function FindProxyForURL(url, host) { return \"PROXY 127.0.0.1:" << port
                           << "\"; }\n";
        file << "[system/proxy]\nmode='auto'\nautoconfig-url='file://" << pac.string() << "'\nignore-hosts=@as []\n";
        break;
      }
      case Settings::none:
        // A proxy is named, but not in use.
        file << "[system/proxy]\nmode='none'\nignore-hosts=@as []\n\n"
             << "[system/proxy/http]\nhost='127.0.0.1'\nport=" << port << "\n";
        break;
    }
  }

  GuiHarness harness_;
  Child proxy_;
  int port_ = 0;
};

TEST_P(DesktopProxyTest, ReportClaimAndAnswerGoTheDesktopsWayAndTheToolGetsItsProxy) {
  const Case& c = GetParam();
  if (c.settings == Settings::pac) {
    if (auto reason = why_pac_cannot_be_evaluated()) GTEST_SKIP() << "this machine's GLib cannot evaluate PAC: " << *reason;
  }
  ASSERT_NO_FATAL_FAILURE(start_proxy());
  const std::string proxy_url = "http://127.0.0.1:" + std::to_string(port_);
  // With the person's own proxy, the desktop names one that is not there:
  // a call that went the desktop's way would fail.
  write_settings(c.settings, c.person_sets_https_proxy ? free_port() : port_);

  const fs::path tool_env = harness_.home() / "tool-env";
  auto env = install_claude(harness_, "env > '" + tool_env.string() + "'\n" + claude_answers("done"));
  env["GSETTINGS_BACKEND"] = "keyfile";
  env["XDG_CURRENT_DESKTOP"] = "GNOME";
  env["G_MESSAGES_DEBUG"] = "ombrix";
  if (c.person_sets_https_proxy) env["HTTPS_PROXY"] = proxy_url;
  pair_computer(harness_);
  harness_.service().work().push_job(claude_job("t-1"));

  Child program = harness_.launch({}, env);
  ASSERT_TRUE(harness_.service().work().wait_for_answer(kPatience)) << program.stderr_text();
  // The service records a request just after it has answered it.
  ASSERT_TRUE(eventually([&] {
    for (const devservice::RecordedRequest& request : harness_.service().requests()) {
      if (request.path == "/api/assist/agent-answer") return true;
    }
    return false;
  }));

  const std::string from = c.through_proxy ? "127.0.0.2:" : "127.0.0.1:";
  for (const char* path : {"/api/assist/agent-report", "/api/assist/agent-claim", "/api/assist/agent-answer"}) {
    SCOPED_TRACE(path);
    bool seen = false;
    for (const devservice::RecordedRequest& request : harness_.service().requests()) {
      if (request.path != path) continue;
      seen = true;
      EXPECT_TRUE(request.remote_address.starts_with(from)) << request.remote_address;
    }
    EXPECT_TRUE(seen) << path << " was never called";
  }

  // Every variable on a line of its own, the first one too.
  const std::string seen_env = "\n" + read_file(tool_env);
  ASSERT_GT(seen_env.size(), 1u) << "the job's tool did not run";
  if (c.through_proxy) {
    EXPECT_NE(seen_env.find("\nHTTPS_PROXY=" + proxy_url + "\n"), std::string::npos) << seen_env;
  } else {
    EXPECT_EQ(seen_env.find("HTTPS_PROXY="), std::string::npos) << seen_env;
  }
  if (c.person_sets_https_proxy || !c.through_proxy) {
    EXPECT_EQ(seen_env.find("HTTP_PROXY="), std::string::npos) << "nothing is added to the person's: " << seen_env;
    EXPECT_EQ(seen_env.find("NO_PROXY="), std::string::npos) << seen_env;
  } else {
    EXPECT_NE(seen_env.find("\nHTTP_PROXY=" + proxy_url + "\n"), std::string::npos) << seen_env;
    EXPECT_NE(seen_env.find("\nNO_PROXY=localhost,127.0.0.1,::1\n"), std::string::npos) << seen_env;
  }
  // `--status` names the proxy and where it came from.
  const fs::path status_out = harness_.home() / "status.out";
  Child status = harness_.start({OMBRIX_PROGRAM, "--status"}, env, status_out);
  ASSERT_TRUE(status.wait_exit(kPatience));
  const std::string shown = !c.through_proxy ? "none (direct)"
                            : c.person_sets_https_proxy ? proxy_url + " (environment)"
                                                        : proxy_url + " (desktop settings)";
  EXPECT_NE(read_file(status_out).find("proxy           " + shown + "\n"), std::string::npos) << read_file(status_out);

  // The trace names the way of each new connection.
  const std::string way = c.through_proxy ? "through " + proxy_url : std::string("direct");
  EXPECT_NE(program.stderr_text().find("connection: 127.0.0.1:" + std::to_string(harness_.service().port()) + " " + way),
            std::string::npos)
      << program.stderr_text();
}

// The desktop's settings change while the program runs: the next connection
// goes the new way, without a restart.
TEST_F(DesktopProxyTest, AChangeOfTheSettingsIsFollowedByTheNextConnection) {
  ASSERT_NO_FATAL_FAILURE(start_proxy());
  write_settings(Settings::none, port_);
  auto env = install_claude(harness_, claude_answers("done"));
  env["GSETTINGS_BACKEND"] = "keyfile";
  env["XDG_CURRENT_DESKTOP"] = "GNOME";
  pair_computer(harness_);
  // Short long polls, so that a new claim follows the change soon.
  harness_.service().work().set_claim_hold_limit(500ms);

  Child program = harness_.launch({}, env);
  auto claim_from = [&](const std::string& from) {
    for (const devservice::RecordedRequest& request : harness_.service().requests()) {
      if (request.path == "/api/assist/agent-claim" && request.remote_address.starts_with(from)) return true;
    }
    return false;
  };
  ASSERT_TRUE(eventually([&] { return claim_from("127.0.0.1:"); })) << program.stderr_text();
  ASSERT_FALSE(claim_from("127.0.0.2:"));

  write_settings(Settings::manual, port_);
  EXPECT_TRUE(eventually([&] { return claim_from("127.0.0.2:"); }))
      << "no claim came through the proxy after the change; stderr: " << program.stderr_text();
}

INSTANTIATE_TEST_SUITE_P(
    Settings, DesktopProxyTest,
    ::testing::Values(Case{"Manual", Settings::manual, false, true},
                      Case{"TheEnvironmentWins", Settings::manual, true, true},
                      Case{"PacFile", Settings::pac, false, true}, Case{"ModeNoneIsDirect", Settings::none, false, false}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace e2e
