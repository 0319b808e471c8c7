/*
 * Talks JSON-RPC over HTTP to the service's tool server, as an agent working on a job would. The
 * fixture registers one job token with its tool list; post_text() sends raw text, post() wraps a
 * message with a bearer token, and call() reduces a tools/call to its result or error. The tests
 * tell three layers of failure apart: HTTP statuses, JSON-RPC errors, and tool results marked
 * isError. tool_calls() shows which calls the server really recorded.
 */
#include "mcp_area.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>

#include <cstdint>
#include <optional>
#include <string>

#include "dev_service.h"

namespace devservice {
namespace {

using nlohmann::json;

constexpr char kToken[] = "ommcp_job-one";

// The body stays text because some answers must be empty, which could not be told from broken JSON
// after parsing.
struct Reply {
  int status = 0;
  std::string body;
  std::string authenticate;  // WWW-Authenticate

  [[nodiscard]] json message() const { return json::parse(body, nullptr, false); }
};

class McpAreaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(service_.start());
    // The token has to be registered after the start and before the first request; the list given
    // here limits what its holder can see and call.
    service_.mcp().accept_token(kToken, {"get_time", "add", "echo", "search"});
  }

  // Takes the body as text and the authorization as an optional, so a test can send broken JSON,
  // another scheme or no Authorization header at all.
  Reply post_text(const std::string& body, const std::optional<std::string>& authorization,
                  const httplib::Headers& extra = {}) const {
    httplib::Client client("127.0.0.1", service_.port());
    httplib::Headers headers = extra;
    headers.emplace("Accept", "application/json, text/event-stream");
    if (authorization) headers.emplace("Authorization", *authorization);
    httplib::Result result = client.Post("/api/assist/mcp", headers, body, "application/json");
    if (!result) return {};
    return {result->status, result->body, result->get_header_value("WWW-Authenticate")};
  }

  Reply post(const json& message, const std::string& token = kToken) const {
    return post_text(message.dump(), "Bearer " + token);
  }

  // Always sends a params member, an empty object by default. Notifications must not have an id,
  // so tests build those by hand.
  static json request(int id, const std::string& method, json params = json::object()) {
    return {{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", std::move(params)}};
  }

  // The result of tools/call `name` with `arguments`, or the error object.
  json call(const std::string& name, json arguments) const {
    json reply = post(request(7, "tools/call", {{"name", name}, {"arguments", std::move(arguments)}})).message();
    // An error object has a code and a tool result has content, so the caller can tell which one
    // it got.
    return reply.contains("error") ? reply["error"] : reply["result"];
  }

  DevService service_;
};

TEST_F(McpAreaTest, AcceptsOnlyTheTokensOfJobsItHandedOut) {
  service_.mcp().accept_token("ommcp_withdrawn", {"echo"});
  // Accepted and then withdrawn, so the 401 below shows that withdrawing takes effect and not
  // merely that the token is unknown.
  service_.mcp().withdraw_token("ommcp_withdrawn");
  struct Case {
    const char* name;
    std::optional<std::string> authorization;
    int status;
  };
  const Case cases[] = {
      {"no Authorization header", std::nullopt, 401},
      {"another job's token", "Bearer ommcp_job-two", 401},
      {"a withdrawn token", "Bearer ommcp_withdrawn", 401},
      {"the token under another scheme", std::string("Basic ") + kToken, 401},
      {"the prefix alone", "Bearer ommcp_", 401},
      {"the job's token", std::string("Bearer ") + kToken, 200},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Reply reply = post_text(request(1, "ping").dump(), c.authorization);
    EXPECT_EQ(reply.status, c.status);
    if (c.status == 401) {
      // A 401 must name the expected scheme in WWW-Authenticate, and its body must not carry a
      // result.
      EXPECT_THAT(reply.authenticate, ::testing::StartsWith("Bearer"));
      EXPECT_EQ(reply.body.find("\"result\""), std::string::npos);
    }
  }
  EXPECT_TRUE(service_.mcp().tool_calls().empty());
}

TEST_F(McpAreaTest, ASessionInitializesListsTheJobsToolsAndCallsOne) {
  json init = post(request(1, "initialize",
                           {{"protocolVersion", "2025-03-26"},
                            {"capabilities", json::object()},
                            {"clientInfo", {{"name", "test"}, {"version", "1"}}}}))
                  .message();
  EXPECT_EQ(init["jsonrpc"], "2.0");
  EXPECT_EQ(init["id"], 1);
  // The client's revision is echoed although it is older than the 2025-06-18 the server offers by
  // itself, so a known revision is kept.
  EXPECT_EQ(init["result"]["protocolVersion"], "2025-03-26");
  EXPECT_TRUE(init["result"]["capabilities"]["tools"].is_object());
  EXPECT_TRUE(init["result"]["serverInfo"]["name"].is_string());

  // Without an id this is a notification, which gets no JSON-RPC answer: only a 202 with an empty
  // body.
  Reply initialized = post({{"jsonrpc", "2.0"}, {"method", "notifications/initialized"}});
  EXPECT_EQ(initialized.status, 202);
  EXPECT_EQ(initialized.body, "");

  EXPECT_EQ(post(request(2, "ping")).message()["result"], json::object());

  // The job names get_time, add, echo and search; the server has no search.
  json list = post(request(3, "tools/list")).message();
  std::vector<std::string> names;
  for (const auto& tool : list["result"]["tools"]) {
    names.push_back(tool["name"]);
    EXPECT_EQ(tool["inputSchema"]["type"], "object") << tool.dump();
    EXPECT_TRUE(tool["description"].is_string()) << tool.dump();
  }
  // ElementsAre also checks the order, which here differs from the order in which the job named
  // its tools.
  EXPECT_THAT(names, ::testing::ElementsAre("add", "echo", "get_time"));

  json sum = post(request(4, "tools/call", {{"name", "add"}, {"arguments", {{"a", 2}, {"b", 3}}}})).message();
  EXPECT_EQ(sum["id"], 4);
  EXPECT_EQ(sum["result"], json::parse(R"({"content":[{"type":"text","text":"5"}],"isError":false})"));

  auto calls = service_.mcp().tool_calls();
  // Of all the messages in this session only the tools/call is recorded; initialize, ping and
  // tools/list leave no entry.
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].token, kToken);
  EXPECT_EQ(calls[0].tool, "add");
  EXPECT_EQ(calls[0].arguments, json::parse(R"({"a":2,"b":3})"));
  EXPECT_EQ(calls[0].text, "5");
}

TEST_F(McpAreaTest, OffersItsOwnRevisionToAClientAskingForAnUnknownOne) {
  // An unknown date, a number instead of text, and null, which stands for leaving the member out.
  for (const json& asked : {json("1999-01-01"), json(20250618), json()}) {
    SCOPED_TRACE(asked.dump());
    json params = {{"capabilities", json::object()}};
    if (!asked.is_null()) params["protocolVersion"] = asked;
    EXPECT_EQ(post(request(1, "initialize", params)).message()["result"]["protocolVersion"], "2025-06-18");
  }
}

TEST_F(McpAreaTest, ToolCallsAnswerWithTheirTextOrAnErrorResult) {
  struct Case {
    const char* name;
    const char* tool;
    json arguments;
    std::string text;  // empty: only is_error is checked
    bool is_error;
  };
  // Integer sums must fit a signed 64-bit number: INT64_MAX - 1 plus 1 gives exactly INT64_MAX and
  // passes, while INT64_MAX plus 1 is an error. UINT64_MAX is refused as an addend even when -1 is
  // added. With a fraction, 0.5 + 2 gives "2.5".
  const Case cases[] = {
      {"integers", "add", {{"a", -7}, {"b", 10}}, "3", false},
      {"fractions", "add", {{"a", 0.5}, {"b", 2}}, "2.5", false},
      {"an integer sum past 64 bits", "add", {{"a", INT64_MAX}, {"b", 1}}, "", true},
      {"an addend past 64 bits", "add", {{"a", UINT64_MAX}, {"b", -1}}, "", true},
      {"the largest sum", "add", {{"a", INT64_MAX - 1}, {"b", 1}}, std::to_string(INT64_MAX), false},
      {"a number given as text", "add", {{"a", "2"}, {"b", 3}}, "", true},
      {"a missing addend", "add", {{"a", 1}}, "", true},
      {"text echoed byte for byte", "echo", {{"text", "  line one\nzwei \xC3\xBC "}}, "  line one\nzwei \xC3\xBC ", false},
      {"echo without text", "echo", json::object(), "", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    json result = call(c.tool, c.arguments);
    // Bad arguments still give a tool result with content, marked isError, so the agent can read
    // what went wrong. A JSON-RPC error object would fail here.
    ASSERT_TRUE(result.contains("content")) << result.dump();
    EXPECT_EQ(result["isError"], c.is_error);
    if (!c.text.empty()) {
      EXPECT_EQ(result["content"][0]["text"], c.text);
    }
  }

  json now = call("get_time", json::object());
  EXPECT_EQ(now["isError"], false);
  EXPECT_THAT(now["content"][0]["text"].get<std::string>(),
              ::testing::MatchesRegex(R"(20[0-9][0-9]-[01][0-9]-[0-3][0-9]T[0-2][0-9]:[0-5][0-9]:[0-6][0-9]Z)"));
}

TEST_F(McpAreaTest, RefusesToolsOutsideTheJobsList) {
  // A second token with a shorter list, valid at the same time as the fixture's token, shows that
  // the limits belong to each token.
  service_.mcp().accept_token("ommcp_echo-only", {"echo"});
  struct Case {
    const char* name;
    std::string token;
    json params;
  };
  const Case cases[] = {
      {"a tool the job does not name", "ommcp_echo-only", {{"name", "add"}, {"arguments", {{"a", 1}, {"b", 2}}}}},
      {"a tool the server does not have", kToken, {{"name", "search"}, {"arguments", json::object()}}},
      {"no tool name", kToken, {{"arguments", json::object()}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Reply reply = post(request(9, "tools/call", c.params), c.token);
    // The HTTP exchange itself succeeded, so the refusal is only in the JSON-RPC error: -32602,
    // invalid params, under the id of the request.
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.message()["id"], 9);
    EXPECT_EQ(reply.message()["error"]["code"], -32602) << reply.body;
  }
  // Refused calls are not recorded, so they cannot show up as work done for a job.
  EXPECT_TRUE(service_.mcp().tool_calls().empty());

  json list = post(request(1, "tools/list"), "ommcp_echo-only").message();
  ASSERT_EQ(list["result"]["tools"].size(), 1u);
  EXPECT_EQ(list["result"]["tools"][0]["name"], "echo");
}

TEST_F(McpAreaTest, MalformedMessagesGetJsonRpcErrors) {
  struct Case {
    const char* name;
    std::string body;
    httplib::Headers headers;
    int status;
    std::optional<int> code;  // nullopt: no body expected
  };
  // Text that does not parse gives -32700, and JSON that is not a valid single request gives
  // -32600, both with status 400. A well-formed request for an unknown method is answered with
  // status 200 and -32601; its text id "x" is valid.
  const Case cases[] = {
      {"not JSON", "{\"jsonrpc\":", {}, 400, -32700},
      {"a batch", "[" + request(1, "ping").dump() + "]", {}, 400, -32600},
      {"no jsonrpc member", R"({"id":1,"method":"ping"})", {}, 400, -32600},
      {"another jsonrpc version", R"({"jsonrpc":"1.0","id":1,"method":"ping"})", {}, 400, -32600},
      {"a null id", R"({"jsonrpc":"2.0","id":null,"method":"ping"})", {}, 400, -32600},
      {"a method that is not text", R"({"jsonrpc":"2.0","id":1,"method":5})", {}, 400, -32600},
      {"an unknown method", R"({"jsonrpc":"2.0","id":"x","method":"resources/list"})", {}, 200, -32601},
      {"an unsupported revision header", request(1, "ping").dump(), {{"MCP-Protocol-Version", "2099-01-01"}}, 400,
       -32600},
      {"the client's answer to a request", R"({"jsonrpc":"2.0","id":3,"result":{}})", {}, 202, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Reply reply = post_text(c.body, std::string("Bearer ") + kToken, c.headers);
    EXPECT_EQ(reply.status, c.status);
    // The client's own answer calls for no reply, so the body must be empty and there is no JSON
    // left to check.
    if (!c.code) {
      EXPECT_EQ(reply.body, "");
      continue;
    }
    json message = reply.message();
    EXPECT_EQ(message["jsonrpc"], "2.0") << reply.body;
    EXPECT_EQ(message["error"]["code"], *c.code) << reply.body;
    EXPECT_FALSE(message.contains("result"));
  }

  // A supported revision header passes.
  EXPECT_EQ(post_text(request(1, "ping").dump(), std::string("Bearer ") + kToken,
                      {{"MCP-Protocol-Version", "2025-06-18"}})
                .status,
            200);
}

TEST_F(McpAreaTest, OffersNoEventStreamAndNoSessionToEnd) {
  httplib::Client client("127.0.0.1", service_.port());
  // The token is valid, so the 405 answers are about the method and not about a missing
  // authorization.
  httplib::Headers headers = {{"Authorization", std::string("Bearer ") + kToken},
                              {"Accept", "text/event-stream"}};
  auto get = client.Get("/api/assist/mcp", headers);
  ASSERT_TRUE(get);
  EXPECT_EQ(get->status, 405);
  auto del = client.Delete("/api/assist/mcp", headers);
  ASSERT_TRUE(del);
  EXPECT_EQ(del->status, 405);
}

}  // namespace
}  // namespace devservice
