/*
 * Tests the endpoints a paired computer calls (claim, report, answer, unpair) together with the
 * switches that let a test steer them. Each test sets a state through service_.work(), such as
 * queued jobs, a refusal or a fault, sends real HTTP posts and compares the exact answer text.
 * Calls that are meant to block run on a thread of their own through post_later(), while the test
 * waits until the service has seen them before it goes on.
 */
#include "work_area.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <future>
#include <optional>
#include <string>
#include <vector>

#include "dev_service.h"

namespace devservice {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

struct Reply {
  int status = 0;
  std::string body;
  std::string content_encoding;
};

class WorkAreaTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(service_.start()); }

  // One POST on a connection of its own; the answer as it came off the wire.
  Reply post(WorkEndpoint endpoint, const std::string& body, const std::string& token = "omdev_a") const {
    httplib::Client client("127.0.0.1", service_.port());
    // Must be longer than the 20 seconds a claim may be held, or the client would give up first.
    client.set_read_timeout(60, 0);
    // Gzip is offered on each request but not unpacked, so the test sees the encoding and the
    // bytes just as the server chose to send them.
    client.set_decompress(false);
    httplib::Headers headers = {{"Authorization", "Bearer " + token}, {"Accept-Encoding", "gzip"}};
    httplib::Result result =
        client.Post(("/api/assist/" + std::string(to_wire(endpoint))).c_str(), headers, body, "application/json");
    if (!result) return {};
    return {result->status, result->body, result->get_header_value("Content-Encoding")};
  }

  // The thread uses this fixture. A future from std::async waits for its thread when destroyed, so
  // a local one in a test ends before the service does.
  std::future<Reply> post_later(WorkEndpoint endpoint, std::string body) {
    return std::async(std::launch::async, [this, endpoint, body] { return post(endpoint, body); });
  }

  DevService service_;
};

TEST_F(WorkAreaTest, HoldsAClaimUntilAJobIsQueuedAndHandsJobsOutInOrder) {
  std::future<Reply> held = post_later(WorkEndpoint::claim, R"({"wait":20})");
  // Without this wait, the timeout below could just mean that the request had not arrived yet.
  ASSERT_TRUE(service_.work().wait_for_call(WorkEndpoint::claim, 0, 5s));
  EXPECT_EQ(held.wait_for(200ms), std::future_status::timeout);

  service_.work().push_job({{"turn", "first"}});
  service_.work().push_job("second, malformed on purpose");
  // 5 seconds is well below the 20 the claim asked for, so only the pushed job can have released
  // it.
  ASSERT_EQ(held.wait_for(5s), std::future_status::ready);
  EXPECT_EQ(held.get().body, R"({"job":{"turn":"first"}})");
  // The queued value is passed on unchanged even when it is plain text and not an object.
  EXPECT_EQ(post(WorkEndpoint::claim, R"({"wait":20})").body, R"({"job":"second, malformed on purpose"})");

  auto started = Clock::now();
  EXPECT_EQ(post(WorkEndpoint::claim, R"({"wait":1})").body, R"({"job":null})");
  // The wait is in seconds: with an empty queue the claim is held for the full second and then
  // answered with a null job.
  EXPECT_GE(Clock::now() - started, 1s);
}

TEST_F(WorkAreaTest, StoppingReleasesHeldClaimsAndStallsAtOnce) {
  service_.work().set_fault(WorkEndpoint::report, Fault::of(Fault::Kind::stall));
  std::future<Reply> claim = post_later(WorkEndpoint::claim, R"({"wait":20})");
  std::future<Reply> report = post_later(WorkEndpoint::report, "{}");
  // Both requests have to be held inside the service before it stops, otherwise there would be
  // nothing to release.
  ASSERT_TRUE(service_.work().wait_for_call(WorkEndpoint::claim, 0, 5s));
  ASSERT_TRUE(service_.work().wait_for_call(WorkEndpoint::report, 0, 5s));

  auto started = Clock::now();
  service_.stop();
  // The claim alone could be held for 20 seconds, so finishing within 10 shows that stop() did not
  // wait it out.
  EXPECT_LT(Clock::now() - started, 10s);
  EXPECT_EQ(claim.wait_for(5s), std::future_status::ready);
  EXPECT_EQ(report.wait_for(5s), std::future_status::ready);
}

TEST_F(WorkAreaTest, RefusalWinsOverQueuedJobsAndLeavesThemQueued) {
  service_.work().push_job({{"turn", "t"}});
  // The null is the refusal's reason and is sent as such; the claim is answered at once although
  // it may wait 20 seconds.
  service_.work().set_refusal(true, nullptr);
  EXPECT_EQ(post(WorkEndpoint::claim, R"({"wait":20})").body, R"({"refusal":null})");
  EXPECT_EQ(service_.work().queued_jobs(), 1u);

  service_.work().set_refusal(false);
  EXPECT_EQ(post(WorkEndpoint::claim, R"({"wait":20})").body, R"({"job":{"turn":"t"}})");
}

TEST_F(WorkAreaTest, ReportAnswerFollowsTheAllowedSwitch) {
  struct Case {
    const char* name;
    // Empty makes the service leave the member out, which gives "{}" and is different from false.
    std::optional<bool> allowed;
    const char* answer;
  };
  const std::vector<Case> cases = {
      {"Allowed", true, R"({"allowed":true})"},
      {"NotAllowed", false, R"({"allowed":false})"},
      {"MemberLeftOut", std::nullopt, "{}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    service_.work().set_allowed(c.allowed);
    EXPECT_EQ(post(WorkEndpoint::report, "{}").body, c.answer);
  }
}

TEST_F(WorkAreaTest, TokenCheckRefusesUnknownTokensAndUnpairWithdrawsOne) {
  service_.work().set_token_check(true);
  service_.work().accept_token("omdev_known");
  struct Step {
    const char* name;
    WorkEndpoint endpoint;
    const char* token;
    int status;
  };
  // The order matters, because the steps share one service: the same token is accepted by the
  // third step, which withdraws it, and refused by the fourth.
  const std::vector<Step> steps = {
      {"UnknownToken", WorkEndpoint::report, "omdev_other", 401},
      {"KnownToken", WorkEndpoint::report, "omdev_known", 200},
      {"UnpairKnownToken", WorkEndpoint::unpair, "omdev_known", 200},
      {"WithdrawnToken", WorkEndpoint::report, "omdev_known", 401},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    EXPECT_EQ(post(s.endpoint, "{}", s.token).status, s.status);
  }
  std::vector<WorkCall> reports = service_.work().reports();
  // Three of the four steps are reports, and the two refused with 401 are recorded as well. The
  // unpair call is kept in a list of its own.
  ASSERT_EQ(reports.size(), 3u);
  EXPECT_EQ(reports[0].token, "omdev_other");
  EXPECT_EQ(service_.work().unpairs().at(0).token, "omdev_known");
}

TEST_F(WorkAreaTest, GzipFaultIsTheOnlyEncodedAnswer) {
  Reply plain = post(WorkEndpoint::report, "{}");
  EXPECT_EQ(plain.content_encoding, "");
  EXPECT_EQ(plain.body, R"({"allowed":true})");

  service_.work().set_fault(WorkEndpoint::report, Fault::of(Fault::Kind::gzip));
  Reply encoded = post(WorkEndpoint::report, "{}");
  EXPECT_EQ(encoded.content_encoding, "gzip");
  ASSERT_GE(encoded.body.size(), 2u);
  // Every gzip stream begins with these two bytes, so the body is really compressed and not just
  // labelled so.
  EXPECT_EQ(encoded.body.substr(0, 2), "\x1f\x8b");
}

TEST_F(WorkAreaTest, FaultWithACountAppliesToThatManyCallsOnly) {
  Fault fault = Fault::answer(503);
  // The fault is used up after two calls, so the third gets the normal 200.
  fault.times = 2;
  service_.work().set_fault(WorkEndpoint::answer, fault);
  std::vector<int> statuses;
  for (int i = 0; i < 3; ++i) statuses.push_back(post(WorkEndpoint::answer, "{}").status);
  EXPECT_EQ(statuses, (std::vector<int>{503, 503, 200}));
}

TEST_F(WorkAreaTest, RecordsEachAnswerWithTokenAndExactBody) {
  const std::string body = R"({"hop":-1,"text":"caf\u00e9 \"done\"","turn":"t"})";
  EXPECT_EQ(post(WorkEndpoint::answer, body, "omdev_answerer").status, 200);
  std::optional<WorkCall> answer = service_.work().wait_for_answer(1s);
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->token, "omdev_answerer");
  EXPECT_EQ(answer->body, body);
  EXPECT_EQ(answer->json()["text"], "caf\u00e9 \"done\"");
  // The 1 asks for a second answer; only one was sent, so the wait ends empty after 50 ms.
  EXPECT_FALSE(service_.work().wait_for_answer(50ms, 1));
}

}  // namespace
}  // namespace devservice
