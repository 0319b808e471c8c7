#pragma once
// The development service's work endpoints under /api/assist/: agent-report,
// agent-claim (a long poll on a job queue), agent-answer and agent-unpair.
// Tests and the demo push jobs, choose the answers, switch on faults and read
// back every call with its bearer token and exact body.
// Thread contract: every method may be called from any thread; one mutex
// guards all state, and held requests wait on its condition variable.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "product/service_api.h"

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace devservice {

// The endpoints are the program's own table, so both sides always agree.
using ombrix::product::WorkEndpoint;

// How an endpoint misbehaves instead of (or while) answering as usual.
struct Fault {
  enum class Kind {
    none,        // the usual answer
    status,      // `status` with `body`
    redirect,    // `hops` (up to 99) redirects with `status` (301/302/303/307/308), then the usual answer
    empty_ok,    // 200 with an empty body
    no_content,  // 204
    gzip,        // the usual answer, gzip-encoded
    trickle,     // the usual answer, one byte every `gap`
    stall,       // accepts the request and says nothing until the service stops
  };
  Kind kind = Kind::none;
  int status = 200;
  std::string body;
  int hops = 0;
  std::chrono::milliseconds gap{0};
  // 0: every call from now on; n: only the next n calls, then the usual answer.
  int times = 0;
  // The share of calls it strikes, drawn afresh for each call (1: all); the
  // others get the usual answer. A struck call counts towards `times`.
  double chance = 1.0;

  [[nodiscard]] static Fault answer(int status, std::string body = R"({"error":"fault"})");
  [[nodiscard]] static Fault redirects(int hops, int status = 307);
  [[nodiscard]] static Fault of(Kind kind);
  [[nodiscard]] static Fault trickling(std::chrono::milliseconds gap);
};

// One request to an endpoint's own path, as received.
struct WorkCall {
  std::string token;  // after "Bearer "; empty without an Authorization header
  std::string body;   // byte for byte

  // The body as JSON; a discarded value when it is not JSON.
  [[nodiscard]] nlohmann::json json() const;
};

class WorkArea {
 public:
  void add_routes(httplib::Server& server);
  // Releases every request the area holds open; called before the server stops.
  void shutdown();

  // Queues the value of a claim answer's `job` member (any JSON, so that
  // malformed jobs can be served too). Claims take jobs in order.
  void push_job(nlohmann::json job);
  [[nodiscard]] size_t queued_jobs() const;

  // The report answer: {"allowed":value}, or {} without a value. Starts true.
  void set_allowed(std::optional<bool> allowed);
  // While on, claims are answered {"refusal":value} at once.
  void set_refusal(bool on, nlohmann::json value = "paused");
  // The longest a claim is held, whatever `wait` it asks for (20 s at first).
  void set_claim_hold_limit(std::chrono::milliseconds limit);

  // While checking, calls with a token that is not accepted are answered 401.
  // A successful unpair call withdraws its token.
  void set_token_check(bool on);
  void accept_token(std::string token);

  void set_fault(WorkEndpoint endpoint, Fault fault);
  void clear_faults();

  [[nodiscard]] std::vector<WorkCall> calls(WorkEndpoint endpoint) const;
  [[nodiscard]] std::vector<WorkCall> reports() const { return calls(WorkEndpoint::report); }
  [[nodiscard]] std::vector<WorkCall> claims() const { return calls(WorkEndpoint::claim); }
  [[nodiscard]] std::vector<WorkCall> answers() const { return calls(WorkEndpoint::answer); }
  [[nodiscard]] std::vector<WorkCall> unpairs() const { return calls(WorkEndpoint::unpair); }

  // Waits until call number `index` (from 0) to `endpoint` has arrived.
  [[nodiscard]] std::optional<WorkCall> wait_for_call(WorkEndpoint endpoint, size_t index,
                                                      std::chrono::milliseconds timeout) const;
  [[nodiscard]] std::optional<WorkCall> wait_for_answer(std::chrono::milliseconds timeout,
                                                        size_t index = 0) const {
    return wait_for_call(WorkEndpoint::answer, index, timeout);
  }

 private:
  void handle(WorkEndpoint endpoint, const httplib::Request& req, httplib::Response& res);
  void handle_hop(WorkEndpoint endpoint, const httplib::Request& req, httplib::Response& res);
  void answer_as_usual(WorkEndpoint endpoint, const WorkCall& call, const Fault& fault, httplib::Response& res);
  [[nodiscard]] nlohmann::json usual_answer(WorkEndpoint endpoint, const WorkCall& call);
  [[nodiscard]] nlohmann::json claim_answer(const WorkCall& call);
  void trickle(httplib::Response& res, std::string text, std::chrono::milliseconds gap);

  mutable std::mutex mu_;
  // Signalled when a call arrives, a job is queued, refusal changes or the
  // service stops: held claims, stalls, trickles and waiting tests recheck.
  mutable std::condition_variable changed_;
  // guarded by mu_:
  bool stopping_ = false;
  std::deque<nlohmann::json> jobs_;
  std::optional<bool> allowed_ = true;
  bool refusing_ = false;
  nlohmann::json refusal_ = "paused";
  std::chrono::milliseconds hold_limit_{20'000};
  bool check_tokens_ = false;
  std::set<std::string> tokens_;
  std::map<WorkEndpoint, Fault> faults_;
  std::map<WorkEndpoint, std::vector<WorkCall>> calls_;
  std::mt19937_64 draws_{std::random_device{}()};  // for faults that strike by chance
};

}  // namespace devservice
