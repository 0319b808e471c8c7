// The agent host's doors on the session bus as a careless or hostile peer
// uses them: the status icon's menu asked for far more than it has, a flood
// of clicks, and the read-only states told to change.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <vector>

#include "e2e/bus_service.h"
#include "host/actions.h"
#include "host/agent_host.h"
#include "private_bus.h"
#include "support/scratch_dir.h"

namespace ombrix::host {
namespace {

namespace fs = std::filesystem;

// A tray's watcher that accepts every item.
struct Watcher {
  explicit Watcher(const testing::PrivateBus& bus)
      : service(bus.address(), "org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher",
                "<node><interface name='org.kde.StatusNotifierWatcher'>"
                "<method name='RegisterStatusNotifierItem'><arg type='s' direction='in'/></method>"
                "</interface></node>",
                [this](const std::string&, const std::string&, GVariant*, GDBusMethodInvocation* invocation) {
                  registered = true;
                  g_dbus_method_invocation_return_value(invocation, nullptr);
                }) {}
  std::atomic<bool> registered = false;  // set on the service's thread
  e2e::BusService service;
};

// A call from `peer`, answered on the test's main context; null on error.
GVariant* call(GDBusConnection* peer, const char* name, const char* path, const char* interface, const char* method,
               GVariant* parameters) {
  struct Answer {
    bool done = false;
    GVariant* reply = nullptr;
  } answer;
  g_dbus_connection_call(peer, name, path, interface, method, parameters, nullptr, G_DBUS_CALL_FLAGS_NONE, 60'000,
                         nullptr,
                         +[](GObject* source, GAsyncResult* result, gpointer data) {
                           auto* a = static_cast<Answer*>(data);
                           a->reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
                           a->done = true;
                         },
                         &answer);
  EXPECT_TRUE(testing::iterate_until([&] { return answer.done; }, std::chrono::seconds(60)));
  return answer.reply;
}

struct HostOnBus : ::testing::Test {
  void SetUp() override {
    HostPlace place{std::get<url::Url>(url::Url::parse("http://127.0.0.1:9/")), std::nullopt,
                    dir.path() / "config" / "settings.ini", "/nowhere/ombrix-desktop", std::nullopt, false};
    fs::create_directories(dir.path() / "config");
    // No worker: these tests need none, and a worker thread still setting up
    // TLS when the test program exits would race its exit handlers.
    auto started = AgentHost::start(place, HostDoors{[] {}, [] {}}, AgentHost::Reach::session_bus,
                                    AgentHost::Worker::waits);
    ASSERT_TRUE(std::holds_alternative<std::unique_ptr<AgentHost>>(started));
    host = std::move(std::get<std::unique_ptr<AgentHost>>(started));
    ASSERT_TRUE(testing::iterate_until([&] { return watcher.registered.load(); }));
    item = "org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-1";
  }
  void TearDown() override {
    if (host) host->stop();
    if (peer != nullptr) g_object_unref(peer);
  }

  testing::ScratchDir dir;
  testing::PrivateBus bus;
  Watcher watcher{bus};
  GDBusConnection* peer = bus.connect();
  std::unique_ptr<AgentHost> host;
  std::string item;
};

TEST_F(HostOnBus, TheMenuAnswersEachOfItsOwnEntriesOnceHoweverManyIdsAreAsked) {
  GVariantBuilder ids;
  g_variant_builder_init(&ids, G_VARIANT_TYPE("ai"));
  for (int i = 0; i < 300'000; ++i) g_variant_builder_add(&ids, "i", i % 3 == 0 ? 1 : (i % 3 == 1 ? 99 : 0));
  GVariantBuilder names;
  g_variant_builder_init(&names, G_VARIANT_TYPE("as"));
  GVariant* reply = call(peer, item.c_str(), "/MenuBar", "com.canonical.dbusmenu", "GetGroupProperties",
                         g_variant_new("(@ai@as)", g_variant_builder_end(&ids), g_variant_builder_end(&names)));
  ASSERT_NE(reply, nullptr);
  GVariant* entries = g_variant_get_child_value(reply, 0);
  std::vector<int> answered;
  for (gsize i = 0; i < g_variant_n_children(entries); ++i) {
    gint32 id = 0;
    g_variant_get_child(entries, i, "(i@a{sv})", &id, nullptr);
    answered.push_back(id);
  }
  g_variant_unref(entries);
  g_variant_unref(reply);
  EXPECT_EQ(answered, (std::vector<int>{1, 0})) << "unknown ids dropped, each entry once";
}

// Counts the times settings.ini is replaced, from now on.
class Replacements {
 public:
  explicit Replacements(const fs::path& folder) : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    // The temporary names moved away keep successive renames apart, which
    // inotify would otherwise merge into one event.
    inotify_add_watch(fd_, folder.c_str(), IN_MOVED_FROM | IN_MOVED_TO);
  }
  ~Replacements() { ::close(fd_); }
  int count() {
    alignas(inotify_event) char buffer[64 * 1024];
    ssize_t n = 0;
    while ((n = ::read(fd_, buffer, sizeof buffer)) > 0) {
      for (char* p = buffer; p < buffer + n;) {
        auto* event = reinterpret_cast<inotify_event*>(p);
        if ((event->mask & IN_MOVED_TO) != 0 && event->len > 0 && std::strcmp(event->name, "settings.ini") == 0) ++count_;
        p += sizeof(inotify_event) + event->len;
      }
    }
    return count_;
  }

 private:
  int fd_;
  int count_ = 0;
};

bool paused_in(const fs::path& file) {
  std::ifstream in(file);
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  return text.find("paused=true") != std::string::npos;  // else paused=false
}

TEST_F(HostOnBus, AFloodOfPauseClicksWritesTheSettingsAFewTimes) {
  Replacements replaced(dir.path() / "config");
  // One group of events as a tray sends it: 2000 clicks on Pause, so not
  // paused at the end (the first click's state is written at once).
  GVariantBuilder events;
  g_variant_builder_init(&events, G_VARIANT_TYPE("a(isvu)"));
  for (int i = 0; i < 2000; ++i) g_variant_builder_add(&events, "(isvu)", 3, "clicked", g_variant_new_int32(0), 0u);
  GVariant* reply = call(peer, item.c_str(), "/MenuBar", "com.canonical.dbusmenu", "EventGroup",
                         g_variant_new("(@a(isvu))", g_variant_builder_end(&events)));
  ASSERT_NE(reply, nullptr);
  g_variant_unref(reply);
  const fs::path settings = dir.path() / "config" / "settings.ini";
  ASSERT_TRUE(testing::iterate_until([&] { return fs::exists(settings) && !paused_in(settings); }))
      << "the last state is kept";
  EXPECT_LE(replaced.count(), 3) << "written together, not once per click";
}

TEST_F(HostOnBus, TheReadOnlyStatesRefuseToBeSetFromTheBus) {
  GVariantBuilder job;
  g_variant_builder_init(&job, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&job, "{sv}", "engine", g_variant_new_string("claude_code"));
  g_variant_builder_add(&job, "{sv}", "started", g_variant_new_int64(1));
  const struct {
    std::string_view action;
    GVariant* value;
  } cases[] = {{actions::kWindow, g_variant_new_boolean(TRUE)}, {actions::kJob, g_variant_builder_end(&job)}};
  GVariantBuilder none;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.action));
    g_variant_builder_init(&none, G_VARIANT_TYPE_VARDICT);
    GVariant* reply = call(peer, "app.ombrix.desktop", "/app/ombrix/desktop", "org.gtk.Actions", "SetState",
                           g_variant_new("(sv@a{sv})", std::string(c.action).c_str(), c.value,
                                         g_variant_builder_end(&none)));
    if (reply != nullptr) g_variant_unref(reply);
    GVariant* described = call(peer, "app.ombrix.desktop", "/app/ombrix/desktop", "org.gtk.Actions", "Describe",
                               g_variant_new("(s)", std::string(c.action).c_str()));
    ASSERT_NE(described, nullptr);
    GVariant* state = nullptr;
    GVariantIter* states = nullptr;
    g_variant_get(described, "((bgav))", nullptr, nullptr, &states);
    ASSERT_TRUE(g_variant_iter_next(states, "v", &state));
    if (c.action == actions::kWindow) {
      EXPECT_FALSE(g_variant_get_boolean(state));
    } else {
      EXPECT_EQ(g_variant_n_children(state), 0u) << "no job runs";
    }
    g_variant_unref(state);
    g_variant_iter_free(states);
    g_variant_unref(described);
  }
}

// Every line the program writes is its own: with no notification service on
// the bus, the notice that it goes on taking jobs is not GIO's warning.
TEST(HostNotices, WithoutANotificationServiceOneLineOfOursSaysSo) {
  testing::ScratchDir dir;
  testing::PrivateBus bus;
  const fs::path settings = dir.write("settings.ini", "[agent-host]\nkeep-taking-jobs=true\n");
  HostPlace place{std::get<url::Url>(url::Url::parse("http://127.0.0.1:9/")), std::nullopt, settings,
                  "/nowhere/ombrix-desktop", std::nullopt, false};
  auto started = AgentHost::start(place, HostDoors{[] {}, [] {}}, AgentHost::Reach::session_bus,
                                    AgentHost::Worker::waits);
  ASSERT_TRUE(std::holds_alternative<std::unique_ptr<AgentHost>>(started));
  auto& host = std::get<std::unique_ptr<AgentHost>>(started);
  // The bus answers in order: what the host asked it at its start is
  // answered before this.
  EXPECT_TRUE(testing::round_trip(g_application_get_dbus_connection(G_APPLICATION(host->actions()))));

  const fs::path err = dir.path() / "stderr";
  const int saved = ::dup(2);
  const int file = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  ::dup2(file, 2);
  host->set_window_open(true);
  host->set_window_open(false);
  const auto text = [&err] {
    std::ifstream in(err);
    return std::string{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  };
  // GIO's warning would come once the bus has refused the call.
  testing::iterate_until([&] { return text().find("\n") != std::string::npos; }, std::chrono::seconds(10));
  EXPECT_TRUE(testing::round_trip(g_application_get_dbus_connection(G_APPLICATION(host->actions()))));
  ::dup2(saved, 2);
  ::close(saved);
  ::close(file);
  EXPECT_EQ(text(), "ombrix: could not show a notification: no notification service on the session bus\n");
  host->stop();
}

}  // namespace
}  // namespace ombrix::host
