// Start at login where the program runs sandboxed: the agent host asks the
// Background portal, played here on a private bus, instead of writing the
// autostart entry. The sandbox is the host's to be told (HostPlace).

#include <gtest/gtest.h>

#include <fstream>
#include <vector>

#include "host/actions.h"
#include "host/agent_host.h"
#include "private_bus.h"
#include "support/scratch_dir.h"

namespace ombrix::host {
namespace {

namespace fs = std::filesystem;

// org.freedesktop.portal.Desktop's Background interface: records each
// request's options and answers through the request's Response signal.
class RecordingPortal {
 public:
  // The object is registered before the name is taken, so whoever sees the name on the bus also
  // finds the interface behind it. The portal's own address goes along as the callback's data, so
  // it must stay where it was made while the connection can still deliver calls.
  explicit RecordingPortal(const testing::PrivateBus& bus) : connection_(bus.connect()) {
    static const char* kXml =
        "<node><interface name='org.freedesktop.portal.Background'>"
        "<method name='RequestBackground'><arg type='s' direction='in'/><arg type='a{sv}' direction='in'/>"
        "<arg type='o' direction='out'/></method></interface></node>";
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kXml, nullptr);
    static const GDBusInterfaceVTable vtable = {call, nullptr, nullptr, {}};
    g_dbus_connection_register_object(connection_, "/org/freedesktop/portal/desktop", node->interfaces[0], &vtable,
                                      this, nullptr, nullptr);
    // The registration holds its own reference to the interface description, so the parsed node
    // can be released here.
    g_dbus_node_info_unref(node);
    testing::PrivateBus::own(connection_, "org.freedesktop.portal.Desktop");
  }
  ~RecordingPortal() { g_object_unref(connection_); }

  std::vector<GVariant*> requests;  // each request's options, owned
  guint32 answer = 0;               // the Response code: 0 granted, 1 refused
  // How the call itself is answered: with the request's path before the
  // Response, or after it with an error or a reply of the wrong type.
  enum class Call { path_first, error_after_response, wrong_type_after_response };
  Call reply = Call::path_first;

 private:
  static void call(GDBusConnection* connection, const gchar* sender, const gchar*, const gchar*, const gchar*,
                   GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
    auto* self = static_cast<RecordingPortal*>(data);
    GVariant* options = g_variant_get_child_value(parameters, 1);
    self->requests.push_back(options);
    const gchar* token = "t";
    g_variant_lookup(options, "handle_token", "&s", &token);
    std::string name = sender + 1;  // without ':'
    for (char& c : name) c = c == '.' ? '_' : c;
    const std::string handle = "/org/freedesktop/portal/desktop/request/" + name + "/" + token;
    if (self->reply == Call::path_first) {
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(o)", handle.c_str()));
    }
    gboolean autostart = FALSE;
    g_variant_lookup(options, "autostart", "b", &autostart);
    GVariantBuilder results;
    g_variant_builder_init(&results, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&results, "{sv}", "background", g_variant_new_boolean(TRUE));
    g_variant_builder_add(&results, "{sv}", "autostart", g_variant_new_boolean(autostart));
    g_dbus_connection_emit_signal(connection, sender, handle.c_str(), "org.freedesktop.portal.Request", "Response",
                                  g_variant_new("(u@a{sv})", self->answer, g_variant_builder_end(&results)),
                                  nullptr);
    if (self->reply == Call::error_after_response) {
      g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.Failed", "no");
    } else if (self->reply == Call::wrong_type_after_response) {
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(s)", "not a path"));
    }
    g_dbus_connection_flush_sync(connection, nullptr, nullptr);  // out before the test's next call
  }

  GDBusConnection* connection_;
};

// An action that has no state counts as false here. The string_view is copied into a string
// because GLib needs a terminating null, and the state comes with a reference that has to be given
// back.
bool state_of(GActionGroup* group, std::string_view action) {
  GVariant* state = g_action_group_get_action_state(group, std::string(action).c_str());
  const bool value = state != nullptr && g_variant_get_boolean(state);
  if (state != nullptr) g_variant_unref(state);
  return value;
}

// A sandboxed agent host beside the portal, for the service at 127.0.0.1:9.
class StartAtLogin : public ::testing::Test {
 protected:
  void SetUp() override {
    HostPlace place{std::get<url::Url>(url::Url::parse("http://127.0.0.1:9/")), std::nullopt,
                    dir.path() / "settings.ini", "/app/bin/ombrix-desktop", dir.path() / "autostart.desktop", true};
    // No worker: these tests need none, and a worker thread still setting up
    // TLS when the test program exits would race its exit handlers.
    auto started = AgentHost::start(place, HostDoors{[] {}, [] {}}, AgentHost::Reach::session_bus,
                                    AgentHost::Worker::waits);
    ASSERT_TRUE(std::holds_alternative<std::unique_ptr<AgentHost>>(started));
    host = std::move(std::get<std::unique_ptr<AgentHost>>(started));
    actions = host->actions();
  }
  void TearDown() override {
    if (host) host->stop();
    for (GVariant* request : portal.requests) g_variant_unref(request);
  }

  testing::ScratchDir dir;
  testing::PrivateBus bus;
  RecordingPortal portal{bus};
  std::unique_ptr<AgentHost> host;
  GActionGroup* actions = nullptr;
};

TEST_F(StartAtLogin, SandboxedItAsksTheBackgroundPortalAndKeepsItsAnswer) {
  EXPECT_FALSE(state_of(actions, actions::kStartAtLogin));

  g_action_group_change_action_state(actions, std::string(actions::kStartAtLogin).c_str(),
                                     g_variant_new_boolean(TRUE));
  ASSERT_TRUE(testing::iterate_until([&] { return state_of(actions, actions::kStartAtLogin); }));
  ASSERT_EQ(portal.requests.size(), 1u);
  GVariant* options = portal.requests[0];
  gboolean autostart = FALSE, activatable = TRUE;
  EXPECT_TRUE(g_variant_lookup(options, "autostart", "b", &autostart) && autostart);
  EXPECT_TRUE(g_variant_lookup(options, "dbus-activatable", "b", &activatable) && !activatable);
  const gchar** commandline = nullptr;
  ASSERT_TRUE(g_variant_lookup(options, "commandline", "^a&s", &commandline));
  std::vector<std::string> command;
  for (const gchar** arg = commandline; *arg != nullptr; ++arg) command.emplace_back(*arg);
  g_free(commandline);
  EXPECT_EQ(command, (std::vector<std::string>{"/usr/bin/env", "OMBRIX_URL=http://127.0.0.1:9",
                                               "/app/bin/ombrix-desktop", "--background"}))
      << "the host started at login works for the service this one works for";
  EXPECT_FALSE(fs::exists(dir.path() / "autostart.desktop")) << "the sandbox writes no entry itself";
  std::ifstream in(dir.path() / "settings.ini");
  const std::string settings{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  EXPECT_NE(settings.find("portal-autostart=true"), std::string::npos) << settings;

  // The person says no: the state stays as the portal last granted it, and is
  // said again (twice) so that a check entry that toggled itself shows it.
  portal.answer = 1;
  int changes = 0;
  g_signal_connect(actions, "action-state-changed::start-at-login",
                   G_CALLBACK(+[](GActionGroup*, gchar*, GVariant*, gpointer data) { ++*static_cast<int*>(data); }),
                   &changes);
  ::testing::internal::CaptureStderr();
  g_action_group_change_action_state(actions, std::string(actions::kStartAtLogin).c_str(),
                                     g_variant_new_boolean(FALSE));
  ASSERT_TRUE(testing::iterate_until([&] { return changes == 2; }));
  EXPECT_EQ(portal.requests.size(), 2u);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "ombrix: the desktop did not let ombrix stop starting at login\n");
  EXPECT_TRUE(state_of(actions, actions::kStartAtLogin));
}

// A portal may send the request's Response before it answers the call; the
// answer that follows, an error or of the wrong type, must find the request
// ended, not end it again.
TEST_F(StartAtLogin, APortalThatAnswersTheCallAfterItsResponseIsHeardOnce) {
  GDBusConnection* connection = g_application_get_dbus_connection(G_APPLICATION(actions));
  bool on = false;
  for (const auto reply : {RecordingPortal::Call::error_after_response, RecordingPortal::Call::wrong_type_after_response}) {
    SCOPED_TRACE(static_cast<int>(reply));
    portal.reply = reply;
    on = !on;
    g_action_group_change_action_state(actions, std::string(actions::kStartAtLogin).c_str(),
                                       g_variant_new_boolean(on));
    ASSERT_TRUE(testing::iterate_until([&] { return state_of(actions, actions::kStartAtLogin) == on; }));
    // The call's late answer arrives after the Response: a request ended
    // twice would be read after it was freed.
    ASSERT_TRUE(testing::round_trip(connection));
    EXPECT_EQ(state_of(actions, actions::kStartAtLogin), on);
  }
}

}  // namespace
}  // namespace ombrix::host
