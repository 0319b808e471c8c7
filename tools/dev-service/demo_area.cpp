/*
 * Drives the demonstration from pairing to answer. A pairing request makes a device token,
 * registers it with the work area and returns the URL that carries it. A submitted job gets its
 * own tool-server token, is registered with the tool server, announced and then queued in the work
 * area. The state document is put together afresh for each poll: answers are matched to jobs by
 * turn and tool calls by token. Two mutexes keep this consistent, one for the order of submissions
 * and one for the stored fields.
 */
#include "demo_area.h"

#include <httplib.h>

#include <algorithm>
#include <map>
#include <random>
#include <string_view>

#include "demo_steps.h"
#include "mcp_area.h"
#include "mcp_tools.h"
#include "product/service_api.h"
#include "work_area.h"

namespace devservice {

namespace {

using nlohmann::json;

constexpr const char* kJsonType = "application/json";
// These 64 characters can stand in a URL query unescaped, which the pairing URL relies on.
constexpr std::string_view kTokenAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
constexpr std::size_t kTokenLength = 32;  // after the prefix
constexpr std::size_t kDeviceDigits = 12;
constexpr std::size_t kPromptLimit = 8000;  // bytes; a demo prompt is a sentence or two

constexpr const char* kInstructions =
    "You are running a demonstration job sent by the ombrix development service. "
    "The ombrix tool server offers the tools add, echo and get_time; use them when they help. "
    "Answer briefly, in plain text.";

// The bounds of the distribution are inclusive, hence the size less one; the alphabet must not be
// empty, or that bound would wrap round.
std::string random_text(std::string_view alphabet, std::size_t length) {
  std::random_device random;
  std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
  std::string text;
  for (std::size_t i = 0; i < length; ++i) text += alphabet[pick(random)];
  return text;
}

// True when the request came from a page this service served: a loopback Host
// naming the port it arrived on (so a foreign name that resolves to loopback
// does not pass), and, when the browser sends one, the same Origin.
bool from_own_page(const httplib::Request& req) {
  const std::string host = req.get_header_value("Host");
  const std::string port = ":" + std::to_string(req.local_port);
  bool loopback = false;
  // The port is part of the comparison: on port 8080 "localhost:8080" passes, while "localhost"
  // and "localhost:9090" do not.
  for (const char* name : {"127.0.0.1", "localhost", "[::1]"}) loopback = loopback || host == name + port;
  if (!loopback) return false;
  return !req.has_header("Origin") || req.get_header_value("Origin") == "http://" + host;
}

void send(httplib::Response& res, int status, const json& body) {
  res.status = status;
  res.set_header("Cache-Control", "no-store");
  res.set_content(body.dump(), kJsonType);
}

void refuse(httplib::Response& res, int status, const std::string& why) { send(res, status, {{"error", why}}); }

std::vector<std::string> offered_tool_names() {
  std::vector<std::string> names;
  for (const McpTool& tool : offered_tools()) names.push_back(tool.name);
  return names;
}

}  // namespace

void DemoArea::add_routes(httplib::Server& server) {
  server.Post("/api/demo/pairing", [this](const httplib::Request& req, httplib::Response& res) {
    if (!from_own_page(req)) return refuse(res, 403, "not a page of this service");
    pair(res);
  });
  server.Post("/api/demo/jobs", [this](const httplib::Request& req, httplib::Response& res) {
    if (!from_own_page(req)) return refuse(res, 403, "not a page of this service");
    take_job(req, res);
  });
  server.Get("/api/demo/state", [this](const httplib::Request& req, httplib::Response& res) {
    if (!from_own_page(req)) return refuse(res, 403, "not a page of this service");
    send(res, 200, state());
  });
}

// No route here keeps a request waiting for a change, so there is nothing to release.
void DemoArea::shutdown() {}

void DemoArea::set_autopilot(bool on) {
  std::lock_guard lock(mu_);
  autopilot_ = on;
}

void DemoArea::set_announcer(Announcer announcer) {
  std::lock_guard lock(mu_);
  announcer_ = std::move(announcer);
}

void DemoArea::pair(httplib::Response& res) {
  // The first digit is drawn from 1 to 9 and the other eleven from 0 to 9, so the device number
  // always has twelve digits and no leading zero.
  Pairing pairing{std::string(ombrix::product::kDeviceTokenPrefix) + random_text(kTokenAlphabet, kTokenLength),
                  random_text("123456789", 1) + random_text("0123456789", kDeviceDigits - 1)};
  // Counts only while the work endpoints check tokens.
  work_.accept_token(pairing.token);
  // Copied under the mutex and called after it is released, so the announcer may itself call
  // methods that take mu_, such as state().
  Announcer announce;
  {
    std::lock_guard lock(mu_);
    pairing_ = pairing;
    announce = announcer_;
  }
  if (announce) announce(pairing_step(pairing.device));
  // The token's alphabet and the digits need no escaping in a query.
  send(res, 200,
       {{"device", pairing.device},
        {"url", "/desktop/agents/pair?token=" + pairing.token + "&device=" + pairing.device}});
}

// Checks run from the content type to the prompt's length, and the first that fails decides the
// answer. The type is compared as a prefix, so "application/json; charset=utf-8" passes too.
void DemoArea::take_job(const httplib::Request& req, httplib::Response& res) {
  // A JSON body also means that a page of another site cannot send it without
  // a preflight, which this service never grants.
  if (req.get_header_value("Content-Type").rfind(kJsonType, 0) != 0) {
    return refuse(res, 415, "send the job as application/json");
  }
  // With exceptions off, malformed text gives a discarded value, which is not an object and so
  // gets the 400 below.
  const json body = json::parse(req.body, nullptr, false);
  if (!body.is_object() || !body.contains("engine") || !body.contains("prompt") || !body["engine"].is_string() ||
      !body["prompt"].is_string()) {
    return refuse(res, 400, "a job needs an engine and a prompt");
  }
  const std::string engine = body["engine"];
  const std::string prompt = body["prompt"];
  // submit_job() checks neither engine nor prompt, so these limits hold only for jobs that come
  // through the form.
  if (engine != "claude_code" && engine != "codex") return refuse(res, 400, "no such engine: " + engine);
  if (prompt.find_first_not_of(" \t\r\n") == std::string::npos) return refuse(res, 400, "the prompt is empty");
  if (prompt.size() > kPromptLimit) return refuse(res, 400, "the prompt is too long");
  send(res, 200, {{"turn", submit_job(engine, prompt)}});
}

std::string DemoArea::submit_job(const std::string& engine, const std::string& prompt) {
  // Held to the end, across the announcement, so an announcer must not submit a job itself: it
  // would wait for its own caller.
  std::lock_guard submitting(submitting_);
  DemoJob job{"", engine, prompt,
              std::string(ombrix::product::kToolServerTokenPrefix) + random_text(kTokenAlphabet, kTokenLength)};
  Announcer announce;
  {
    std::lock_guard lock(mu_);
    // The first job is "demo-1". The number is still free when the job is recorded further down,
    // although mu_ is released in between, because submitting_ keeps other submissions out and
    // jobs are never removed.
    job.turn = "demo-" + std::to_string(jobs_.size() + 1);
    announce = announcer_;
  }
  const std::vector<std::string> tools = offered_tool_names();
  // Before the job is queued, so that the tool server already knows the token when the agent makes
  // its first call.
  mcp_.accept_token(job.token, tools);
  if (announce) announce(job_step(job.turn, engine, prompt));
  {
    // Queued and recorded together, so that state() never sees one without the other.
    std::lock_guard lock(mu_);
    work_.push_job({{"token", job.token},
                    {"tools", tools},
                    {"turn", job.turn},
                    {"hop", 1},
                    {"engine", engine},
                    {"instructions", kInstructions},
                    {"prompt", prompt},
                    {"timeoutSeconds", 300}});
    jobs_.push_back(job);
  }
  return job.turn;
}

json DemoArea::state() const {
  bool autopilot = false;
  std::optional<Pairing> pairing;
  std::vector<DemoJob> jobs;
  {
    // Only copies are taken under the mutex; the work and tool-server areas are asked afterwards,
    // without it.
    std::lock_guard lock(mu_);
    autopilot = autopilot_;
    pairing = pairing_;
    jobs = jobs_;
  }

  std::map<std::string, json> answers;  // by turn; a later answer replaces an earlier one
  for (const WorkCall& call : work_.answers()) {
    json body = call.json();
    if (body.is_object() && body.contains("turn") && body["turn"].is_string()) answers[body["turn"]] = body;
  }
  const std::vector<McpToolCall> tool_calls = mcp_.tool_calls();
  // Jobs leave the queue in order, so all but the last `queued` were handed out.
  const std::size_t queued = std::min(work_.queued_jobs(), jobs.size());

  json out_jobs = json::array();
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    const DemoJob& job = jobs[i];
    json entry = {{"turn", job.turn}, {"engine", job.engine}, {"prompt", job.prompt}};
    // An answer outweighs the place in the queue. Its "failed" member, whatever the value, makes
    // the job failed; an answer without "text" shows null.
    if (auto it = answers.find(job.turn); it != answers.end()) {
      const json& answer = it->second;
      if (answer.contains("failed")) {
        entry["state"] = "failed";
        entry["failed"] = answer["failed"];
      } else {
        entry["state"] = "answered";
        entry["text"] = answer.value("text", json());
      }
    } else {
      // With five jobs and two still queued, indexes 0 to 2 are running and 3 and 4 are queued.
      entry["state"] = i < jobs.size() - queued ? "running" : "queued";
    }
    json calls = json::array();
    for (const McpToolCall& call : tool_calls) {
      // Each job has a token of its own, so the token alone tells whose call it was.
      if (call.token != job.token) continue;
      calls.push_back({{"tool", call.tool}, {"arguments", call.arguments}, {"text", call.text},
                       {"isError", call.is_error}});
    }
    entry["toolCalls"] = std::move(calls);
    out_jobs.push_back(std::move(entry));
  }

  return {{"autopilot", autopilot},
          {"pairing", pairing ? json{{"device", pairing->device}} : json()},
          {"report", report_state(pairing)},
          {"jobs", std::move(out_jobs)}};
}

// The last engine report, and whether it came with the token handed out last.
json DemoArea::report_state(const std::optional<Pairing>& pairing) const {
  // Held in a local, since the reference to the last report below points into it.
  const std::vector<WorkCall> reports = work_.reports();
  if (reports.empty()) return nullptr;
  const WorkCall& last = reports.back();
  json body = last.json();
  if (!body.is_object()) return nullptr;
  // False before any pairing, and also for a report that carries the token of an earlier pairing,
  // since only the latest one is kept.
  return {{"fromPairing", pairing.has_value() && last.token == pairing->token},
          {"app", body.value("app", json())},
          {"engines", body.contains("engines") ? body["engines"] : json()},
          {"count", reports.size()}};
}

}  // namespace devservice
