/*
 * Turns a recorded request into one line of text for the demo's log, or into nothing when it shows
 * no step. describe_step() sorts by method and then by path, and hands the requests whose bodies
 * matter to a helper for each endpoint. The helpers parse JSON with exceptions turned off and read
 * it through lookups that yield an empty string, false or null for whatever is absent or of
 * another type, so a malformed body gives a sparser line or none. No state is kept between calls.
 */
#include "demo_steps.h"

#include <nlohmann/json.hpp>

#include "product/service_api.h"

namespace devservice {

namespace {

using nlohmann::json;

constexpr std::size_t kTextLimit = 160;  // bytes of an agent's text shown on one line

// `text` on one line and cut to `limit` bytes, never inside a UTF-8 sequence.
std::string one_line(const std::string& text, std::size_t limit = kTextLimit) {
  std::string out;
  // The cast matters where char is signed: bytes from 0x80 up would be negative, count as below
  // 0x20 and turn every non-ASCII character into spaces.
  for (char c : text) out += (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) ? ' ' : c;
  if (out.size() <= limit) return out;
  // out[cut] is the first byte to be dropped, and it exists because out is longer than limit. If a
  // two-byte character starts at byte 159 and limit is 160, out[160] is a continuation byte, so
  // cut steps back to 159 and the whole character goes.
  std::size_t cut = limit;
  while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80) --cut;
  // The ellipsis comes on top of limit, so the result can be three bytes longer than it in UTF-8.
  return out.substr(0, cut) + "…";
}

// The contains() test has to precede the indexing: operator[] on a const json object is undefined
// for a missing key.
std::string text_member(const json& object, const char* name) {
  return object.is_object() && object.contains(name) && object[name].is_string() ? object[name].get<std::string>()
                                                                                 : std::string();
}

// Only a JSON true counts; 1 or "true" gives false.
bool true_member(const json& object, const char* name) {
  return object.is_object() && object.contains(name) && object[name].is_boolean() && object[name].get<bool>();
}

// Gives null for anything missing, and null is not an object, so lookups can be nested without a
// check at each level.
json member(const json& object, const char* name) {
  return object.is_object() && object.contains(name) ? object[name] : json();
}

std::string engines_summary(const json& engines) {
  std::string out;
  // Both engines are named in every line, whatever the report holds. An entry {"ready": false,
  // "reason": "too_old"} for codex reads "codex too_old", and without a reason "codex not ready".
  for (const char* id : {"claude_code", "codex"}) {
    const json engine = member(engines, id);
    if (!out.empty()) out += ", ";
    out += id;
    if (!engine.is_object()) {
      out += " missing from the report";
    } else if (true_member(engine, "ready")) {
      out += " ready " + text_member(engine, "version");
      if (std::string auth = text_member(engine, "auth"); !auth.empty()) out += " (" + auth + ")";
    } else {
      std::string reason = text_member(engine, "reason");
      out += " " + (reason.empty() ? std::string("not ready") : reason);
    }
  }
  return out;
}

std::optional<std::string> report_step(const RecordedRequest& request) {
  if (request.status == 401) return "report: refused, the computer's device token is not one this service issued";
  // An unreadable body parses to a discarded value, so the line then says that both engines are
  // missing from the report.
  return "report: " + engines_summary(member(json::parse(request.body, nullptr, false), "engines"));
}

std::optional<std::string> claim_step(const std::string& response_body) {
  const json answer = json::parse(response_body, nullptr, false);
  const json job = member(answer, "job");
  // An empty or unparsable response also ends here, since member() turns it into null.
  if (!job.is_object()) return std::nullopt;
  return "claim: the computer took " + text_member(job, "turn") + " for " + text_member(job, "engine");
}

std::optional<std::string> answer_step(const RecordedRequest& request) {
  const json body = json::parse(request.body, nullptr, false);
  const std::string turn = text_member(body, "turn");
  // The presence of "failed" decides, not its value: a value that is not a string still reads as a
  // failure, with an empty reason, and any text sent beside it is left out.
  if (body.is_object() && body.contains("failed")) return "answer: " + turn + " failed: " + text_member(body, "failed");
  return "answer: " + turn + ": " + one_line(text_member(body, "text"));
}

std::optional<std::string> tool_server_step(const RecordedRequest& request) {
  if (request.status == 401) return "tools: refused a request that lacked a job's token";
  const json message = json::parse(request.body, nullptr, false);
  if (!message.is_object() || !message.contains("id")) return std::nullopt;  // notifications
  const std::string method = text_member(message, "method");
  if (method == "tools/call") {
    const json params = member(message, "params");
    const json arguments = member(params, "arguments");
    // Absent arguments are shown as {} instead of null. A call of add with {"a":2,"b":3} reads:
    // tools: the agent called add {"a":2,"b":3}.
    return "tools: the agent called " + text_member(params, "name") + " " +
           one_line((arguments.is_null() ? json::object() : arguments).dump(), 80);
  }
  if (method == "tools/list") return "tools: the agent asked for the list of tools";
  if (method == "initialize") return "tools: the agent connected to the tool server";
  return std::nullopt;
}

}  // namespace

std::optional<std::string> describe_step(const RecordedRequest& request, const std::string& response_body) {
  namespace api = ombrix::product;
  const std::string& path = request.path;
  // A GET counts as a step only when it was answered with 200. For a POST the status is not
  // checked here; report_step() and tool_server_step() look for 401 themselves.
  if (request.method == "GET") {
    if (request.status != 200) return std::nullopt;
    if (path == api::kHealthPath) return "health: the splash page reached the service";
    if (path == api::kAppPath) return "page: the window shows the web app";
    if (path == api::kAuthorizePath) return "sign-in: the browser shows the sign-in page";
    if (path == api::kSigninPagePath) return "sign-in: the window finished signing in";
    return std::nullopt;
  }
  if (request.method != "POST") return std::nullopt;
  if (path == api::work_endpoint_path(api::WorkEndpoint::report)) return report_step(request);
  // The one helper that gets the response: the job handed out is in the answer, not in the
  // request.
  if (path == api::work_endpoint_path(api::WorkEndpoint::claim)) return claim_step(response_body);
  if (path == api::work_endpoint_path(api::WorkEndpoint::answer)) return answer_step(request);
  if (path == api::work_endpoint_path(api::WorkEndpoint::unpair)) {
    return "unpair: the computer gave up a replaced device token";
  }
  if (path == api::kToolServerPath) return tool_server_step(request);
  return std::nullopt;
}

std::string pairing_step(const std::string& device) {
  return "pairing: the page asks the window to pair as device " + device;
}

// The prompt is flattened and cut to 80 bytes, so one with several lines still makes a single log
// line.
std::string job_step(const std::string& turn, const std::string& engine, const std::string& prompt) {
  return "job: " + turn + " queued for " + engine + ": " + one_line(prompt, 80);
}

}  // namespace devservice
