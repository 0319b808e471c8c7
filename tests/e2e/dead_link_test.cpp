// A link that dies without a word (Wi-Fi gone, a router that forgot the
// connection) fails a held claim by TCP keepalive, well before the read limit
// would. A proxy on the loopback that merely stops forwarding cannot show
// this: the kernel answers keepalive probes for a process that stopped
// reading. So the test runs in a network namespace of its own and takes its
// loopback link down under the held claim, after which no probe is answered.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include "agent_tools.h"
#include "dev_service.h"
#include "harness.h"
#include "support/private_network.h"
#include "work_area.h"

extern char** environ;

namespace e2e {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

void write_text(const fs::path& path, const std::string& text) { std::ofstream(path) << text; }

// The client ends of connections to `port` as /proc/net/tcp lists them
// (addresses as hex "ADDR:PORT", the queues as "tx:rx", the timer as
// "kind:when", kind 2 being keepalive): each one's local address, and whether
// it has nothing unsent or unacknowledged and its keepalive timer running.
struct ClientEnd {
  std::string local;
  bool keepalive_waits = false;
};
std::vector<ClientEnd> client_ends(int port) {
  std::ifstream table("/proc/net/tcp");
  std::string line;
  std::getline(table, line);  // the heading
  char remote_port[8];
  std::snprintf(remote_port, sizeof remote_port, ":%04X", port);
  std::vector<ClientEnd> ends;
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string slot, local, remote, state, queues, timer;
    fields >> slot >> local >> remote >> state >> queues >> timer;
    if (remote.ends_with(remote_port)) {
      ends.push_back({local, queues.starts_with("00000000:") && timer.starts_with("02:")});
    }
  }
  return ends;
}

bool still_connected(int port, const std::string& local) {
  for (const ClientEnd& end : client_ends(port)) {
    if (end.local == local) return true;
  }
  return false;
}

TEST(DeadLink, AHeldClaimOnALinkThatDiedIsEndedByKeepaliveWithin40Seconds) {
  if (const std::string why = ombrix::testing::enter_private_network(); !why.empty()) {
    GTEST_SKIP() << "this machine gives no network namespace of one's own (" << why << ")";
  }

  char pattern[] = "/tmp/ombrix-dead-link-XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  const fs::path root = pattern;
  // No job comes: the claim is held until the link dies.
  const std::string shell = *install_claude(root, "").at("SHELL");
  fs::create_directories(root / "data/app.ombrix.desktop");
  write_text(root / "data/app.ombrix.desktop/agents.json", R"({"device":"7","token":"omdev_)" + std::string(24, 'k') + "\"}");

  devservice::DevService service;
  ASSERT_TRUE(service.start());
  // The claim is held longer than the read limit: only keepalive ends it sooner.
  service.work().set_claim_hold_limit(std::chrono::minutes(2));

  const std::vector<std::string> env_text = {
      "HOME=" + root.string(), "PATH=/usr/bin:/bin", "SHELL=" + shell,
      "XDG_DATA_HOME=" + (root / "data").string(), "XDG_CONFIG_HOME=" + (root / "config").string(),
      "OMBRIX_URL=" + service.origin(), "LANG=C.UTF-8", "G_MESSAGES_DEBUG=ombrix",
      "DBUS_SYSTEM_BUS_ADDRESS=unix:path=" + (root / "no-system-bus").string(),
      "DBUS_SESSION_BUS_ADDRESS=unix:path=" + (root / "no-session-bus").string()};
  std::vector<char*> envp;
  for (const auto& e : env_text) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  const fs::path err = root / "stderr";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attributes, 0);
  char* argv[] = {const_cast<char*>(OMBRIX_PROGRAM), const_cast<char*>("--background"), nullptr};
  pid_t pid = -1;
  const int rc = ::posix_spawn(&pid, OMBRIX_PROGRAM, &actions, &attributes, argv, envp.data());
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  ASSERT_EQ(rc, 0);
  Child program(pid, err);

  ASSERT_TRUE(service.work().wait_for_call(devservice::WorkEndpoint::claim, 0, kPatience)) << program.stderr_text();
  // The claim is taken and acknowledged: the connection waits with keepalive.
  std::string held;
  ASSERT_TRUE(eventually([&] {
    const auto ends = client_ends(service.port());
    if (ends.size() == 1 && ends[0].keepalive_waits) held = ends[0].local;
    return !held.empty();
  })) << read_file("/proc/net/tcp");
  ASSERT_TRUE(ombrix::testing::set_loopback(false));
  const auto died = Clock::now();

  // Unanswered probes after 15, 20 and 25 s of silence end the connection.
  ASSERT_TRUE(eventually([&] { return !still_connected(service.port(), held); }, kPatience))
      << read_file("/proc/net/tcp");
  const auto ended = Clock::now() - died;
  EXPECT_LT(ended, std::chrono::seconds(40));
  EXPECT_GT(ended, std::chrono::seconds(15)) << "the link was quiet for the idle time before the first probe";

  // libcurl then tries the request once on a fresh connection (as for any
  // pooled connection that died unanswered), which the connect time-out ends;
  // the claim fails all the same before the read limit's 45 s of silence.
  const std::string failed = "ombrix: could not ask ombrix for work: ";
  ASSERT_TRUE(eventually([&] { return program.stderr_text().find(failed) != std::string::npos; }, kPatience))
      << program.stderr_text();
  EXPECT_LT(Clock::now() - died, std::chrono::seconds(45)) << program.stderr_text();
  EXPECT_EQ(program.stderr_text().find("no data from the service"), std::string::npos)
      << "keepalive, not the read limit: " << program.stderr_text();

  program.kill();
  ombrix::testing::set_loopback(true);
  service.stop();
  std::error_code ignored;
  fs::remove_all(root, ignored);
}

}  // namespace
}  // namespace e2e
