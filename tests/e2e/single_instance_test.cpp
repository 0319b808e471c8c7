// The single running copy: the launch's activation, and each later launch's,
// reaches the toolkit before the window is presented, and a bus name held by
// something else does not stop the program.

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <sstream>

#include "harness.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

// The newline that ends the file adds no empty entry, so the result can be compared with the exact
// list of recorded calls.
std::vector<std::string> lines_of(const fs::path& path) {
  std::istringstream text(read_file(path));
  std::vector<std::string> lines;
  for (std::string line; std::getline(text, line);) lines.push_back(line);
  return lines;
}

TEST(SingleInstance, LaunchAndLaterLaunchesPresentTheWindowWithTheirActivation) {
  GuiHarness harness;
  // Each display server takes its own kind of id; each variable stands in
  // for the other when a launcher set only one.
  const bool wayland = display_server() == DisplayServer::wayland;
  // The same word that the preloaded recorder writes after "startup-id", so a call to the other
  // display server's function fails the comparison.
  const std::string kind = wayland ? "wayland" : "x11";
  const fs::path log = harness.home() / "present.log";
  // The two variables get different values, so the recorded id shows which was used: token-0 on
  // Wayland, launcher-0_TIME4141 on X11.
  Child first = harness.launch({}, {{"LD_PRELOAD", OMBRIX_PRESENT_RECORDER},
                                    {"PRESENT_RECORDER_LOG", log.string()},
                                    {"XDG_ACTIVATION_TOKEN", "token-0"},
                                    {"DESKTOP_STARTUP_ID", "launcher-0_TIME4141"}});
  ASSERT_TRUE(harness.main_window(first)) << first.stderr_text();
  ASSERT_TRUE(harness.wait_reports("load", 1)) << first.stderr_text();
  // The log is read once, without polling, and so relies on the waits for the window and the page
  // above.
  EXPECT_EQ(lines_of(log), (std::vector<std::string>{"startup-id " + kind + (wayland ? " token-0" : " launcher-0_TIME4141"),
                                                      "present", "startup-complete"}))
      << "the new window is presented with the launch's own activation";
  fs::remove(log);  // from here on, only what the later launches cause

  struct Case {
    const char* name;
    // An empty optional marks a variable that the launch must not have, as opposed to one with an
    // empty value.
    std::map<std::string, std::optional<std::string>> env;
    std::vector<std::string> expected;
  };
  // With one variable given, its value is expected on either display server: on X11 the second
  // case still expects "startup-id x11 token-2". With neither, no id is set and no startup is
  // ended, so "present" stands alone.
  const Case cases[] = {
      {"both given",
       {{"XDG_ACTIVATION_TOKEN", "token-1"}, {"DESKTOP_STARTUP_ID", "launcher-1_TIME4242"}},
       {"startup-id " + kind + (wayland ? " token-1" : " launcher-1_TIME4242"), "present", "startup-complete"}},
      {"only the activation token",
       {{"XDG_ACTIVATION_TOKEN", "token-2"}, {"DESKTOP_STARTUP_ID", std::nullopt}},
       {"startup-id " + kind + " token-2", "present", "startup-complete"}},
      {"only the startup id",
       {{"XDG_ACTIVATION_TOKEN", std::nullopt}, {"DESKTOP_STARTUP_ID", "launcher-3_TIME4343"}},
       {"startup-id " + kind + " launcher-3_TIME4343", "present", "startup-complete"}},
      {"none", {{"XDG_ACTIVATION_TOKEN", std::nullopt}, {"DESKTOP_STARTUP_ID", std::nullopt}}, {"present"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // This launch is not given the recorder, so the lines come from the first program, which is
    // still running and has it loaded. They show that the activation was handed over and not used
    // by the later process.
    Child later = harness.launch({}, c.env);
    EXPECT_EQ(later.wait_exit(kPatience), 0) << later.stderr_text();
    // The later process may exit before the first has acted, so the log is polled until it is long
    // enough; the exact comparison then also catches surplus lines written by that time.
    EXPECT_TRUE(eventually([&] { return lines_of(log).size() >= c.expected.size(); }));
    EXPECT_EQ(lines_of(log), c.expected);
    // Can be done while the first program runs, because the recorder opens the file anew for each
    // line and creates it if it is gone.
    fs::remove(log);
  }
}

TEST(SingleInstance, NameHeldByAConnectionThatTakesNoCommandLinesLeavesTheProgramOnItsOwn) {
  GuiHarness harness;
  GError* error = nullptr;
  // The message bus flag makes GLib register the connection with the bus, which has to happen
  // before a name can be requested.
  GDBusConnection* squatter = g_dbus_connection_new_for_address_sync(
      harness.bus_address().c_str(),
      GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                           G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &error);
  // The message is read only when the assertion fails, which is when `error` has been set.
  ASSERT_NE(squatter, nullptr) << error->message;
  GVariant* owned = g_dbus_connection_call_sync(
      squatter, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
      g_variant_new("(su)", "app.ombrix.desktop.SingleInstance", 4u), G_VARIANT_TYPE("(u)"),
      G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
  ASSERT_NE(owned, nullptr) << error->message;
  guint32 answer = 0;
  g_variant_get(owned, "(u)", &answer);
  g_variant_unref(owned);
  // Checked before the launch: if the name were not held, the program would simply take it and the
  // test would prove nothing.
  ASSERT_EQ(answer, 1u) << "the squatter owns the name";

  Child program = harness.launch();
  auto window = harness.main_window(program);
  ASSERT_TRUE(window) << program.stderr_text();
  ASSERT_TRUE(harness.wait_reports("load", 1)) << program.stderr_text();
  // A second load shows that the window handles keys and still reaches the service, not merely
  // that it exists.
  harness.press(*window, "ctrl+r");
  ASSERT_TRUE(harness.wait_reports("load", 2)) << "the window stays open and answers\n" << program.stderr_text();
  // A wait of zero only looks: no exit status means that the program is still running.
  EXPECT_EQ(program.wait_exit(0ms), std::nullopt) << "the window stays open";
  // Compares all of the error output, so any further warning fails the test as well.
  EXPECT_EQ(program.stderr_text(),
            "ombrix: later launches and links will not reach this window: app.ombrix.desktop.SingleInstance is "
            "held by a program that takes no command lines\n");
  // Released only now, so that the name stays taken for the program's whole run.
  g_object_unref(squatter);
}

}  // namespace
}  // namespace e2e
