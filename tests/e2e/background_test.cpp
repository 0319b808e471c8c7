// The agent host without a window: kept after the window closes, started with
// --background, and driven from the command line (--pause, --resume, --quit,
// --status) and GLib's own `gapplication action`.

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "agent_tools.h"
#include "app_area.h"
#include "harness.h"
#include "notification_recorder.h"
#include "service_pages.h"
#include "support/process_census.h"
#include "work_area.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

// Runs the program's command line to its end.
struct Ran {
  // Empty when the command has not ended within kPatience, so comparing it with an exit code fails
  // for a hang as well as for a wrong code.
  std::optional<int> status;
  std::string err;
};
// Blocks until the command ends, so a test can look at the effect of --pause or --quit right after
// it. With no `env` given, the command gets none of the scripted tools' settings.
Ran run(GuiHarness& harness, const std::vector<std::string>& args,
        const std::map<std::string, std::optional<std::string>>& env = {}) {
  Child command = harness.launch(args, env);
  Ran ran;
  // The wait comes before stderr is read, so `err` holds what the command wrote up to its end.
  ran.status = command.wait_exit(kPatience);
  ran.err = command.stderr_text();
  return ran;
}

// The host's own part of `--status --json`.
nlohmann::json host_status(GuiHarness& harness) {
  // Each call writes to the same path, so two calls must not overlap.
  const fs::path out = harness.home() / "status.json";
  Child command = harness.start({OMBRIX_PROGRAM, "--status", "--json"}, {}, out);
  // A hang gives a null document, not a failed test. Indexing that null as a temporary, as in
  // host_status(harness)["running"] == true, yields null and compares false, so a polling caller
  // just tries again.
  if (command.wait_exit(kPatience) == std::nullopt) return nullptr;
  // With exceptions turned off, output that is not JSON parses to a discarded value. That is no
  // object, so it too comes back as null.
  auto doc = nlohmann::json::parse(read_file(out), nullptr, false);
  return doc.is_object() ? doc["host"] : nullptr;
}

// A process that executes another program keeps its pid, but its /proc exe link then names the new
// file. That is how a test tells the window's process from the background host it has turned into.
bool runs_the_launcher(pid_t pid) {
  std::error_code error;
  // The link holds a resolved path, so the program's path is made canonical before the two are
  // compared. If the process has gone, the link reads as an empty path and the answer is false.
  return fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", error) == fs::canonical(OMBRIX_PROGRAM);
}

// Children of `parent` that have ended and wait to be reaped.
size_t zombie_children(pid_t parent) {
  // Linux keeps an ended child in /proc, in state Z, until its parent waits for it. Finding the
  // state and parent pid in each process's stat line is therefore enough to count them.
  size_t zombies = 0;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator("/proc", error)) {
    std::ifstream in(entry.path() / "stat");
    std::string stat;
    // Entries that are not processes give no line to read here, and neither does a process that
    // ended after it was listed. Both are passed over.
    if (!std::getline(in, stat)) continue;
    // The second field is the command name in brackets, which may itself hold spaces and brackets.
    // Reading on from the last bracket avoids that: "412 (a) b) Z 400" leaves "Z 400", state Z and
    // parent 400.
    const size_t close = stat.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(stat.substr(close + 1));
    char state = 0;
    pid_t ppid = 0;
    if (rest >> state >> ppid && state == 'Z' && ppid == parent) ++zombies;
  }
  return zombies;
}

// A paired computer that keeps taking jobs, with one job queued whose tool
// runs until the test lets it finish.
class KeepTakingJobs : public ::testing::Test {
 protected:
  // Tools, pairing, settings and the queued job are all in place before a test launches the
  // program, so its first claim can already be answered with the job.
  void SetUp() override {
    fs::create_directories(tmp_);
    // The tool creates `started_` to say that it runs, then looks every 0.05 s for `go_on_` and
    // answers only once that exists. The tests use the two files to close and open windows at a
    // known point in the job.
    env_ = install_claude(harness_, "touch '" + started_.string() + "'\n"
                                    "while [ ! -e '" + go_on_.string() + "' ]; do sleep 0.05; done\n" +
                                        claude_answers("done in the background"));
    // A temporary folder of the test's own, so that it can be checked for leftovers at the end.
    env_["TMPDIR"] = tmp_.string();
    // Turns on the debug trace, which a test waits on to learn how far the program has come.
    env_["G_MESSAGES_DEBUG"] = "ombrix";
    pair_computer(harness_);
    write_settings(harness_, "keep-taking-jobs=true\n");
    harness_.service().work().push_job(claude_job("t1"));
    // A claim under way is let finish before the process turns into the
    // background host; the service holds each for a moment only.
    harness_.service().work().set_claim_hold_limit(200ms);
  }

  // The program with its window on the web app and the job's tool running.
  Child launch_with_the_job_running(std::optional<std::string>& window) {
    // Returns with three things reached in turn: a window, one page load and a started tool. The
    // checks do not stop the test, since a fatal assertion cannot be used in a function that
    // returns a value; callers therefore assert `window` themselves.
    Child program = harness_.launch({}, env_);
    window = harness_.main_window(program);
    EXPECT_TRUE(window);
    EXPECT_TRUE(harness_.wait_reports("load", 1)) << program.stderr_text();
    EXPECT_TRUE(eventually([&] { return fs::exists(started_); })) << program.stderr_text();
    return program;
  }
  // Only the file's existence counts. The stream closes at the end of the statement, and the tool
  // sees the file at its next look.
  void let_the_job_finish() { std::ofstream(go_on_) << ""; }

  // Must stay the first member: the paths below are initialised from its home folder, and members
  // are initialised in the order they are declared.
  GuiHarness harness_;
  const fs::path tmp_ = harness_.home() / "tmp";
  const fs::path started_ = harness_.home() / "job-started";
  const fs::path go_on_ = harness_.home() / "go-on";
  std::map<std::string, std::optional<std::string>> env_;
};

// One pid is followed through three stages: a window with a job, the job alone, then the
// background host. `program` stays the right handle throughout because the pid does not change.
TEST_F(KeepTakingJobs, TheClosedWindowsJobRunsOnWithoutWebKitAndALaterLaunchShowsTheWebApp) {
  GuiHarness& harness = harness_;
  std::optional<std::string> window;
  Child program = launch_with_the_job_running(window);
  ASSERT_TRUE(window);
  // Shows that the census finds WebKit's processes while they exist. Without this, the check for
  // none after closing could pass by finding nothing at any time.
  EXPECT_FALSE(ombrix::testing::live_children_named(program.pid(), "WebKit").empty())
      << "the open window has WebKit's processes";

  harness.close(*window);
  EXPECT_TRUE(eventually([&] { return harness.visible_windows(program) == 0; })) << "the window is gone";
  EXPECT_TRUE(eventually([&] { return ombrix::testing::live_children_named(program.pid(), "WebKit").empty(); }))
      << "WebKit's processes end with the window";
  // A wait of zero only asks whether the process has ended; no value means it still runs.
  EXPECT_EQ(program.wait_exit(0ms), std::nullopt) << "the program goes on";
  const auto running = host_status(harness);
  EXPECT_EQ(running["window"], false) << running;
  EXPECT_EQ(running["job"]["engine"], "claude_code") << running;
  // Only the type is checked, since the seconds depend on how long the steps before took.
  EXPECT_TRUE(running["job"]["seconds"].is_number_integer()) << running;

  let_the_job_finish();
  // The answer can arrive only after go_on_ exists, so it shows that the job outlived the window
  // and was not cut off and run again elsewhere.
  auto answer = harness.service().work().wait_for_answer(kPatience);
  ASSERT_TRUE(answer) << program.stderr_text();
  EXPECT_EQ(answer->json()["text"], "done in the background");
  EXPECT_TRUE(eventually([&] { return runs_the_launcher(program.pid()); }))
      << "once idle, the window's process becomes the background host\n" << program.stderr_text();
  // The new program needs a moment before it answers on the bus, so this is polled apart from the
  // change of executable. `host` is const, and indexing a const null would throw, hence the
  // is_object test first.
  EXPECT_TRUE(eventually([&] {
    const auto host = host_status(harness);
    return host.is_object() && host["running"] == true && host["window"] == false;
  })) << host_status(harness);

  Child later = harness.launch();
  ASSERT_TRUE(harness.main_window(later)) << later.stderr_text();
  // The count runs over the whole harness: the first window's load was one, so the second is the
  // new window's.
  EXPECT_TRUE(harness.wait_reports("load", 2)) << "the new window shows the web app\n" << later.stderr_text();
  EXPECT_TRUE(eventually([&] { return host_status(harness)["window"] == true; }));

  const Ran quit = run(harness, {"--quit"});
  EXPECT_EQ(quit.status, 0) << quit.err;
  EXPECT_EQ(program.wait_exit(kPatience), 0) << program.stderr_text();
  EXPECT_EQ(later.wait_exit(kPatience), 0) << "the window beside the host ends with it\n" << later.stderr_text();
  // TMPDIR pointed here for the process that ran the job.
  EXPECT_TRUE(fs::is_empty(tmp_)) << "no workspace is left";
  // No notification service plays on this bus: the notice that the program
  // goes on is not shown, which one line says; nothing else goes wrong.
  const std::string err = program.stderr_text();
  const std::string unshown = "ombrix: could not show a notification: no notification service on the session bus\n";
  const size_t said = err.find(unshown);
  EXPECT_NE(said, std::string::npos) << err;
  // Looks for a further message after the expected line, or from the start if that line is absent.
  // Trace lines begin with "ombrix-DEBUG: " and so do not match "ombrix: ".
  EXPECT_EQ(said == std::string::npos ? err.find("ombrix: ") : err.find("ombrix: ", said + unshown.size()),
            std::string::npos)
      << err;
  EXPECT_EQ(err.find("GLib-GIO-WARNING"), std::string::npos) << err;
}

// Differs from the test before in when the second launch comes: here the job still holds the
// process back from turning into the background host, so that process can open the window itself.
TEST_F(KeepTakingJobs, AWindowAskedForWhileTheJobRunsOpensInTheSameProcessAndTheNoticeComesOnce) {
  GuiHarness& harness = harness_;
  // Plays the notification service on the harness's bus, so the notice can be shown and counted.
  // It has to be there before the window closes.
  NotificationRecorder recorder(harness.bus_address());
  std::optional<std::string> window;
  Child program = launch_with_the_job_running(window);
  ASSERT_TRUE(window);
  harness.close(*window);
  ASSERT_TRUE(recorder.wait_for(1, kPatience)) << program.stderr_text();
  EXPECT_EQ(recorder.notifications()[0].summary, "ombrix keeps taking jobs");
  EXPECT_NE(recorder.notifications()[0].body.find("ombrix-desktop --quit"), std::string::npos);

  Child later = harness.launch();
  EXPECT_EQ(later.wait_exit(kPatience), 0) << "the waiting process takes the launch";
  // The window is looked up again, under the first program, because the old one was closed and the
  // later launch has ended.
  window = harness.main_window(program);
  ASSERT_TRUE(window) << "and opens its window again\n" << program.stderr_text();
  ASSERT_TRUE(harness.wait_reports("load", 2));
  let_the_job_finish();
  ASSERT_TRUE(harness.service().work().wait_for_answer(kPatience));
  // The next check is for something that must not happen, so the trace line is awaited first.
  // Checked sooner, it could pass merely because the process had not got that far.
  ASSERT_TRUE(eventually([&] {
    return program.stderr_text().find("window: opened again") != std::string::npos;
  }));
  EXPECT_FALSE(runs_the_launcher(program.pid())) << "with its window open it stays the window's process";

  // With the job answered, nothing holds the process any more, so this second close does turn it
  // into the host.
  harness.close(*window);
  EXPECT_TRUE(eventually([&] { return runs_the_launcher(program.pid()) && host_status(harness)["running"] == true; }))
      << program.stderr_text();
  // Two closes have happened by now, and the recorder has still seen one notice.
  EXPECT_EQ(recorder.notifications().size(), 1u) << "the notice is said once ever";
  const Ran quit = run(harness, {"--quit"});
  EXPECT_EQ(quit.status, 0) << quit.err;
  EXPECT_EQ(program.wait_exit(kPatience), 0) << program.stderr_text();
}

// No agents.json exists at the start, so the host runs unpaired until the window brings it a
// token.
TEST(Background, AWindowBesideItPairsThroughItAndClosingItQuitsTheHostUnlessItKeepsTakingJobs) {
  GuiHarness harness;
  const std::string token = "omdev_" + std::string(24, 'w');
  auto env = install_claude(harness, claude_answers("hi"));
  env["G_MESSAGES_DEBUG"] = "ombrix";
  auto& work = harness.service().work();
  work.set_claim_hold_limit(200ms);
  const std::string pairing = harness.service().origin() + "/desktop/agents/pair?token=" + token + "&device=9";
  // Set before the window starts, so that its web app leads straight to the pairing address.
  harness.service().app().redirect_app(page_for("go", {pairing}));

  Child host = harness.launch({"--background"}, env);
  ASSERT_TRUE(eventually([&] { return host_status(harness)["running"] == true; })) << host.stderr_text();
  // Launched without the scripted tools, which only the host was given.
  Child window_program = harness.launch();
  auto window = harness.main_window(window_program);
  ASSERT_TRUE(window) << window_program.stderr_text();
  // The 0 is the number of reports already seen, so the first one satisfies the wait.
  auto report = work.wait_for_call(devservice::WorkEndpoint::report, 0, kPatience);
  ASSERT_TRUE(report) << "the window's pairing reaches the host's worker\n" << host.stderr_text();
  EXPECT_EQ(report->token, token);
  // Compared as text, so key order and spacing count too. The origin stands beside the token and
  // ties the pairing to its service.
  EXPECT_EQ(read_file(harness.data_dir() / "agents.json"),
            R"({"device":"9","origin":")" + harness.service().origin() + R"(","token":")" + token + R"("})");
  EXPECT_EQ(ombrix::testing::live_children_named(host.pid(), "WebKit").size(), 0u) << "no WebKit in the host";
  EXPECT_EQ(host_status(harness)["window"], true);

  harness.close(*window);
  EXPECT_EQ(window_program.wait_exit(kPatience), 0) << window_program.stderr_text();
  // The default is at work here: unlike the fixture, this test writes no settings.
  EXPECT_EQ(host.wait_exit(kPatience), 0) << "keep-taking-jobs is off: closing the window quits\n"
                                          << host.stderr_text();
}

// With the configuration and data folders unusable, the pause, keeping on
// taking jobs and the pairing live only in memory; the background process
// that the window's process turns into carries on with them.
TEST(Background, WhatTheWindowsProcessHeldOnlyInMemoryGoesOnInTheBackground) {
  GuiHarness harness;
  const std::string token = "omdev_" + std::string(24, 'm');
  auto env = install_claude(harness, claude_answers("hi"));
  env["G_MESSAGES_DEBUG"] = "ombrix";
  auto& work = harness.service().work();
  work.set_claim_hold_limit(100ms);
  for (const fs::path& folder : {harness.config_dir(), harness.data_dir()}) {
    fs::create_directories(folder.parent_path());
    // A plain file where the folder should be makes every attempt to write inside it fail, even
    // for root, which permissions alone would not stop. The parent has to exist first, or this
    // file could not be made either.
    std::ofstream(folder) << "not a folder";
  }
  const std::string pairing = harness.service().origin() + "/desktop/agents/pair?token=" + token + "&device=5";
  harness.service().app().redirect_app(page_for("go", {pairing}));

  Child program = harness.launch({}, env);
  auto window = harness.main_window(program);
  ASSERT_TRUE(window) << program.stderr_text();
  // A claim needs the pairing, so waiting for one shows that the token has arrived before the menu
  // is used.
  ASSERT_TRUE(work.wait_for_call(devservice::WorkEndpoint::claim, 0, kPatience)) << program.stderr_text();
  harness.choose(program, {"ombrix", "Pause Taking Jobs"});
  harness.choose(program, {"ombrix", "Keep Taking Jobs When Closed"});
  ASSERT_TRUE(eventually([&] {
    const auto host = host_status(harness);
    return host.is_object() && host["paused"] == true;
  })) << program.stderr_text();
  // Confirms that the pairing was not stored. Otherwise the later checks could pass by reading it
  // back from disk.
  EXPECT_NE(program.stderr_text().find("could not keep the pairing"), std::string::npos) << program.stderr_text();

  harness.close(*window);
  // The executable changes before the new program answers on the bus, so the two are awaited one
  // after the other.
  ASSERT_TRUE(eventually([&] { return runs_the_launcher(program.pid()); })) << program.stderr_text();
  ASSERT_TRUE(eventually([&] { return host_status(harness)["running"] == true; })) << program.stderr_text();
  EXPECT_EQ(host_status(harness)["paused"], true) << "the pause holds\n" << program.stderr_text();
  // Executed at once, with the window's WebKit processes still ending.
  EXPECT_TRUE(eventually([&] { return zombie_children(program.pid()) == 0; }))
      << "the window's WebKit processes, ended, are reaped by the background host";
  // Counted while paused, so the claim awaited below is one made after --resume. With 4 claims so
  // far, it is the fifth.
  const size_t claims = work.claims().size();
  EXPECT_EQ(run(harness, {"--resume"}).status, 0);
  auto claim = work.wait_for_call(devservice::WorkEndpoint::claim, claims, kPatience);
  ASSERT_TRUE(claim) << "the pairing goes on\n" << program.stderr_text();
  // The same token as before the change of program, though no file could have carried it over.
  EXPECT_EQ(claim->token, token);
  EXPECT_EQ(run(harness, {"--quit"}).status, 0);
  EXPECT_EQ(program.wait_exit(kPatience), 0) << "keep-taking-jobs held too: it went on until told to quit\n"
                                             << program.stderr_text();
}

// A pairing made in a window for one service never reaches the background
// host of another: the window does not attach to it and takes jobs itself.
TEST(Background, AWindowForAnotherServiceRunsItsOwnHostAndItsTokenStaysWithItsService) {
  // Two programs share one session bus but work for different services. Only the window's own
  // service is played here, so a report reaching it with the token shows who took the pairing.
  GuiHarness harness;
  const std::string token = "omdev_" + std::string(24, 'a');
  auto env = install_claude(harness, claude_answers("hi"));
  auto& work = harness.service().work();
  work.set_claim_hold_limit(100ms);
  const std::string pairing = harness.service().origin() + "/desktop/agents/pair?token=" + token + "&device=3";
  harness.service().app().redirect_app(page_for("go", {pairing}));

  // A copy, so the window below still gets the environment without this address.
  auto elsewhere = env;
  elsewhere["OMBRIX_URL"] = "http://127.0.0.1:9";  // nobody answers there
  Child host = harness.launch({"--background"}, elsewhere);
  ASSERT_TRUE(eventually([&] { return host_status(harness)["running"] == true; })) << host.stderr_text();
  Child window_program = harness.launch({}, env);
  ASSERT_TRUE(harness.main_window(window_program)) << window_program.stderr_text();
  // The host was sent to another address, so this report comes from the window's program.
  auto report = work.wait_for_call(devservice::WorkEndpoint::report, 0, kPatience);
  ASSERT_TRUE(report) << "the window's own host reports to its service\n" << window_program.stderr_text();
  EXPECT_EQ(report->token, token);
  EXPECT_NE(window_program.stderr_text().find("ombrix: the agent host on this session bus works for "
                                              "http://127.0.0.1:9, not " +
                                              harness.service().origin() +
                                              "; this window takes jobs on its own while it is open\n"),
            std::string::npos)
      << window_program.stderr_text();
  EXPECT_EQ(run(harness, {"--quit"}).status, 0);
  EXPECT_EQ(host.wait_exit(kPatience), 0) << host.stderr_text();
}

// Show Window a hundred times from the bus, faster than a window opens:
// one window program starts, and at most one launch more brings it to the
// front.
TEST(Background, AFloodOfShowWindowStartsOneWindow) {
  GuiHarness harness;
  Child host = harness.launch({"--background"});
  ASSERT_TRUE(eventually([&] { return host_status(harness)["running"] == true; })) << host.stderr_text();
  GError* error = nullptr;
  // Connects by address because the harness has a bus of its own. The message-bus flag makes GLib
  // introduce itself to the bus daemon, without which calls to a named program would not be
  // delivered.
  GDBusConnection* peer = g_dbus_connection_new_for_address_sync(
      harness.bus_address().c_str(),
      GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                           G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &error);
  ASSERT_NE(peer, nullptr) << error->message;
  // Sends one call to the program's exported actions. Without a reply expected it returns at once,
  // which lets the hundred pile up; otherwise it blocks until the answer.
  const auto call = [peer](const char* method, GVariant* parameters, GDBusMessageFlags flags) {
    GDBusMessage* message =
        g_dbus_message_new_method_call("app.ombrix.desktop", "/app/ombrix/desktop", "org.gtk.Actions", method);
    g_dbus_message_set_body(message, parameters);
    g_dbus_message_set_flags(message, flags);
    GDBusMessage* reply = nullptr;
    if (flags & G_DBUS_MESSAGE_FLAGS_NO_REPLY_EXPECTED) {
      g_dbus_connection_send_message(peer, message, G_DBUS_SEND_MESSAGE_FLAGS_NONE, nullptr, nullptr);
    } else {
      // The limit is a minute, in milliseconds, as the answer comes only after the queued calls
      // ahead of it.
      reply = g_dbus_connection_send_message_with_reply_sync(peer, message, G_DBUS_SEND_MESSAGE_FLAGS_NONE, 60'000,
                                                             nullptr, nullptr, nullptr);
    }
    // GLib holds its own reference while a message is being sent, so this one can be given up
    // straight away.
    g_object_unref(message);
    if (reply != nullptr) g_object_unref(reply);
  };
  for (int i = 0; i < 100; ++i) {
    call("Activate",
         g_variant_new("(s@av@a{sv})", "show-window", g_variant_new_array(G_VARIANT_TYPE_VARIANT, nullptr, 0),
                       g_variant_new_array(G_VARIANT_TYPE("{sv}"), nullptr, 0)),
         G_DBUS_MESSAGE_FLAGS_NO_REPLY_EXPECTED);
  }
  // Answered after the hundred, which the host takes in order.
  call("DescribeAll", nullptr, G_DBUS_MESSAGE_FLAGS_NONE);
  // Counted among the host's own children, where the launches it made are found.
  const size_t started = ombrix::testing::live_children_named(host.pid(), "ombrix-desktop").size();
  EXPECT_GE(started, 1u);
  EXPECT_LE(started, 2u) << "one window, and at most one launch to bring it to the front";
  g_object_unref(peer);
  EXPECT_EQ(run(harness, {"--quit"}).status, 0);
  EXPECT_EQ(host.wait_exit(kPatience), 0) << host.stderr_text();
}

TEST(Background, RunsWithoutAWindowOnceAndQuitsFromTheCommandLine) {
  GuiHarness harness;
  // Neither display is named for the host, so it has to start without a display server.
  auto env = install_claude(harness, claude_answers("hi"));
  env["DISPLAY"] = std::nullopt;
  env["WAYLAND_DISPLAY"] = std::nullopt;
  pair_computer(harness);
  harness.service().work().set_claim_hold_limit(200ms);

  const Ran none = run(harness, {"--quit"});
  // The case with no host at all: --quit reports it and fails, where the later one succeeds.
  EXPECT_EQ(none.status, 1);
  EXPECT_EQ(none.err, "ombrix: ombrix is not running on this session bus\n");

  Child host = harness.launch({"--background"}, env);
  // A claim shows that the first host is fully at work, so the second start below really meets a
  // running one.
  ASSERT_TRUE(harness.service().work().wait_for_call(devservice::WorkEndpoint::claim, 0, kPatience))
      << host.stderr_text();
  EXPECT_EQ(harness.visible_windows(host), 0u);
  const Ran second = run(harness, {"--background"}, env);
  EXPECT_EQ(second.status, 0) << "a second agent host does nothing";
  EXPECT_EQ(second.err, "");
  // The whole object is compared, so a missing or additional field fails as well. No job shows as
  // null.
  EXPECT_EQ(host_status(harness),
            (nlohmann::json{{"running", true}, {"window", false}, {"paused", false}, {"job", nullptr}}));

  const Ran quit = run(harness, {"--quit"});
  EXPECT_EQ(quit.status, 0) << quit.err;
  EXPECT_EQ(quit.err, "");
  // Asked once, without polling, because --quit itself has to do the waiting.
  EXPECT_EQ(host_status(harness)["running"], false) << "--quit returns once the host has gone";
  EXPECT_EQ(host.wait_exit(kPatience), 0) << host.stderr_text();
  // The trace was not asked for in this test, so a clean run writes nothing at all.
  EXPECT_EQ(host.stderr_text(), "");
}

TEST(Background, PauseStopsClaimsAndResumeStartsThemAgain) {
  GuiHarness harness;
  auto env = install_claude(harness, claude_answers("hi"));
  env["G_MESSAGES_DEBUG"] = "ombrix";
  pair_computer(harness);
  auto& work = harness.service().work();
  // An empty claim is held for 0.1 s, so claims follow each other quickly and a pause shows within
  // a second.
  work.set_claim_hold_limit(100ms);

  Child host = harness.launch({"--background"}, env);
  // Two claims are passed over and the third awaited, so the host is claiming repeatedly before it
  // is paused.
  ASSERT_TRUE(work.wait_for_call(devservice::WorkEndpoint::claim, 2, kPatience)) << host.stderr_text();
  EXPECT_EQ(run(harness, {"--pause"}).status, 0);
  // --pause may return while a claim is still held. Waiting for the trace line keeps that claim
  // from being counted as one made during the pause.
  ASSERT_TRUE(eventually([&] { return host.stderr_text().find("claim: paused") != std::string::npos; }))
      << host.stderr_text();
  const size_t claims = work.claims().size();
  std::this_thread::sleep_for(1s);  // ten claims' worth while not paused
  EXPECT_EQ(work.claims().size(), claims) << "no claim while paused";
  EXPECT_EQ(host_status(harness)["paused"], true);

  EXPECT_EQ(run(harness, {"--resume"}).status, 0);
  EXPECT_TRUE(work.wait_for_call(devservice::WorkEndpoint::claim, claims, kPatience)) << "claims again";
  EXPECT_EQ(host_status(harness)["paused"], false);

  // GLib's own command reaches the same action.
  Child gapplication = harness.start({"gapplication", "action", "app.ombrix.desktop", "quit"});
  // This exit only tells that the action was sent; the host's own exit, checked next, shows that
  // it was carried out.
  EXPECT_EQ(gapplication.wait_exit(kPatience), 0) << gapplication.stderr_text();
  EXPECT_EQ(host.wait_exit(kPatience), 0) << host.stderr_text();
}

}  // namespace
}  // namespace e2e
