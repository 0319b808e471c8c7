// The status report's text and JSON forms, its exit rule and the proxy as shown.

#include "worker/status_report.h"

#include <gtest/gtest.h>

#include "engines/catalogue.h"

namespace ombrix::worker {
namespace {

engines::EngineStatus ready_claude() {
  engines::EngineStatus status;
  status.engine = engines::find_engine("claude_code");
  status.path = "/home/u/bin/claude";
  status.version = engines::Version{2, 1, 31};
  status.auth = engines::AuthKind::subscription;
  return status;
}

engines::EngineStatus missing_codex() {
  engines::EngineStatus status;
  status.engine = engines::find_engine("codex");
  status.reason = engines::EngineReason::not_found;
  return status;
}

StatusReport paired_report() {
  StatusReport report;
  report.version = "0.2.0";
  report.origin = "http://127.0.0.1:4000/";
  report.health.status = 200;
  report.health.took = std::chrono::milliseconds(7);
  report.device = "device-7";
  report.login_shell = "/bin/bash";
  report.login_shell_path = "/home/u/bin:/usr/bin";
  report.search_path = "/home/u/bin:/usr/bin:/bin";
  report.engines = {ready_claude(), missing_codex()};
  report.proxy = "http://proxy.example:3128";
  report.proxy_source = ProxySource::desktop;
  return report;
}

TEST(StatusReport, TextShowsEveryFieldAligned) {
  const std::string text = status_text(paired_report());
  for (const char* line : {
           "version         0.2.0\n",
           "service         http://127.0.0.1:4000/\n",
           "health          answers (200 in 7 ms)\n",
           "network         available\n",
           "pairing         device device-7\n",
           "login shell     /bin/bash\n",
           "shell PATH      /home/u/bin:/usr/bin\n",
           "search path     /home/u/bin:/usr/bin:/bin\n",
           "proxy           http://proxy.example:3128 (desktop settings)\n",
           "engine          claude_code\n  state         ready\n  version       2.1.31\n"
           "  sign-in       subscription\n  path          /home/u/bin/claude\n",
           "engine          codex\n  state         not ready (not_found)\n  version       unknown\n"
           "  sign-in       none\n  path          not found\n",
       }) {
    EXPECT_NE(text.find(line), std::string::npos) << "missing: " << line << "in:\n" << text;
  }
}

TEST(StatusReport, TextSaysWhatIsMissing) {
  StatusReport report = paired_report();
  report.device.reset();
  report.login_shell_path.reset();
  report.proxy.reset();
  report.proxy_source = ProxySource::none;
  report.health = {std::nullopt, "Couldn't connect to server", std::chrono::milliseconds(1)};
  report.network = false;
  report.device = "a\x1b[2Jb";  // a terminal escape from the pairing file is not passed on
  const std::string text = status_text(report);
  EXPECT_NE(text.find("does not answer (Couldn't connect to server, after 1 ms)"), std::string::npos) << text;
  EXPECT_NE(text.find("none (the login shell gave no PATH)"), std::string::npos);
  EXPECT_NE(text.find("none (direct)"), std::string::npos);
  EXPECT_NE(text.find("network         none\n"), std::string::npos) << text;
  EXPECT_EQ(status_json(report)["network"], false);
  EXPECT_NE(text.find("device a?[2Jb"), std::string::npos);
  report.device.reset();
  EXPECT_NE(status_text(report).find("pairing         not paired\n"), std::string::npos);
}

TEST(StatusReport, JsonCarriesTheSameFields) {
  const nlohmann::json doc = status_json(paired_report());
  EXPECT_EQ(doc["version"], "0.2.0");
  EXPECT_EQ(doc["service"]["origin"], "http://127.0.0.1:4000/");
  EXPECT_EQ(doc["service"]["answers"], true);
  EXPECT_EQ(doc["service"]["status"], 200);
  EXPECT_EQ(doc["service"]["milliseconds"], 7);
  EXPECT_EQ(doc["pairing"], (nlohmann::json{{"device", "device-7"}, {"paired", true}}));
  EXPECT_EQ(doc["loginShell"]["path"], "/home/u/bin:/usr/bin");
  EXPECT_EQ(doc["searchPath"], "/home/u/bin:/usr/bin:/bin");
  EXPECT_EQ(doc["proxy"], "http://proxy.example:3128");
  EXPECT_EQ(doc["proxySource"], "desktop settings");
  EXPECT_EQ(doc["network"], true);
  ASSERT_EQ(doc["engines"].size(), 2u);
  EXPECT_EQ(doc["engines"][0], (nlohmann::json{{"id", "claude_code"}, {"path", "/home/u/bin/claude"},
                                              {"ready", true}, {"reason", nullptr}, {"signIn", "subscription"},
                                              {"version", "2.1.31"}}));
  EXPECT_EQ(doc["engines"][1]["reason"], "not_found");
  EXPECT_EQ(doc["engines"][1]["path"], nullptr);
  EXPECT_EQ(doc["usable"], true);
}

TEST(StatusReport, TheAgentHostAsItRunsInTextAndJson) {
  struct Case {
    const char* name;
    HostStatus host;
    const char* text;
    nlohmann::json json;
  };
  const auto host = [](bool running, bool window, bool paused, std::optional<std::string> engine = {}) {
    return HostStatus{running, window, paused, std::move(engine), std::chrono::seconds(engine ? 42 : 0)};
  };
  const Case cases[] = {
      {"NotRunning", host(false, false, false), "not running",
       {{"running", false}, {"window", false}, {"paused", false}, {"job", nullptr}}},
      {"WithItsWindow", host(true, true, false), "running, window open, taking jobs",
       {{"running", true}, {"window", true}, {"paused", false}, {"job", nullptr}}},
      {"PausedInTheBackground", host(true, false, true), "running in the background, paused",
       {{"running", true}, {"window", false}, {"paused", true}, {"job", nullptr}}},
      {"RunningAJob", host(true, false, true, "claude_code"),
       "running in the background, paused, running a job for claude_code (42 s)",
       {{"running", true}, {"window", false}, {"paused", true},
        {"job", {{"engine", "claude_code"}, {"seconds", 42}}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StatusReport report = paired_report();
    report.host = c.host;
    EXPECT_NE(status_text(report).find("host            " + std::string(c.text) + "\n"), std::string::npos)
        << status_text(report);
    EXPECT_EQ(status_json(report)["host"], c.json);
  }
}

TEST(StatusReport, WaitingAnswersAndTheLastJobInTextAndJson) {
  StatusReport report = paired_report();
  const WallClock::time_point now = WallClock::from_time_t(1'800'000'000);  // 2027-01-15T08:00:00Z
  report.gathered = now;
  EXPECT_NE(status_text(report).find("answers         none waiting\n"), std::string::npos) << status_text(report);
  EXPECT_NE(status_text(report).find("last job        none\n"), std::string::npos);
  EXPECT_EQ(status_json(report)["answers_waiting"], 0);
  EXPECT_EQ(status_json(report)["last_job"], nullptr);

  report.journal.answers_waiting = 2;
  report.journal.oldest_waiting = now - std::chrono::minutes(5);
  report.journal.last_job = PastJob{now - std::chrono::seconds(40), "codex", std::chrono::seconds(12), "timeout"};
  const std::string text = status_text(report);
  EXPECT_NE(text.find("answers         2 waiting, the oldest for 5 min\n"), std::string::npos) << text;
  EXPECT_NE(text.find("last job        codex, failed (timeout) after 12 s, 40 s ago\n"), std::string::npos) << text;
  EXPECT_EQ(status_json(report)["answers_waiting"], 2);
  EXPECT_EQ(status_json(report)["last_job"], (nlohmann::json{{"engine", "codex"},
                                                             {"ended", "2027-01-15T07:59:20Z"},
                                                             {"seconds", 12},
                                                             {"outcome", "timeout"}}));
  report.journal.last_job->outcome = "answer";
  report.journal.last_job->ended = now - std::chrono::hours(3);
  EXPECT_NE(status_text(report).find("last job        codex, answered after 12 s, 3 h ago\n"), std::string::npos)
      << status_text(report);
}

TEST(StatusReport, UsableWhenPairedWithAReadyEngine) {
  StatusReport report = paired_report();
  EXPECT_TRUE(report.usable());
  report.engines = {missing_codex()};
  EXPECT_FALSE(report.usable()) << "no engine ready";
  report = paired_report();
  report.device.reset();
  EXPECT_FALSE(report.usable()) << "not paired";
}

TEST(StatusReport, ProxyUserAndPasswordAreNeverShown) {
  struct Case {
    std::string proxy, shown;
  };
  const Case cases[] = {
      {"http://proxy.example:3128", "http://proxy.example:3128"},
      {"http://user:s3cret@proxy.example:3128", "http://***@proxy.example:3128"},
      {"socks5h://user:p%40ss@127.0.0.1:1080", "socks5h://***@127.0.0.1:1080"},
      // A login that is a token alone.
      {"http://tok3n-secret@proxy.example:8080", "http://***@proxy.example:8080"},
      {"http://user:p@ss@proxy.example:8080", "http://***@proxy.example:8080"},
      {"http://:s3cret@proxy.example:8080", "http://***@proxy.example:8080"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.proxy);
    EXPECT_EQ(shown_proxy(c.proxy), c.shown);
  }
}

}  // namespace
}  // namespace ombrix::worker
