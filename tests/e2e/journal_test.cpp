// No job's answer is lost to the program's death: the real program in the
// background, killed with SIGKILL while the service refuses an answer or while
// a job runs, and started again; and the status icon saying how the last job
// ended, in English and in German.

#include <gtest/gtest.h>

#include <fstream>

#include "agent_tools.h"
#include "harness.h"
#include "status_watcher.h"
#include "work_area.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;
using devservice::Fault;
using devservice::WorkEndpoint;

// Compared with a recorded request's path by plain equality in work_calls, so a request counts
// only when its path is exactly one of these two.
constexpr char kAnswerPath[] = "/api/assist/agent-answer";
constexpr char kClaimPath[] = "/api/assist/agent-claim";

// The requests to the work endpoints from `from` on, as "claim" or
// "answer <status> <body>".
std::vector<std::string> work_calls(devservice::DevService& service, size_t from = 0) {
  // Requests to other paths are skipped, so the first entry is the first work request from `from`
  // on, not the first request of any sort. A `from` at the end of the record gives an empty list.
  std::vector<std::string> out;
  // Held in a local so that the loop's bound and its elements come from one reading, while the
  // service may go on recording.
  const auto requests = service.requests();
  for (size_t i = from; i < requests.size(); ++i) {
    if (requests[i].path == kClaimPath) out.push_back("claim");
    if (requests[i].path == kAnswerPath) {
      // The status is the one the service replied with, so an answer refused with 503 and the same
      // answer accepted with 200 give different strings, and a count of "answer 200 …" takes in
      // accepted ones alone.
      out.push_back("answer " + std::to_string(requests[i].status) + " " + requests[i].body);
    }
  }
  return out;
}

TEST(Journal, KilledWhileTheServiceRefusesAnAnswerANewStartSendsItBeforeItsFirstClaim) {
  GuiHarness harness;
  auto env = install_claude(harness, claude_answers("kept"));
  pair_computer(harness);
  harness.service().work().set_claim_hold_limit(std::chrono::milliseconds(200));
  // Set before the program starts, so that the very first attempt to deliver the answer meets the
  // 503.
  harness.service().work().set_fault(WorkEndpoint::answer, Fault::answer(503));
  harness.service().work().push_job(claude_job("t1"));
  {
    Child host = harness.launch({"--background"}, env);
    // A recorded answer request proves that the job has ended and its delivery was tried; killed
    // any earlier, the program might still be running the job, which is the next test's case.
    ASSERT_TRUE(eventually([&] { return !harness.service().requests_to(kAnswerPath).empty(); }))
        << host.stderr_text();
    // Kills the group and reaps the process, so the first host is gone before the faults are
    // cleared and cannot deliver the answer itself.
    host.kill();
  }
  const std::string body = R"({"hop":1,"text":"kept","turn":"t1"})";
  EXPECT_EQ(harness.service().requests_to(kAnswerPath).front().body, body);
  harness.service().work().clear_faults();
  // Taken between the two hosts' lives: whatever the record holds from this index on comes from
  // the second one.
  const size_t before = harness.service().requests().size();

  Child host = harness.launch({"--background"}, env);
  // Waits for a claim rather than for the answer: once a claim is recorded, whatever went out
  // before it is recorded as well, and the order can be judged.
  ASSERT_TRUE(eventually([&] {
    const auto calls = work_calls(harness.service(), before);
    return std::find(calls.begin(), calls.end(), "claim") != calls.end();
  })) << host.stderr_text();
  const auto calls = work_calls(harness.service(), before);
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.front(), "answer 200 " + body) << "the answer goes first, with the same body";
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "answer 200 " + body), 1);
}

TEST(Journal, KilledWhileAJobRunsTheServiceHearsEngineFailedForItOnceAfterANewStart) {
  GuiHarness harness;
  const fs::path pids = harness.home() / "tool-pids";
  auto env = install_claude(harness, "sleep 300 & echo $! > '" + pids.string() + "'; wait");
  pair_computer(harness);
  harness.service().work().set_claim_hold_limit(std::chrono::milliseconds(200));
  harness.service().work().push_job(claude_job("mid-run"));
  {
    Child host = harness.launch({"--background"}, env);
    // The shell creates the file before echo writes to it, so existence alone would not show that
    // the command got that far.
    ASSERT_TRUE(eventually([&] { return fs::exists(pids) && fs::file_size(pids) > 0; })) << host.stderr_text();
    host.kill();
  }
  EXPECT_TRUE(harness.service().requests_to(kAnswerPath).empty());
  const size_t before = harness.service().requests().size();

  Child host = harness.launch({"--background"}, env);
  // Two claims, not one: a second failure report sent after the first claim would then have had
  // time to show up in the count below.
  ASSERT_TRUE(eventually([&] {
    const auto calls = work_calls(harness.service(), before);
    return std::count(calls.begin(), calls.end(), "claim") >= 2;
  })) << host.stderr_text();
  const auto calls = work_calls(harness.service(), before);
  const std::string failed = R"(answer 200 {"failed":"engine_failed","hop":1,"turn":"mid-run"})";
  EXPECT_EQ(calls.front(), failed) << "before the first claim";
  EXPECT_EQ(std::count(calls.begin(), calls.end(), failed), 1) << "once";
}

TEST(Journal, TheStatusIconSaysHowTheLastJobEndedInThePersonsLanguage) {
  struct Case {
    const char* name;
    std::map<std::string, std::optional<std::string>> language;
    const char* last_job;
  };
  const Case cases[] = {
      {"English", {}, "Last job: claude answered at "},
      {"German", in_language("de"), "Letzter Auftrag: claude hat um "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GuiHarness harness;
    auto env = install_claude(harness, claude_answers("a secret answer"));
    // insert keeps a value already in `env`, so the language only adds variables that
    // install_claude did not set.
    env.insert(c.language.begin(), c.language.end());
    pair_computer(harness);
    harness.service().work().push_job(claude_job("t"));
    StatusWatcher watcher(harness.bus_address());
    Child host = harness.launch({"--background"}, env);
    ASSERT_TRUE(watcher.wait_for_item(kPatience)) << host.stderr_text();
    const std::string item = watcher.items().at(0);
    ASSERT_TRUE(eventually([&] { return watcher.tooltip(item).find(c.last_job) != std::string::npos; }))
        << watcher.tooltip(item);
    const auto menu = watcher.menu(item);
    ASSERT_FALSE(menu.empty());
    // rfind with position 0 finds the text only at the very start, so this is a test for a prefix;
    // the time that follows it varies and is left out.
    EXPECT_EQ(menu.front().label.rfind(c.last_job, 0), 0u) << menu.front().label;
    EXPECT_EQ(watcher.tooltip(item).find("secret"), std::string::npos) << "never a word of the answer";
  }
}

}  // namespace
}  // namespace e2e
