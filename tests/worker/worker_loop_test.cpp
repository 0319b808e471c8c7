// The worker's whole cycle against the development service, with scripted
// claude and codex tools found through a scripted login shell. Waits are
// shortened and back-off sleeps recorded instead of slept, so every behaviour
// runs in milliseconds.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <filesystem>
#include <atomic>
#include <mutex>
#include <thread>

#include "dev_service.h"
#include "platform/signals.h"
#include "support/scratch_dir.h"
#include "work_area.h"
#include "worker/job_journal.h"
#include "worker/worker.h"

namespace ombrix::worker {
namespace {

using namespace std::chrono_literals;
using devservice::Fault;
using devservice::WorkEndpoint;
namespace fs = std::filesystem;

const std::string kTokenA = "omdev_" + std::string(24, 'a');
const std::string kTokenB = "omdev_" + std::string(24, 'b');

constexpr char kClaudeHelp[] =
    "--output-format --mcp-config --strict-mcp-config --tools --allowedTools --no-session-persistence";
constexpr char kCodexHelp[] = "--json --skip-git-repo-check --sandbox --ignore-user-config --ephemeral";

// Answers the three probes; a job run prints `run` (shell text).
std::string tool(const std::string& version, const std::string& help_args, const std::string& help,
                 const std::string& sign_in_args, const std::string& sign_in, const std::string& run) {
  return "case \"$*\" in\n"
         "  --version) echo '" + version + "' ;;\n"
         "  '" + help_args + "') echo '" + help + "' ;;\n"
         "  '" + sign_in_args + "') echo '" + sign_in + "' ;;\n"
         "  *) cat >/dev/null\n" + run + "\n ;;\nesac";
}

std::string claude_tool(const std::string& run, const std::string& sign_in = R"({"loggedIn":true,"authMethod":"claude.ai"})") {
  return tool("2.1.31 (Claude Code)", "--help", kClaudeHelp, "auth status", sign_in, run);
}

std::string codex_tool(const std::string& run) {
  return tool("codex-cli 0.151.0", "exec --help", kCodexHelp, "login status", "Logged in using ChatGPT", run);
}

std::string emit(const std::string& json_line) { return "printf '%s\\n' '" + json_line + "'\n"; }

const std::string kClaudeRun =
    emit(R"({"type":"assistant","message":{"content":[{"type":"text","text":"claude says hi"}]}})") +
    emit(R"({"type":"result","subtype":"success","is_error":false,"result":"claude says hi"})");
const std::string kCodexRun =
    emit(R"({"type":"item.completed","item":{"id":"i","type":"agent_message","text":"codex says hi"}})") +
    emit(R"({"type":"turn.completed","usage":{"input_tokens":1}})");

nlohmann::json job(const std::string& engine, const std::string& turn, int64_t hop) {
  return {{"token", "ommcp_job"}, {"tools", {"read"}}, {"turn", turn},  {"hop", hop},
          {"engine", engine},     {"instructions", "be brief"}, {"prompt", "say hi"}};
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class RecordingSleeper final : public Sleeper {
 public:
  void sleep_for(std::chrono::milliseconds duration) override {
    std::lock_guard lock(mu_);
    slept_.push_back(duration);
  }
  std::vector<std::chrono::milliseconds> slept() const {
    std::lock_guard lock(mu_);
    return slept_;
  }


 private:
  mutable std::mutex mu_;
  std::vector<std::chrono::milliseconds> slept_;
};

class WorkerLoopTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { platform::ignore_sigpipe(); }

  void SetUp() override {
    save_env({"SHELL", "HOME", "TMPDIR"});
    const fs::path bin = dir_.path() / "bin";
    fs::create_directories(bin);
    fs::create_directories(tmp());
    // The login shell names the tools' directory; HOME holds no other tools.
    dir_.script("login-shell", "printf '__OMBRIX_PATH__%s__OMBRIX_PATH__' '" + bin.string() + ":/usr/bin:/bin'");
    ::setenv("SHELL", (dir_.path() / "login-shell").c_str(), 1);
    ::setenv("HOME", dir_.path().c_str(), 1);
    ::setenv("TMPDIR", tmp().c_str(), 1);
    ASSERT_TRUE(service_.start());
    service_.work().set_claim_hold_limit(100ms);
  }

  void TearDown() override {
    stop();
    for (const auto& [name, value] : saved_env_) {
      if (value) ::setenv(name.c_str(), value->c_str(), 1); else ::unsetenv(name.c_str());
    }
  }

  void save_env(std::initializer_list<const char*> names) {
    for (const char* name : names) {
      const char* value = std::getenv(name);
      saved_env_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
    }
  }

  fs::path tmp() const { return dir_.path() / "tmp"; }
  fs::path store_file() const { return dir_.path() / "data" / "agents.json"; }

  void install(const std::string& name, const std::string& body) { dir_.script("bin/" + name, body); }

  void start(std::optional<std::string> token = std::nullopt, std::optional<fs::path> journal = std::nullopt,
             std::function<ClockReading()> clocks = {}) {
    auto origin = url::Url::parse(service_.origin());
    if (!store_) store_ = open_pairing_store(std::get<url::Url>(origin), store_file());
    if (token) store_->pair(*token, "42");
    WorkerOptions options;
    options.clocks = std::move(clocks);
    options.timing = WorkerTiming{.idle_wait = 50ms, .rescan_after = 600s, .backoff_first = 2s, .backoff_max = 60s};
    options.sleeper = &sleeper_;
    // The schedule itself, so that the recorded waits can be compared exactly.
    options.jitter = [](std::chrono::milliseconds scheduled) { return scheduled; };
    options.on_attention = [this](const Attention& attention) {
      std::lock_guard lock(attention_mu_);
      attentions_.push_back(attention);
    };
    options.gate = gate_;
    options.journal = std::move(journal);
    thread_ = std::thread([this, options] { run_worker(store_, "0.2.0", options); });
  }

  // What the worker asked the person to look at, as (kind, engine id) pairs.
  std::vector<std::pair<AttentionKind, std::string>> attentions() {
    std::lock_guard lock(attention_mu_);
    std::vector<std::pair<AttentionKind, std::string>> out;
    for (const Attention& a : attentions_) out.emplace_back(a.kind, a.engine ? std::string(a.engine->id) : "");
    return out;
  }

  void stop() {
    if (!thread_.joinable()) return;
    store_->close();
    service_.stop();  // releases a held claim
    thread_.join();
  }

  // A worker with the program's own back-off, as long as it gets after a long
  // outage, waiting it out after its first report failed.
  void start_backing_off_for_a_minute() {
    install("claude", claude_tool(kClaudeRun));
    work().set_fault(WorkEndpoint::report, Fault::answer(503));
    store_ = open_pairing_store(std::get<url::Url>(url::Url::parse(service_.origin())), store_file());
    store_->pair(kTokenA, "42");
    WorkerOptions options;
    options.timing = WorkerTiming{.idle_wait = 50ms, .rescan_after = 600s, .backoff_first = 60s, .backoff_max = 60s};
    thread_ = std::thread([this, options] { run_worker(store_, "0.2.0", options); });
    ASSERT_TRUE(wait(WorkEndpoint::report, 0));
  }

  devservice::WorkArea& work() { return service_.work(); }
  void expect_answer_then_fresh_report(const nlohmann::json& the_job, const std::string& answer);

  std::optional<devservice::WorkCall> wait(WorkEndpoint endpoint, size_t index) {
    return work().wait_for_call(endpoint, index, 20s);
  }

  testing::ScratchDir dir_;
  devservice::DevService service_;
  RecordingSleeper sleeper_;
  std::shared_ptr<PairingStore> store_;
  std::shared_ptr<WorkGate> gate_ = std::make_shared<WorkGate>();
  std::thread thread_;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_env_;
  std::mutex attention_mu_;
  std::vector<Attention> attentions_;  // guarded by attention_mu_
};

using AttentionList = std::vector<std::pair<AttentionKind, std::string>>;

TEST_F(WorkerLoopTest, UnpairedWorkerIsSilentUntilAPairingThenScansReportsAndClaims) {
  install("claude", claude_tool(kClaudeRun));
  start();
  std::this_thread::sleep_for(300ms);
  EXPECT_TRUE(service_.requests().empty()) << "an unpaired worker makes no request";

  store_->pair(kTokenA, "42");
  auto report = wait(WorkEndpoint::report, 0);
  ASSERT_TRUE(report);
  EXPECT_EQ(report->token, kTokenA);
  EXPECT_EQ(report->body,
            R"({"app":"0.2.0","engines":{"claude_code":{"auth":"subscription","ready":true,"reason":null,)"
            R"("version":"2.1.31"},"codex":{"auth":null,"ready":false,"reason":"not_found","version":null}},)"
            R"("platform":"linux"})");
  auto claim = wait(WorkEndpoint::claim, 0);
  ASSERT_TRUE(claim);
  EXPECT_EQ(claim->body, R"({"wait":20})");
  EXPECT_EQ(claim->token, kTokenA);
}

TEST_F(WorkerLoopTest, RunsClaudeAndCodexJobsAndAnswersWithTheirTurnAndHop) {
  install("claude", claude_tool(kClaudeRun));
  install("codex", codex_tool(kCodexRun));
  work().push_job(job("claude_code", "turn-1", -1));
  work().push_job(job("codex", "turn-2", 9007199254740993));
  start(kTokenA);

  auto first = work().wait_for_answer(30s, 0);
  auto second = work().wait_for_answer(30s, 1);
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->body, R"({"hop":-1,"text":"claude says hi","turn":"turn-1"})");
  EXPECT_EQ(second->body, R"({"hop":9007199254740993,"text":"codex says hi","turn":"turn-2"})");
  EXPECT_EQ(first->token, kTokenA);
  ASSERT_TRUE(wait(WorkEndpoint::claim, 2)) << "claims again after answering";
  EXPECT_TRUE(fs::is_empty(tmp())) << "no workspace survives a job";
  EXPECT_EQ(attentions(), AttentionList{}) << "an answered job needs nobody's attention";
}

// A job that fails because the engines changed is answered, then the worker
// scans and reports again before it claims.
void WorkerLoopTest::expect_answer_then_fresh_report(const nlohmann::json& the_job, const std::string& answer) {
  work().push_job(the_job);
  start(kTokenA);
  auto answered = work().wait_for_answer(30s);
  ASSERT_TRUE(answered);
  EXPECT_EQ(answered->body, answer);
  EXPECT_TRUE(wait(WorkEndpoint::report, 1)) << "the worker scans and reports again";
}

TEST_F(WorkerLoopTest, JobForAnEngineThatIsNotReadyIsEngineMissingAndRescans) {
  install("claude", claude_tool(kClaudeRun));
  expect_answer_then_fresh_report(job("codex", "t", 1), R"({"failed":"engine_missing","hop":1,"turn":"t"})");
  EXPECT_EQ(attentions(), (AttentionList{{AttentionKind::engine_missing, "codex"}}));
}

TEST_F(WorkerLoopTest, ToolThatIsSignedOutIsReportedSoAndRescans) {
  install("claude", claude_tool("echo 'Please run /login' >&2; exit 1"));
  expect_answer_then_fresh_report(job("claude_code", "t", 2), R"({"failed":"signed_out","hop":2,"turn":"t"})");
  EXPECT_EQ(attentions(), (AttentionList{{AttentionKind::signed_out, "claude_code"}}));
}

TEST_F(WorkerLoopTest, InvalidJobIsReportedOnStderrAndNotAnswered) {
  install("claude", claude_tool(kClaudeRun));
  work().push_job(job("claude", "t", 1));  // no such engine
  ::testing::internal::CaptureStderr();
  start(kTokenA);
  ASSERT_TRUE(wait(WorkEndpoint::claim, 1)) << "claims again at once";
  stop();
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("ombrix: could not read a job from ombrix\n"),
            std::string::npos);
  EXPECT_TRUE(work().answers().empty());
}

TEST_F(WorkerLoopTest, NoClaimWhenRefusedOrNotAllowed) {
  install("claude", claude_tool(kClaudeRun));
  work().set_allowed(false);
  start(kTokenA);
  ASSERT_TRUE(wait(WorkEndpoint::report, 0));
  std::this_thread::sleep_for(300ms);  // several idle waits of 50 ms
  EXPECT_TRUE(work().claims().empty()) << "not allowed: no claim";
  EXPECT_EQ(work().reports().size(), 1u) << "idle: no new report before the rescan period";

  store_->wake();
  work().set_allowed(true);
  work().set_refusal(true, nullptr);  // a null refusal is a refusal too
  ASSERT_TRUE(wait(WorkEndpoint::report, 1)) << "a wake-up scans and reports at once";
  ASSERT_TRUE(wait(WorkEndpoint::claim, 0));
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(work().claims().size(), 1u) << "refused: no further claim while idle";
}

TEST_F(WorkerLoopTest, PauseLetsTheClaimUnderWayFinishAndItsJobRunButStartsNoOtherClaim) {
  install("claude", claude_tool(kClaudeRun));
  work().set_claim_hold_limit(20s);
  std::vector<WorkGate::Activity> seen;
  std::mutex seen_mu;
  gate_->set_observer([&] {
    std::lock_guard lock(seen_mu);
    seen.push_back(gate_->activity());
  });
  start(kTokenA);
  ASSERT_TRUE(wait(WorkEndpoint::claim, 0)) << "the service holds this claim open";
  gate_->set_paused(true);
  work().push_job(job("claude_code", "t", 1));  // the held claim takes it

  auto answered = work().wait_for_answer(30s);
  ASSERT_TRUE(answered) << "the job that the claim under way brought runs";
  EXPECT_EQ(answered->body, R"({"hop":1,"text":"claude says hi","turn":"t"})");
  // The worker goes idle once the answer is out; on a loaded machine that
  // may come a moment after the service has it.
  for (auto deadline = std::chrono::steady_clock::now() + 30s; std::chrono::steady_clock::now() < deadline;
       std::this_thread::sleep_for(10ms)) {
    std::lock_guard lock(seen_mu);
    if (seen.size() >= 3) break;
  }
  std::this_thread::sleep_for(300ms);  // several idle waits of 50 ms, in which no claim may start
  EXPECT_EQ(work().claims().size(), 1u) << "no claim starts while paused";
  {
    std::lock_guard lock(seen_mu);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_TRUE(seen[0].busy && !seen[0].engine) << "claiming";
    EXPECT_EQ(seen[1].engine, "claude_code") << "running the job";
    EXPECT_EQ(seen[2], WorkGate::Activity{}) << "idle once answered";
  }

  gate_->set_paused(false);
  store_->wake();
  EXPECT_TRUE(wait(WorkEndpoint::claim, 1)) << "claims again once resumed";
  stop();  // before the observer's record goes
}

TEST_F(WorkerLoopTest, AHoldWaitsLikeAPauseAndIsLiftedOnItsOwn) {
  install("claude", claude_tool(kClaudeRun));
  gate_->set_paused(true);
  gate_->set_held(true);
  start(kTokenA);
  ASSERT_TRUE(wait(WorkEndpoint::report, 0));
  gate_->set_paused(false);
  store_->wake();
  ASSERT_TRUE(wait(WorkEndpoint::report, 1));
  std::this_thread::sleep_for(300ms);
  EXPECT_TRUE(work().claims().empty()) << "held: no claim though not paused";
  gate_->set_held(false);
  store_->wake();
  EXPECT_TRUE(wait(WorkEndpoint::claim, 0));
}

TEST_F(WorkerLoopTest, UnauthorizedClaimForgetsThePairingAndGoesQuiet) {
  install("claude", claude_tool(kClaudeRun));
  work().set_fault(WorkEndpoint::claim, Fault::answer(401));
  start(kTokenA);
  ASSERT_TRUE(wait(WorkEndpoint::claim, 0));
  EXPECT_TRUE([&] {
    for (int i = 0; i < 200 && fs::exists(store_file()); ++i) std::this_thread::sleep_for(10ms);
    return !fs::exists(store_file());
  }()) << "agents.json is deleted";
  EXPECT_EQ(store_->paired_device(), std::nullopt);
  const size_t seen = service_.requests().size();
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(service_.requests().size(), seen) << "no traffic without a pairing";
  EXPECT_EQ(attentions(), (AttentionList{{AttentionKind::pairing_refused, ""}}));
}

TEST_F(WorkerLoopTest, ANewPairingUnpairsTheReplacedToken) {
  install("claude", claude_tool(kClaudeRun));
  start(kTokenA);
  ASSERT_TRUE(wait(WorkEndpoint::claim, 0));
  store_->pair(kTokenB, "43");
  auto unpair = wait(WorkEndpoint::unpair, 0);
  ASSERT_TRUE(unpair);
  EXPECT_EQ(unpair->token, kTokenA);
  EXPECT_EQ(unpair->body, "{}");
  auto report = wait(WorkEndpoint::report, 1);
  ASSERT_TRUE(report);
  EXPECT_EQ(report->token, kTokenB);
}

TEST_F(WorkerLoopTest, BackOffDoublesToAMinuteAndRestartsAfterAnAnsweredClaim) {
  install("claude", claude_tool(kClaudeRun));
  Fault failing = Fault::answer(503);
  failing.times = 7;
  work().set_fault(WorkEndpoint::report, failing);
  failing.times = 1;
  work().set_fault(WorkEndpoint::claim, failing);
  ::testing::internal::CaptureStderr();
  start(kTokenA);

  ASSERT_TRUE(wait(WorkEndpoint::claim, 1)) << "the second claim gets an answer";
  work().set_fault(WorkEndpoint::claim, failing);  // the third claim fails again
  ASSERT_TRUE(wait(WorkEndpoint::claim, 3));
  stop();
  const std::string err = ::testing::internal::GetCapturedStderr();

  const std::vector<std::chrono::milliseconds> expected = {2s, 4s, 8s, 16s, 32s, 60s, 60s, 60s, 2s};
  auto slept = sleeper_.slept();
  ASSERT_GE(slept.size(), expected.size());
  slept.resize(expected.size());
  EXPECT_EQ(slept, expected);
  EXPECT_NE(err.find("ombrix: could not report to ombrix: ombrix answered 503\n"), std::string::npos);
  EXPECT_NE(err.find("ombrix: could not ask ombrix for work: ombrix answered 503\n"), std::string::npos);
}

struct AnswerRetryCase {
  const char* name;
  int failures;  // calls to agent-answer that fail before one is taken; 0: all
  int status;
  size_t calls;  // calls the service sees
  std::vector<std::chrono::milliseconds> waits;
  const char* line;  // expected on stderr, or null for none
};

class AnswerRetryTest : public WorkerLoopTest, public ::testing::WithParamInterface<AnswerRetryCase> {};

TEST_P(AnswerRetryTest, AnAnswerIsSentUntilTheServiceDecidesAndNothingIsClaimedMeanwhile) {
  const AnswerRetryCase& tc = GetParam();
  install("claude", claude_tool(kClaudeRun));
  Fault failing = Fault::answer(tc.status);
  failing.times = tc.failures;
  work().set_fault(WorkEndpoint::answer, failing);
  work().push_job(job("claude_code", "turn-7", 7));
  ::testing::internal::CaptureStderr();
  start(kTokenA);
  ASSERT_TRUE(wait(WorkEndpoint::answer, tc.calls - 1));
  ASSERT_TRUE(wait(WorkEndpoint::claim, 1)) << "the worker goes on to the next claim";
  stop();
  const std::string err = ::testing::internal::GetCapturedStderr();

  const auto answers = work().answers();
  ASSERT_EQ(answers.size(), tc.calls) << "nothing is sent again once the service decided";
  for (const auto& answer : answers) EXPECT_EQ(answer.body, R"({"hop":7,"text":"claude says hi","turn":"turn-7"})");
  EXPECT_EQ(sleeper_.slept(), tc.waits) << "the tries follow the back-off";
  // The second claim came after the last try: none while the answer waited.
  std::vector<std::string> order;
  for (const auto& request : service_.requests()) {
    if (request.path.ends_with("agent-claim") || request.path.ends_with("agent-answer")) order.push_back(request.path);
  }
  ASSERT_GE(order.size(), tc.calls + 2);
  for (size_t i = 1; i <= tc.calls; ++i) EXPECT_TRUE(order[i].ends_with("agent-answer")) << i;
  if (tc.line) {
    EXPECT_NE(err.find(tc.line), std::string::npos) << err;
  } else {
    EXPECT_EQ(err.find("could not send"), std::string::npos) << err;
  }
}

using std::chrono::milliseconds;
INSTANTIATE_TEST_SUITE_P(
    Outcomes, AnswerRetryTest,
    ::testing::Values(
        AnswerRetryCase{"TwoOutages", 2, 503, 3, {2s, 4s}, "ombrix: ombrix cannot take a job's answer now"},
        AnswerRetryCase{"SlowDown", 1, 429, 2, {2s}, nullptr},
        AnswerRetryCase{"RequestTimeout", 1, 408, 2, {2s}, nullptr},
        // Two minutes of 503 at the program's schedule: 2+4+8+16+32+60 s.
        AnswerRetryCase{"ALongOutage", 6, 503, 7, {2s, 4s, 8s, 16s, 32s, 60s}, nullptr},
        AnswerRetryCase{"Rejected", 0, 400, 1, {}, "ombrix: could not send a job's answer to ombrix: ombrix answered 400\n"},
        AnswerRetryCase{"NotFound", 0, 404, 1, {}, "ombrix: could not send a job's answer to ombrix: ombrix answered 404\n"}),
    [](const ::testing::TestParamInfo<AnswerRetryCase>& info) { return std::string(info.param.name); });

// A journal left by an earlier run, as that run's own journal wrote it.
void leave_journal(const fs::path& folder, const std::string& origin) {
  JobJournal earlier(folder);
  (void)earlier.recover();
  const std::string waiting = earlier.claimed(origin, "42", "claude_code", "waiting", 1);
  earlier.ended(waiting, nlohmann::json::parse(R"({"hop":1,"text":"kept","turn":"waiting"})"), "answer",
                std::chrono::seconds(3));
  (void)earlier.claimed(origin, "42", "codex", "killed-mid-job", 2);
  const std::string other = earlier.claimed(origin, "17", "claude_code", "other-pairing", 3);
  earlier.ended(other, nlohmann::json::parse(R"({"hop":3,"text":"x","turn":"other-pairing"})"), "answer",
                std::chrono::seconds(1));
  // One that ended 25 hours ago, as the journal writes it.
  const auto ms = [](std::chrono::system_clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
  };
  const auto ended = std::chrono::system_clock::now() - std::chrono::hours(25);
  const nlohmann::json old = {{"version", 1},       {"origin", origin}, {"device", "42"},
                              {"engine", "codex"},  {"turn", "too-old"}, {"hop", 4},
                              {"claimed", ms(ended)}, {"ended", ms(ended)}, {"seconds", 1},
                              {"outcome", "answer"},
                              {"answer", {{"hop", 4}, {"text", "late"}, {"turn", "too-old"}}}};
  std::ofstream(folder / "job-1-old.json") << old.dump();
  fs::permissions(folder / "job-1-old.json", fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(WorkerLoopTest, AtStartWaitingAnswersAndJobsKilledMidRunAreAnsweredBeforeTheFirstClaim) {
  install("claude", claude_tool(kClaudeRun));
  const fs::path folder = dir_.path() / "state" / "journal";
  leave_journal(folder, service_.origin() + "/");
  ::testing::internal::CaptureStderr();
  start(kTokenA, folder);
  ASSERT_TRUE(wait(WorkEndpoint::claim, 0));
  stop();
  const std::string err = ::testing::internal::GetCapturedStderr();

  std::vector<std::string> bodies;
  for (const auto& answer : work().answers()) {
    EXPECT_EQ(answer.token, kTokenA);
    bodies.push_back(answer.body);
  }
  EXPECT_EQ(bodies, (std::vector<std::string>{R"({"hop":1,"text":"kept","turn":"waiting"})",
                                              R"({"failed":"engine_failed","hop":2,"turn":"killed-mid-job"})"}));
  const auto requests = service_.requests();
  const auto first_claim = std::find_if(requests.begin(), requests.end(),
                                        [](const auto& r) { return r.path.ends_with("agent-claim"); });
  EXPECT_EQ(std::count_if(requests.begin(), first_claim, [](const auto& r) { return r.path.ends_with("agent-answer"); }), 2)
      << "both answers went before the first claim";
  EXPECT_NE(err.find("ombrix: dropped a job's answer: the pairing that claimed the job is gone (claude_code, hop 3)\n"),
            std::string::npos)
      << err;
  EXPECT_NE(err.find("ombrix: gave up a job's answer that ombrix could not take for 24 hours (codex, hop 4)\n"),
            std::string::npos)
      << err;
  const JournalSummary left = read_journal(folder);
  EXPECT_EQ(left.answers_waiting, 0u);
  ASSERT_TRUE(left.last_job);
  EXPECT_EQ(left.last_job->outcome, "engine_failed");
}

TEST_F(WorkerLoopTest, TheJournalIsPrivateAndKeepsOnlyAShortHistoryOnceAnswered) {
  install("claude", claude_tool(kClaudeRun));
  const fs::path folder = dir_.path() / "state" / "journal";
  work().set_fault(WorkEndpoint::answer, Fault::answer(503));
  work().push_job(job("claude_code", "t", 5));
  start(kTokenA, folder);
  ASSERT_TRUE(wait(WorkEndpoint::answer, 1));
  // While the service refuses it, the answer waits on the disk, private.
  EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all);
  size_t records = 0;
  for (const auto& entry : fs::directory_iterator(folder)) {
    EXPECT_EQ(entry.status().permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write)
        << entry.path();
    if (entry.path().filename().string().starts_with("job-")) {
      ++records;
      const std::string text = read_file(entry.path());
      EXPECT_NE(text.find("claude says hi"), std::string::npos) << "the answer body is kept";
      EXPECT_EQ(text.find("say hi"), std::string::npos) << "never the prompt";
      EXPECT_EQ(text.find("be brief"), std::string::npos) << "never the instructions";
      EXPECT_EQ(text.find("ommcp_job"), std::string::npos) << "never the job's token";
      EXPECT_EQ(text.find(kTokenA), std::string::npos) << "never the pairing's token";
    }
  }
  EXPECT_EQ(records, 1u);
  EXPECT_EQ(read_journal(folder).answers_waiting, 1u);
  work().clear_faults();
  ASSERT_TRUE(wait(WorkEndpoint::claim, 1));
  stop();
  EXPECT_EQ(read_journal(folder).answers_waiting, 0u);
  for (const auto& entry : fs::directory_iterator(folder)) {
    EXPECT_FALSE(entry.path().filename().string().starts_with("job-")) << "a delivered record goes: " << entry.path();
  }
  const auto last = read_journal(folder).last_job;
  ASSERT_TRUE(last);
  EXPECT_EQ(last->engine, "claude_code");
  EXPECT_EQ(last->outcome, "answer");
}

TEST_F(WorkerLoopTest, DamagedRecordsAreSetAsideWithOneLineEachAndTheWorkerGoesOn) {
  install("claude", claude_tool(kClaudeRun));
  const fs::path folder = dir_.path() / "state" / "journal";
  fs::create_directories(folder);
  dir_.write("state/journal/job-1-truncated.json", R"({"version":1,"origin":"http://x/","dev)", 0600);
  fs::create_directory(folder / "job-2-directory.json");
  ASSERT_EQ(::mkfifo((folder / "job-3-fifo.json").c_str(), 0600), 0);
  // A link to a file that is not the journal's (another user's, say).
  fs::create_symlink("/etc/passwd", folder / "job-4-link.json");
  {
    // 1 GiB of nothing: a sparse file, never read.
    std::ofstream huge(folder / "job-5-huge.json");
    huge.close();
    fs::resize_file(folder / "job-5-huge.json", std::uintmax_t{1} << 30);
  }
  dir_.write("state/journal/history.json", "garbage", 0600);
  // A well-formed record that another user put there (only root can make one).
  const bool as_root = ::geteuid() == 0;
  if (as_root) {
    dir_.write("state/journal/job-6-others.json",
               R"({"version":1,"origin":"http://x/","device":"42","engine":"codex","turn":"t","hop":1,"claimed":1})",
               0600);
    ASSERT_EQ(::chown((folder / "job-6-others.json").c_str(), 65534, 65534), 0);
  }
  work().push_job(job("claude_code", "t", 1));
  ::testing::internal::CaptureStderr();
  start(kTokenA, folder);
  ASSERT_TRUE(work().wait_for_answer(30s));
  stop();
  const std::string err = ::testing::internal::GetCapturedStderr();
  for (const char* name : {"job-1-truncated.json (not a job record)", "job-2-directory.json (not a regular file)",
                           "job-3-fifo.json (not a regular file)", "job-4-link.json (a symbolic link)",
                           "job-5-huge.json (too large)", "history.json (not a history)"}) {
    const std::string line = std::string("ombrix: set aside ") + name + " from the job journal as ";
    EXPECT_NE(err.find(line), std::string::npos) << line << "\n" << err;
    EXPECT_EQ(err.find(line), err.rfind(line)) << "one line: " << line;
  }
  if (as_root) {
    EXPECT_NE(err.find("ombrix: set aside job-6-others.json (another user's file)"), std::string::npos) << err;
  }
  EXPECT_EQ(work().answers().size(), 1u) << "nothing of the damaged records was sent";
  EXPECT_TRUE(fs::exists("/etc/passwd")) << "a link's target is never touched";
  EXPECT_EQ(std::distance(fs::directory_iterator(folder / "set-aside"), fs::directory_iterator()), as_root ? 7 : 6);
}

TEST_F(WorkerLoopTest, AJournalThatCannotBeWrittenCostsOneLineAndTheAnswerStillGoesOut) {
  install("claude", claude_tool(kClaudeRun));
  const fs::path folder = dir_.path() / "state" / "journal";
  ::testing::internal::CaptureStderr();
  start(kTokenA, folder);
  ASSERT_TRUE(wait(WorkEndpoint::claim, 0)) << "the journal is open";
  // Whatever stops the writes (a full disk; here, root's powers being what
  // they are, a file where the folder was) stops them from now on.
  fs::rename(folder, dir_.path() / "state" / "moved");
  dir_.write("state/journal", "not a folder", 0600);
  work().push_job(job("claude_code", "t", 9));
  auto answered = work().wait_for_answer(30s);
  ASSERT_TRUE(wait(WorkEndpoint::claim, 2)) << "the program goes on";
  stop();
  const std::string err = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(answered);
  EXPECT_EQ(answered->body, R"({"hop":9,"text":"claude says hi","turn":"t"})");
  const std::string line = "ombrix: could not record a job in the journal: Not a directory; its answer is kept in memory only\n";
  EXPECT_NE(err.find(line), std::string::npos) << err;
  EXPECT_EQ(err.find("ombrix: could not record"), err.rfind("ombrix: could not record")) << "one line: " << err;
}

// A claim held over a sleep or on a network that went away waits on a dead
// connection: a retry drops it and claims again at once, without a back-off
// and without a line on standard error.
TEST_F(WorkerLoopTest, ARetryAbandonsTheHeldClaimAndClaimsAgainAtOnce) {
  install("claude", claude_tool(kClaudeRun));
  work().set_claim_hold_limit(60s);
  ::testing::internal::CaptureStderr();
  start(kTokenA);
  ASSERT_TRUE(wait(WorkEndpoint::claim, 0));
  const auto asked = std::chrono::steady_clock::now();
  store_->retry_now(RetryCause::network_changed);
  ASSERT_TRUE(wait(WorkEndpoint::claim, 1));
  EXPECT_LT(std::chrono::steady_clock::now() - asked, 5s) << "not after the service's hold of a minute";
  EXPECT_EQ(work().reports().size(), 1u) << "a network change claims again without a report";

  store_->retry_now(RetryCause::resumed);
  ASSERT_TRUE(wait(WorkEndpoint::report, 1)) << "after a resume the worker reports first";
  ASSERT_TRUE(wait(WorkEndpoint::claim, 2));
  stop();
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(err.find("could not"), std::string::npos) << err;
  EXPECT_TRUE(sleeper_.slept().empty()) << "an abandoned claim is not a failure";
}

// logind does not announce every resume: the clocks' jump counts as one.
TEST_F(WorkerLoopTest, AJumpBetweenTheClocksIsTakenForAResume) {
  install("claude", claude_tool(kClaudeRun));
  work().set_claim_hold_limit(60s);
  std::atomic<bool> slept = false;
  start(kTokenA, std::nullopt, [&slept] {
    ClockReading now = read_system_clocks();
    if (slept) now.boottime += std::chrono::hours(1);
    return now;
  });
  ASSERT_TRUE(wait(WorkEndpoint::claim, 0));
  slept = true;  // an hour passed on the boot clock alone
  ASSERT_TRUE(wait(WorkEndpoint::report, 1)) << "the held claim was dropped and the worker reported again";
  ASSERT_TRUE(wait(WorkEndpoint::claim, 1));
  EXPECT_EQ(work().reports().size(), 2u) << "one sleep, one resume";
}

// Without a network no call could get through: none is made, so the back-off
// does not grow, and the network's return brings the report at once.
TEST_F(WorkerLoopTest, WithoutANetworkNoCallIsMadeUntilItIsBack) {
  install("claude", claude_tool(kClaudeRun));
  Fault failing = Fault::answer(503);
  failing.times = 2;
  work().set_fault(WorkEndpoint::report, failing);
  store_ = open_pairing_store(std::get<url::Url>(url::Url::parse(service_.origin())), store_file());
  store_->set_network_usable(false);
  ::testing::internal::CaptureStderr();
  start(kTokenA);
  std::this_thread::sleep_for(300ms);
  EXPECT_TRUE(work().reports().empty());
  EXPECT_TRUE(work().unpairs().empty());
  EXPECT_TRUE(sleeper_.slept().empty());

  // The retry is asked for before the network is usable, so that the worker
  // takes it with its first pass: asked for later, it could come between the
  // two failed reports and start the back-off over, as it should.
  store_->retry_now(RetryCause::network_changed);
  store_->set_network_usable(true);
  ASSERT_TRUE(wait(WorkEndpoint::claim, 0));
  store_->set_network_usable(false);  // the program may end while there is no network
  stop();
  (void)::testing::internal::GetCapturedStderr();
  EXPECT_EQ(work().reports().size(), 3u);
  EXPECT_EQ(sleeper_.slept(), (std::vector<std::chrono::milliseconds>{2s, 4s})) << "the back-off starts at its first step";
}

// The program's own back-off, a minute long, ends when a retry is asked for.
TEST_F(WorkerLoopTest, ARetryEndsABackOffAtOnce) {
  ::testing::internal::CaptureStderr();
  ASSERT_NO_FATAL_FAILURE(start_backing_off_for_a_minute());
  const auto asked = std::chrono::steady_clock::now();
  store_->retry_now(RetryCause::network_changed);
  ASSERT_TRUE(wait(WorkEndpoint::report, 1));
  EXPECT_LT(std::chrono::steady_clock::now() - asked, 10s) << "not after the minute's back-off";
  stop();
  (void)::testing::internal::GetCapturedStderr();
}

TEST_F(WorkerLoopTest, ClosingEndsABackOffAtOnce) {
  ::testing::internal::CaptureStderr();
  ASSERT_NO_FATAL_FAILURE(start_backing_off_for_a_minute());
  std::this_thread::sleep_for(200ms);

  const auto before = std::chrono::steady_clock::now();
  stop();
  EXPECT_LT(std::chrono::steady_clock::now() - before, 10s) << "a minute's back-off ends with the program";
  EXPECT_EQ(work().reports().size(), 1u) << "the worker was backing off, not reporting again";
  (void)::testing::internal::GetCapturedStderr();
}

}  // namespace
}  // namespace ombrix::worker
