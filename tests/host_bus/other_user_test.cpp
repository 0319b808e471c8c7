// A session bus that admits other users: another user's agent host owns the
// application's name there. Neither the command line nor a window reaches it;
// the window runs its own instead.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "host/agent_host.h"
#include "host/attached_host.h"
#include "host/host_bus_gio.h"
#include "host/remote_host.h"
#include "private_bus.h"
#include "support/scratch_dir.h"
#include "support/unprivileged_user.h"

namespace ombrix::host {
namespace {

namespace fs = std::filesystem;

// Set only in the forked child below, so an ordinary run of the test program never plays the host.
constexpr const char* kPlayVariable = "OMBRIX_TEST_PLAY_OTHER_USERS_HOST";

url::Url service() { return std::get<url::Url>(url::Url::parse("http://127.0.0.1:9/")); }

// The test program itself, started again as the other user, plays that
// user's agent host until it is killed.
const bool kPlaying = [] {
  // This runs while the program's globals are initialised, before main, so the child never gets as
  // far as running tests. In an ordinary run it returns false and nothing else happens.
  if (std::getenv(kPlayVariable) == nullptr) return false;
  auto started = AgentHost::start(HostPlace{service(), std::nullopt, std::nullopt, "/nowhere", std::nullopt, false},
                                  HostDoors{[] {}, [] {}});
  // The test does not read this exit status: a host that fails to start shows there as a name
  // nobody takes.
  if (!std::holds_alternative<std::unique_ptr<AgentHost>>(started)) std::_Exit(3);
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  g_main_loop_run(loop);
  std::_Exit(0);
}();

// Asks the bus itself, not the name's owner. An error or no reply within 5 seconds counts as not
// owned, so a caller that polls simply asks again.
bool owned(GDBusConnection* connection) {
  GVariant* reply = g_dbus_connection_call_sync(connection, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                "org.freedesktop.DBus", "NameHasOwner",
                                                g_variant_new("(s)", "app.ombrix.desktop"), G_VARIANT_TYPE("(b)"),
                                                G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
  // GVariant writes a "b" as a gboolean, which is an int and wider than bool.
  gboolean has = FALSE;
  if (reply != nullptr) {
    g_variant_get(reply, "(b)", &has);
    g_variant_unref(reply);
  }
  return has;
}

TEST(OtherUsersHost, NeitherTheCommandLineNorAWindowReachesIt) {
  const std::optional<testing::UserIds> user = testing::unprivileged_user();
  if (!user || user->uid == ::geteuid()) GTEST_SKIP() << "needs root to play a second user";
  testing::ScratchDir dir;
  // The bus socket lies in this folder, and the other user needs search permission on it to
  // connect.
  ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
  const fs::path config = dir.write("bus.conf",
                                    "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
                                    "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                                    "<busconfig><type>session</type><listen>unix:path=" +
                                        (dir.path() / "bus").string() +
                                        "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
                                        "<allow user=\"*\"/><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                                        "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n");
  // Must come before the fork: the constructor sets DBUS_SESSION_BUS_ADDRESS, which the child
  // inherits and keeps across execv, so both users meet on this bus.
  testing::PrivateBus bus(config.string());

  const pid_t other = ::fork();
  ASSERT_GE(other, 0);
  if (other == 0) {
    ::setenv(kPlayVariable, "1", 1);
    ::setenv("HOME", "/nonexistent", 1);
    // Changes user in the child only; the test itself keeps its own user, which is what makes the
    // two hosts' users differ.
    if (!testing::become(*user)) std::_Exit(2);
    char* argv[] = {const_cast<char*>("/proc/self/exe"), nullptr};
    ::execv("/proc/self/exe", argv);
    // Reached only when execv fails. _Exit keeps the child from running on into the test and its
    // destructors, where PrivateBus would kill the daemon the parent uses.
    std::_Exit(2);
  }
  GDBusConnection* watcher = bus.connect();
  // Polls for up to 30 seconds, iterate_until's default, since the child must exec and start its
  // host first.
  const bool up = testing::iterate_until([&] { return owned(watcher); });
  // A failure here does not return, so the child is still killed and reaped below.
  EXPECT_TRUE(up) << "the other user's host takes the name";

  if (up) {
    EXPECT_EQ(command_running_host(HostCommand::pause),
              "could not reach ombrix: the agent host on this session bus is another user's");
    EXPECT_FALSE(ask_running_host().running);
    auto attached = AttachedHost::attach(service(), std::nullopt, [] {});
    // attach gives its refusal as a string in place of a host.
    ASSERT_TRUE(std::holds_alternative<std::string>(attached));
    EXPECT_EQ(std::get<std::string>(attached), "the agent host on this session bus is another user's");
    // The window's own host, then, unreachable from other processes. Its
    // worker stays unstarted: a detached thread still setting up TLS when the
    // test program exits would race its exit handlers.
    auto own = AgentHost::start(HostPlace{service(), std::nullopt, std::nullopt, "/nowhere", std::nullopt, false},
                                HostDoors{[] {}, [] {}}, AgentHost::Reach::this_process,
                                AgentHost::Worker::waits);
    ASSERT_TRUE(std::holds_alternative<std::unique_ptr<AgentHost>>(own));
    EXPECT_FALSE(std::get<std::unique_ptr<AgentHost>>(own)->on_bus());
    std::get<std::unique_ptr<AgentHost>>(own)->stop();
  }
  // The child's main loop never quits by itself, so it has to be killed before the wait, which
  // would otherwise not return.
  g_object_unref(watcher);
  ::kill(other, SIGKILL);
  ::waitpid(other, nullptr, 0);
}

}  // namespace
}  // namespace ombrix::host
