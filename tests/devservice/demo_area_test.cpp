/*
 * Runs a real DevService on loopback and checks the demo endpoints over HTTP. The tests play both
 * sides: request() acts as the demo page that asks for pairings and jobs, and post_work() acts as
 * the computer that reports, claims and answers with a bearer token. What one side does is then
 * read back through /api/demo/state or directly from the service's work area. Every test gets a
 * fixture and service of its own, so job turns start again at demo-1 and no report or queue
 * carries over.
 */
#include "demo_area.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "dev_service.h"
#include "mcp_area.h"
#include "work_area.h"

namespace devservice {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

// A status of 0 means that no HTTP answer arrived, so a comparison with an expected status fails
// instead of crashing.
struct Reply {
  int status = 0;
  json body;
};

class DemoAreaTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(service_.start()); }

  // Any method other than "GET" is sent as a POST, and a GET ignores the body and the content
  // type.
  Reply request(const std::string& method, const std::string& path, const std::string& body = "",
                httplib::Headers headers = {}, const std::string& content_type = "application/json") const {
    httplib::Client client("127.0.0.1", service_.port());
    client.set_read_timeout(30, 0);
    httplib::Result result = method == "GET" ? client.Get(path.c_str(), headers)
                                             : client.Post(path.c_str(), headers, body, content_type.c_str());
    if (!result) return {};
    // With exceptions turned off, a body that is not JSON becomes a discarded value, so the status
    // can still be checked.
    return {result->status, json::parse(result->body, nullptr, false)};
  }

  Reply post_work(const std::string& endpoint, const json& body, const std::string& token) const {
    httplib::Client client("127.0.0.1", service_.port());
    client.set_read_timeout(30, 0);
    auto result = client.Post(("/api/assist/" + endpoint).c_str(), {{"Authorization", "Bearer " + token}},
                              body.dump(), "application/json");
    if (!result) return {};
    return {result->status, json::parse(result->body, nullptr, false)};
  }

  json state() const { return request("GET", "/api/demo/state").body; }

  DevService service_;
};

TEST_F(DemoAreaTest, PairingHandsOutATokenThatTheWorkEndpointsAccept) {
  // With the check on, a 200 further down can only come from a token the service knows, which
  // shows that the pairing registered it.
  service_.work().set_token_check(true);
  Reply offer = request("POST", "/api/demo/pairing", "{}");
  ASSERT_EQ(offer.status, 200);
  const std::string url = offer.body["url"];
  const std::string device = offer.body["device"];
  EXPECT_THAT(device, ::testing::MatchesRegex("[1-9][0-9]{11}"));
  ASSERT_THAT(url, ::testing::MatchesRegex("/desktop/agents/pair\\?token=omdev_[A-Za-z0-9_-]{32}&device=[0-9]+"));
  EXPECT_TRUE(url.ends_with("&device=" + device));
  // Skips the 6 characters of "token=" and takes 38: the 6 of "omdev_" plus the 32 random ones.
  // This leaves out the "&device=" part.
  const std::string token = url.substr(url.find("token=") + 6, 6 + 32);

  EXPECT_EQ(state()["report"], nullptr);
  // The refused report is still recorded: it appears in the state with fromPairing false and
  // counts towards the total of 2 checked at the end.
  EXPECT_EQ(post_work("agent-report", {{"engines", {{"codex", {{"ready", true}}}}}, {"app", "0.2.0"}}, "omdev_stale")
                .status,
            401);
  EXPECT_EQ(state()["report"]["fromPairing"], false);

  json engines = {{"claude_code", {{"ready", true}, {"version", "2.1.0"}}}, {"codex", {{"reason", "not_found"}}}};
  EXPECT_EQ(post_work("agent-report", {{"app", "0.2.0"}, {"engines", engines}, {"platform", "linux"}}, token).status,
            200);
  json now = state();
  // The comparison covers the whole object, so the state may show the device number but not the
  // pairing token.
  EXPECT_EQ(now["pairing"], json({{"device", device}}));
  EXPECT_EQ(now["report"]["fromPairing"], true);
  EXPECT_EQ(now["report"]["engines"], engines);
  EXPECT_EQ(now["report"]["count"], 2);
}

TEST_F(DemoAreaTest, AJobCarriesAFreshToolTokenAndShowsItsToolCallsAndAnswer) {
  Reply first = request("POST", "/api/demo/jobs", R"({"engine":"claude_code","prompt":"add two numbers"})");
  ASSERT_EQ(first.status, 200);
  EXPECT_EQ(first.body["turn"], "demo-1");
  // The second job stays unclaimed, so the state can later show one running and one queued job
  // side by side.
  EXPECT_EQ(request("POST", "/api/demo/jobs", R"({"engine":"codex","prompt":"tell the time"})").body["turn"],
            "demo-2");
  json jobs = state()["jobs"];
  ASSERT_EQ(jobs.size(), 2u);
  EXPECT_EQ(jobs[0]["state"], "queued");

  // The token check is not switched on in this test, so a made-up device token is enough to claim
  // and answer.
  json claim = post_work("agent-claim", {{"wait", 1}}, "omdev_any").body["job"];
  ASSERT_TRUE(claim.is_object()) << claim.dump();
  EXPECT_EQ(claim["turn"], "demo-1");
  EXPECT_EQ(claim["engine"], "claude_code");
  EXPECT_EQ(claim["prompt"], "add two numbers");
  EXPECT_EQ(claim["tools"], json({"add", "echo", "get_time"}));
  EXPECT_TRUE(claim["hop"].is_number_integer());
  EXPECT_TRUE(claim["instructions"].is_string());
  const std::string tool_token = claim["token"];
  EXPECT_THAT(tool_token, ::testing::MatchesRegex("ommcp_[A-Za-z0-9_-]{32}"));
  jobs = state()["jobs"];
  EXPECT_EQ(jobs[0]["state"], "running");
  EXPECT_EQ(jobs[1]["state"], "queued");

  // The job's token opens the tool server; the call shows under its job only.
  json call = {{"jsonrpc", "2.0"}, {"id", 1}, {"method", "tools/call"},
               {"params", {{"name", "add"}, {"arguments", {{"a", 2}, {"b", 3}}}}}};
  // The tool server takes the token from the claim, not the device token, and that is how the call
  // is tied to demo-1.
  ASSERT_EQ(post_work("mcp", call, tool_token).status, 200);
  ASSERT_EQ(post_work("agent-answer", {{"hop", 1}, {"text", "2 + 3 = 5"}, {"turn", "demo-1"}}, "omdev_any").status,
            200);
  // demo-2 was never claimed; an answer naming its turn still moves it from queued to failed.
  ASSERT_EQ(post_work("agent-answer", {{"failed", "signed_out"}, {"hop", 1}, {"turn", "demo-2"}}, "omdev_any").status,
            200);

  jobs = state()["jobs"];
  EXPECT_EQ(jobs[0]["state"], "answered");
  EXPECT_EQ(jobs[0]["text"], "2 + 3 = 5");
  // Compared as parsed JSON, so member order does not matter, but an extra member such as the
  // token would fail the test.
  EXPECT_EQ(jobs[0]["toolCalls"],
            json::parse(R"([{"tool":"add","arguments":{"a":2,"b":3},"text":"5","isError":false}])"));
  EXPECT_EQ(jobs[1]["state"], "failed");
  EXPECT_EQ(jobs[1]["failed"], "signed_out");
  EXPECT_EQ(jobs[1]["toolCalls"], json::array());
}

TEST_F(DemoAreaTest, AnnouncesItsStepsBeforeTheyCanTakeEffect) {
  std::vector<std::pair<std::string, size_t>> announced;  // the step, and the jobs queued at that moment
  // The callback reads the queue length while the step is being announced, which is what exposes
  // the order of announcing and queueing.
  service_.demo().set_announcer([&](const std::string& step) {
    announced.emplace_back(step, service_.work().queued_jobs());
  });
  const std::string device = request("POST", "/api/demo/pairing", "{}").body["device"];
  ASSERT_EQ(request("POST", "/api/demo/jobs", R"({"engine":"codex","prompt":"hi"})").status, 200);
  ASSERT_EQ(announced.size(), 2u);
  EXPECT_EQ(announced[0].first, "pairing: the page asks the window to pair as device " + device);
  EXPECT_EQ(announced[1].first, "job: demo-1 queued for codex: hi");
  // 0 during the announcement and 1 after the request: the job is announced first and queued
  // second. The other way round, a waiting computer could take the job before its step was shown.
  EXPECT_EQ(announced[1].second, 0u);
  EXPECT_EQ(service_.work().queued_jobs(), 1u);
}

TEST_F(DemoAreaTest, AnswersOnlyItsOwnPagesAndWellFormedJobs) {
  const std::string own = "127.0.0.1:" + std::to_string(service_.port());
  struct Case {
    const char* name;
    std::string path;
    std::string body;
    httplib::Headers headers;
    std::string content_type;
    int status;
  };
  const std::string job = R"({"engine":"claude_code","prompt":"hello"})";
  // The foreign host and origin cases send the same valid job as the last case, so only the
  // headers can cause their 403. The later refusals come from the content type (415) or the body
  // (400).
  const Case cases[] = {
      {"a foreign host name that resolves to loopback", "/api/demo/jobs", job, {{"Host", "evil.example:" +
       std::to_string(service_.port())}}, "application/json", 403},
      {"a page of another site", "/api/demo/jobs", job, {{"Origin", "http://evil.example"}}, "application/json", 403},
      {"the state for another site", "/api/demo/state", "", {{"Origin", "http://evil.example"}}, "", 403},
      {"a pairing for another site", "/api/demo/pairing", "{}", {{"Origin", "null"}}, "application/json", 403},
      {"a form post", "/api/demo/jobs", "engine=codex&prompt=hi", {}, "application/x-www-form-urlencoded", 415},
      {"an unknown engine", "/api/demo/jobs", R"({"engine":"claude","prompt":"hi"})", {}, "application/json", 400},
      {"a blank prompt", "/api/demo/jobs", R"({"engine":"codex","prompt":" \n "})", {}, "application/json", 400},
      {"a prompt that is not text", "/api/demo/jobs", R"({"engine":"codex","prompt":7})", {}, "application/json", 400},
      {"not JSON", "/api/demo/jobs", "{", {}, "application/json", 400},
      {"its own page", "/api/demo/jobs", job, {{"Origin", "http://" + own}}, "application/json", 200},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // An empty body selects GET, which is why the pairing case sends "{}" and only the state case
    // leaves its body empty.
    EXPECT_EQ(request(c.body.empty() ? "GET" : "POST", c.path, c.body, c.headers, c.content_type).status, c.status);
  }
  // Exactly one case expects a 200 for a job, so a count of 1 shows that no refused request queued
  // anything.
  EXPECT_EQ(service_.work().queued_jobs(), 1u);
}

}  // namespace
}  // namespace devservice
