// A laptop's day: the worker drops what a sleep or a lost network left it
// waiting on and tries again at once, and the window's error page loads again
// by itself once the network is back. logind and NetworkManager are stand-ins
// on a private system bus of each test's own; without a system bus nothing
// changes.

#include <gtest/gtest.h>

#include <chrono>

#include "agent_tools.h"
#include "harness.h"
#include "system_services.h"
#include "work_area.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;
using devservice::Fault;
using devservice::WorkEndpoint;
using Clock = std::chrono::steady_clock;

// How soon after the signal the worker must have acted: the service would
// otherwise hold the claim a minute, or the back-off last half a minute.
constexpr std::chrono::milliseconds kAtOnce = 2s;

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// `--status --json` as the program says it now.
nlohmann::json status(GuiHarness& harness) {
  const fs::path out = harness.home() / "status.json";
  Child command = harness.start({OMBRIX_PROGRAM, "--status", "--json"}, {}, out);
  if (command.wait_exit(kPatience) == std::nullopt) return nullptr;
  return nlohmann::json::parse(read_file(out), nullptr, false);
}

// A paired computer with a ready claude, launched with the trace on.
Child launch_paired(GuiHarness& harness) {
  auto env = install_claude(harness, claude_answers("done"));
  pair_computer(harness);
  env["G_MESSAGES_DEBUG"] = "ombrix";
  return harness.launch({}, env);
}

TEST(SystemSignals, AClaimHeldOverASleepIsDroppedAndANewOneGoesOutAtOnce) {
  GuiHarness harness;
  const std::string& system_bus = harness.start_system_bus();
  Logind logind(system_bus);
  NetworkManager network(system_bus, kNmConnectedGlobal);
  auto& work = harness.service().work();
  // The claim held over the sleep never gets an answer.
  Fault silent = Fault::of(Fault::Kind::stall);
  silent.times = 1;
  work.set_fault(WorkEndpoint::claim, silent);
  Child program = launch_paired(harness);
  ASSERT_TRUE(work.wait_for_call(WorkEndpoint::claim, 0, kPatience)) << program.stderr_text();
  ASSERT_TRUE(eventually([&] { return has(program.stderr_text(), "system: following sleep and resume"); }))
      << program.stderr_text();
  EXPECT_GT(network.reads(), 0) << "the network monitor reads the stand-in";

  logind.prepare_for_sleep(true);
  logind.prepare_for_sleep(false);
  const auto resumed = Clock::now();
  ASSERT_TRUE(work.wait_for_call(WorkEndpoint::claim, 1, kPatience)) << program.stderr_text();
  EXPECT_LT(Clock::now() - resumed, kAtOnce) << program.stderr_text();
  EXPECT_EQ(work.reports().size(), 2u) << "after the resume the worker reported before it claimed again";
  const std::string trace = program.stderr_text();
  EXPECT_TRUE(has(trace, "system: going to sleep")) << trace;
  EXPECT_TRUE(has(trace, "system: resumed from sleep")) << trace;
  EXPECT_TRUE(has(trace, "claim: abandoned")) << trace;
  EXPECT_FALSE(has(trace, "could not ask ombrix for work")) << "a dropped claim is no failure";
}

// The service here is on the loopback, which no state of the network keeps
// from being reached: the worker goes on with its back-off while the network
// is gone, and the network's return ends the wait. (That no call is made while
// a service elsewhere cannot be reached is the worker's own test.)
TEST(SystemSignals, TheNetworksReturnEndsALongBackOffAndStatusSaysWhetherThereIsANetwork) {
  GuiHarness harness;
  const std::string& system_bus = harness.start_system_bus();
  NetworkManager network(system_bus, kNmConnectedGlobal);
  auto& work = harness.service().work();
  work.set_fault(WorkEndpoint::report, Fault::answer(500));
  Child program = launch_paired(harness);
  // Failed reports back off 2, 4, 8 and 16 s (each drawn between half and all
  // of it); the fifth failure starts a back-off of 32 s.
  ASSERT_TRUE(work.wait_for_call(WorkEndpoint::report, 4, 2 * kPatience)) << program.stderr_text();
  ASSERT_TRUE(eventually([&] { return has(program.stderr_text(), "back-off: waiting"); }));

  network.set_state(kNmDisconnected);
  ASSERT_TRUE(eventually([&] { return has(program.stderr_text(), "network: none, but the service is still reached"); }))
      << program.stderr_text();
  const nlohmann::json offline = status(harness);
  EXPECT_EQ(offline["network"], false) << offline.dump();
  EXPECT_EQ(work.reports().size(), 5u) << "the network going changes nothing for a service on this computer";

  network.set_state(kNmConnectedGlobal);
  const auto back = Clock::now();
  ASSERT_TRUE(work.wait_for_call(WorkEndpoint::report, 5, kPatience)) << program.stderr_text();
  EXPECT_LT(Clock::now() - back, kAtOnce) << program.stderr_text();
  EXPECT_TRUE(has(program.stderr_text(), "network: changed, the worker tries again now"));
  const nlohmann::json online = status(harness);
  EXPECT_EQ(online["network"], true) << online.dump();
}

TEST(SystemSignals, TheErrorPageLoadsAgainByItselfWhenTheNetworkIsBack) {
  GuiHarness harness;
  const std::string& system_bus = harness.start_system_bus();
  NetworkManager network(system_bus, kNmConnectedGlobal);
  Child program = harness.launch({}, {{"G_MESSAGES_DEBUG", "ombrix"}});
  auto window = harness.main_window(program);
  ASSERT_TRUE(window);
  ASSERT_TRUE(harness.wait_reports("load", 1)) << program.stderr_text();

  harness.stop_service();
  network.set_state(kNmDisconnected);
  // The program heard it (the window's page and the worker hear the same monitor).
  ASSERT_TRUE(eventually([&] { return has(program.stderr_text(), "network: none"); })) << program.stderr_text();
  harness.press(*window, "ctrl+r");
  ASSERT_TRUE(eventually([&] {
    const auto text = harness.a11y(program, {"text", "document web:", "status bar:"});
    return text.status == 0 && text.out.starts_with("This page couldn't be loaded: ") &&
           has(text.out, "There is no network. The page loads again by itself once the network is back.");
  })) << harness.a11y(program, {"text", "document web:", "status bar:"}).out;

  harness.restart_service();
  network.set_state(kNmConnectedGlobal);
  EXPECT_TRUE(harness.wait_reports("load", 1)) << "the page that failed loaded again, with nothing pressed";
  EXPECT_TRUE(has(program.stderr_text(), "window: the network is back, loading the page again"));
}

// Containers and some build machines have no system bus: the program runs as
// it always did and says nothing about it. Where this machine has no system
// bus of its own, the variable's absence is tried too.
TEST(SystemSignals, WithoutASystemBusNothingChangesAndNothingIsSaid) {
  std::vector<std::map<std::string, std::optional<std::string>>> ways = {{}};
  if (!fs::exists("/run/dbus/system_bus_socket") && !fs::exists("/var/run/dbus/system_bus_socket")) {
    ways.push_back({{"DBUS_SYSTEM_BUS_ADDRESS", std::nullopt}});
  }
  for (const auto& env : ways) {
    SCOPED_TRACE(env.empty() ? "an address where nothing listens" : "no address at all");
    GuiHarness harness;
    auto launch_env = install_claude(harness, claude_answers("done"));
    pair_computer(harness);
    launch_env.insert(env.begin(), env.end());
    auto& work = harness.service().work();
    work.set_claim_hold_limit(200ms);
    work.push_job(claude_job("t1"));
    Child program = harness.launch({}, launch_env);
    ASSERT_TRUE(work.wait_for_answer(kPatience)) << program.stderr_text();
    ASSERT_TRUE(work.wait_for_call(WorkEndpoint::claim, 2, kPatience)) << "claims go on after the job";
    program.kill();
    const std::string err = program.stderr_text();
    for (const char* word : {"system bus", "login1", "NetworkManager", "GLib-GIO", "dbus", "network"}) {
      EXPECT_FALSE(has(err, word)) << word << " in:\n" << err;
    }
  }
}

}  // namespace
}  // namespace e2e
