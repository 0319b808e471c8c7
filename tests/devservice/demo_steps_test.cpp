/*
 * Checks how recorded HTTP traffic is turned into one-line progress steps. describe_step() gets a
 * request and the text of its response and returns a line, or nothing when the exchange is not
 * worth showing; job_step() builds the line for a newly queued job. No service runs here: the
 * requests are filled in by hand, so each case controls path, body, status and response directly.
 */
#include "demo_steps.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace devservice {
namespace {

// The path doubles as the target, as these requests have no query string. Fields not set here keep
// their defaults.
RecordedRequest post(const std::string& path, const std::string& body, int status = 200) {
  RecordedRequest request;
  request.method = "POST";
  request.path = path;
  request.target = path;
  request.body = body;
  request.status = status;
  return request;
}

TEST(DemoStepsTest, DescribesEachStepOnOneLineAndSkipsTheRest) {
  RecordedRequest page;
  page.method = "GET";
  page.path = "/app";
  page.status = 200;
  // Copied from the page load so that only the path differs: the same GET with status 200 gives a
  // step for /app and none for the state poll.
  RecordedRequest poll = page;
  poll.path = "/api/demo/state";

  struct Case {
    const char* name;
    RecordedRequest request;
    std::string response;
    // Empty means that the exchange must give no step at all, which is not the same as an empty
    // line.
    std::optional<std::string> step;
  };
  const Case cases[] = {
      {"the web app loads", page, "<html>", "page: the window shows the web app"},
      {"the page polls", poll, "{}", std::nullopt},
      {"a report",
       post("/api/assist/agent-report",
            R"({"app":"0.2.0","engines":{"claude_code":{"auth":"subscription","ready":true,"reason":null,)"
            R"("version":"2.1.0"},"codex":{"auth":null,"ready":false,"reason":"not_found","version":null}},)"
            R"("platform":"linux"})"),
       "{}", "report: claude_code ready 2.1.0 (subscription), codex not_found"},
      {"a report with a stale token", post("/api/assist/agent-report", "{}", 401), "",
       "report: refused, the computer's device token is not one this service issued"},
      {"a claim that took a job", post("/api/assist/agent-claim", R"({"wait":20})"),
       R"({"job":{"engine":"codex","turn":"demo-3"}})", "claim: the computer took demo-3 for codex"},
      {"a claim without work", post("/api/assist/agent-claim", R"({"wait":20})"), R"({"job":null})", std::nullopt},
      {"a tool call", post("/api/assist/mcp", R"({"jsonrpc":"2.0","id":3,"method":"tools/call",)"
                                              R"("params":{"name":"add","arguments":{"a":2,"b":3}}})"),
       "", R"(tools: the agent called add {"a":2,"b":3})"},
      {"a notification to the tool server",
       post("/api/assist/mcp", R"({"jsonrpc":"2.0","method":"notifications/initialized"})"), "", std::nullopt},
      {"an answer over several lines", post("/api/assist/agent-answer", R"({"hop":1,"text":"one\ntwo","turn":"demo-1"})"),
       "{}", "answer: demo-1: one two"},
      {"a failed job", post("/api/assist/agent-answer", R"({"failed":"timeout","hop":1,"turn":"demo-2"})"), "{}",
       "answer: demo-2 failed: timeout"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(describe_step(c.request, c.response), c.step);
  }
}

TEST(DemoStepsTest, AJobsStepStaysOnOneLineAndCutsNoCharacterInTwo) {
  std::string prompt = "line one\nline two ";
  // The prompt is now 18 + 120 = 138 bytes long. Cutting at a fixed byte position could leave half
  // a character.
  for (int i = 0; i < 60; ++i) prompt += "\xC3\xA9";  // é, two bytes each
  const std::string step = job_step("demo-4", "codex", prompt);
  EXPECT_TRUE(step.starts_with("job: demo-4 queued for codex: line one line two \xC3\xA9")) << step;
  // Both bytes of the last é must stand right before the ellipsis.
  EXPECT_TRUE(step.ends_with("\xC3\xA9…")) << step;
  // The text before the prompt, "job: demo-4 queued for codex: ", is 30 bytes long, so an uncut
  // step would have 168 bytes. Anything below that proves the prompt was shortened.
  EXPECT_LT(step.size(), prompt.size() + 30);
}

// The steps are read on the server's threads from whatever a client sent.
TEST(DemoStepsTest, BodiesOfAnyShapeNeverStopTheDescription) {
  const char* bodies[] = {"", "not json", "[]", "null", "7", R"({"engines":[1]})",
                          R"({"engines":{"claude_code":{"ready":"yes","version":3}}})", R"({"params":5,"id":1})",
                          R"({"id":1,"method":"tools/call","params":{"name":7,"arguments":"x"}})",
                          R"({"turn":5,"failed":null})"};
  const char* paths[] = {"/api/assist/agent-report", "/api/assist/agent-claim", "/api/assist/agent-answer",
                         "/api/assist/mcp", "/api/demo/pairing", "/api/demo/jobs"};
  for (const char* path : paths) {
    for (const char* body : bodies) {
      SCOPED_TRACE(std::string(path) + " " + body);
      // The same text serves as request body and as response, because the claim step is read from
      // the response. Only the absence of an exception counts, so the result is dropped.
      EXPECT_NO_THROW((void)describe_step(post(path, body), body));
    }
  }
}

}  // namespace
}  // namespace devservice
