#include <algorithm>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "engines/engine.h"
#include "engines/scan.h"
#include "product/diagnostic.h"
#include "product/service_api.h"
#include "product/trace.h"
#include "worker/engine_run.h"
#include "worker/job_journal.h"
#include "worker/loop_state.h"
#include "worker/messages.h"
#include "worker/search_path.h"
#include "worker/sleep_watch.h"
#include "worker/worker.h"
#include "worker/worker_trace.h"
#include "worker/workspace.h"

namespace ombrix::worker {

namespace {

using std::chrono::steady_clock;

// A waiting answer is given up once its job ended this long ago: by then
// whoever asked has stopped waiting for it.
constexpr std::chrono::hours kAnswerKeptFor{24};

// The default jitter: a draw from [d/2, d], seeded per worker so that two
// computers started at the same moment still draw differently.
std::function<std::chrono::milliseconds(std::chrono::milliseconds)> random_jitter() {
  return [engine = std::mt19937_64(std::random_device{}()),
          unit = std::uniform_real_distribution<double>(0.0, 1.0)](std::chrono::milliseconds scheduled) mutable {
    return jittered(scheduled, unit(engine));
  };
}

// The program's back-off: a pause that closing the program ends at once.
class ClosablePause final : public Sleeper {
 public:
  explicit ClosablePause(PairingStore& store) : store_(store) {}
  void sleep_for(std::chrono::milliseconds duration) override { store_.pause(duration); }

 private:
  PairingStore& store_;
};

// One worker: the loop's variables and its steps, each a member function so the
// loop itself reads as the sequence of a pass. How the outcome of each step
// changes what the next pass does is the table in loop_state.h.
class WorkerLoop {
 public:
  WorkerLoop(std::shared_ptr<PairingStore> store, std::string version, const WorkerOptions& options)
      : store_(std::move(store)),
        version_(std::move(version)),
        timing_(options.timing),
        pause_(*store_),
        sleeper_(options.sleeper ? options.sleeper : &pause_),
        jitter_(options.jitter ? options.jitter : random_jitter()),
        client_(build_client(version_, store_->origin(), options.timeouts, options.desktop_proxy)),
        on_attention_(options.on_attention),
        gate_(options.gate),
        sleep_watch_(options.clocks ? options.clocks : read_system_clocks),
        journal_(options.journal),
        state_(initial_loop_state(timing_)) {}

  void run() {
    sweep_journal();
    while (pass()) {
    }
  }

 private:
  // One pass of the loop; false once the store is closed.
  bool pass() {
    notice_sleep();
    if (!store_->network_usable()) {
      // No call could get through, so none is made, and the back-off stays
      // as it is; the network's return asks for a retry at once.
      product::trace("network: none, waiting for it");
      store_->wait_for_network();
      return !store_->closed();
    }
    PairingStore::Snapshot snapshot = store_->take_snapshot(state_.idle, timing_.idle_wait);
    if (snapshot.closed) return false;
    if (snapshot.retry_now) follow(LoopEvent::retry_now);
    send_unpairs(snapshot.unpair);
    if (snapshot.pairing) {
      token_ = snapshot.pairing->token;
      device_ = snapshot.pairing->device;
    }
    // Waiting answers go first, and while one waits nothing is claimed: a
    // service that takes claims but not answers must not pile up work.
    if (!deliver_answers(snapshot.pairing)) return true;
    if (!snapshot.pairing) return true;

    if (scan_due(snapshot.woken, scanned_at_.has_value(),
                 scanned_at_ ? steady_clock::now() - *scanned_at_ : steady_clock::duration::zero(),
                 timing_)) {
      scan();
      const LoopEvent reported = report();
      follow(reported);
      if (reported != LoopEvent::report_allowed && reported != LoopEvent::report_forbidden) return true;
    }
    if (!may_claim()) {
      follow(LoopEvent::nothing_to_claim);
      return true;
    }
    if (gate_ && !gate_->try_begin_claim()) {
      product::trace("claim: paused");
      follow(LoopEvent::nothing_to_claim);
      return true;
    }
    LoopEvent claimed;
    {
      // The claim and the job it brings count as work under way until the
      // answer went out; the back-off after a failed claim does not.
      const GateRelease release{gate_.get()};
      claimed = claim();
    }
    follow(claimed);
    return true;
  }

  // Ends the gate's work when it goes out of scope, also on an exception.
  struct GateRelease {
    WorkGate* gate;
    ~GateRelease() {
      if (gate) gate->end_work();
    }
  };

  // Moves to the state after `event` and waits out the back-off it calls for.
  void follow(LoopEvent event) {
    const LoopStep step = advance(state_, event, timing_);
    state_ = step.state;
    if (step.back_off > std::chrono::milliseconds::zero()) {
      const std::chrono::milliseconds wait = jitter_(step.back_off);
      product::trace("back-off: waiting " + std::to_string(wait.count()) + " ms");
      sleeper_->sleep_for(wait);
    }
  }

  // The computer may have slept without anyone saying so; the clocks tell.
  // Runs on the worker thread only, between steps and while a call waits.
  void notice_sleep() {
    if (const auto slept = sleep_watch_.look()) {
      product::trace("resumed: the clocks say the computer slept for " + std::to_string(slept->count() / 1000) +
                     " s");
      store_->retry_now(RetryCause::resumed);
    }
  }

  // For a report or a claim: drop it once a retry is asked for after it
  // started (a resume, a change of network), since the connection it waits on
  // may be dead.
  std::function<bool()> abandon_on_retry() {
    return [this, since = store_->retries()] {
      notice_sleep();
      return store_->retries() != since;
    };
  }

  // Tells the service to drop tokens that a newer pairing replaced. Whatever
  // the answer, a token is dropped from the queue: unpair calls are not retried.
  void send_unpairs(const std::vector<std::string>& tokens) {
    for (const std::string& token : tokens) (void)call(client_, product::WorkEndpoint::unpair, token, unpair_body());
  }

  void scan() {
    if (!search_path_) search_path_ = build_search_path();
    statuses_ = engines::scan_engines(*search_path_, engines::kEngineProbeLimit, tool_proxy_environment(client_));
    scanned_at_ = steady_clock::now();
    trace_scan(statuses_);
  }

  LoopEvent report() {
    ServiceResult result =
        call(client_, product::WorkEndpoint::report, token_, report_body(version_, statuses_), abandon_on_retry());
    if (std::holds_alternative<Unauthorized>(result)) {
      refused();
      return LoopEvent::token_refused;
    }
    if (const auto* failure = std::get_if<Failure>(&result); failure && failure->abandoned) {
      product::trace("report: abandoned");
      scanned_at_.reset();
      return LoopEvent::call_abandoned;
    }
    if (const auto* failure = std::get_if<Failure>(&result)) {
      product::write_diagnostic("could not report to ombrix: " + failure->text);
      scanned_at_.reset();  // report again, after a fresh scan, next pass
      return LoopEvent::report_failed;
    }
    const bool allowed = read_allowed(std::get<nlohmann::json>(result));
    product::trace(allowed ? "report: sent, work allowed" : "report: sent, work not allowed");
    return allowed ? LoopEvent::report_allowed : LoopEvent::report_forbidden;
  }

  [[nodiscard]] bool may_claim() const {
    if (!state_.allowed) return false;
    for (const auto& status : statuses_) {
      if (status.ready()) return true;
    }
    return false;
  }

  LoopEvent claim() {
    product::trace("claim: asking for work");
    ServiceResult result = call(client_, product::WorkEndpoint::claim, token_, claim_body(), abandon_on_retry());
    if (std::holds_alternative<Unauthorized>(result)) {
      refused();
      return LoopEvent::token_refused;
    }
    if (const auto* failure = std::get_if<Failure>(&result); failure && failure->abandoned) {
      product::trace("claim: abandoned");
      return LoopEvent::call_abandoned;
    }
    if (const auto* failure = std::get_if<Failure>(&result)) {
      product::write_diagnostic("could not ask ombrix for work: " + failure->text);
      return LoopEvent::claim_failed;
    }
    ClaimAnswer answer = read_claim(std::get<nlohmann::json>(result));
    if (std::holds_alternative<Refused>(answer)) {
      product::trace("claim: refused");
      return LoopEvent::claim_refused;
    }
    if (std::holds_alternative<NoWork>(answer)) {
      product::trace("claim: held, no job");
      return LoopEvent::no_job;
    }
    if (std::holds_alternative<InvalidJob>(answer)) {
      product::write_diagnostic("could not read a job from ombrix");
      return LoopEvent::no_job;
    }
    const engines::Job& job = std::get<engines::Job>(answer);
    product::trace("claim: answered with a job");
    // Recorded before the tool starts, so that a start after a crash tells
    // the service this job will not be answered otherwise.
    const std::string record = journal_.claimed(store_->origin().href(), device_, std::string(job.engine->id), job.turn, job.hop);
    if (gate_) gate_->begin_job(std::string(job.engine->id));
    const steady_clock::time_point started = steady_clock::now();
    engines::RunOutcome outcome = run_job(job);
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(steady_clock::now() - started);
    trace_job(job, outcome, took);
    journal_.ended(record, answer_body(job, outcome), std::string(outcome_name(outcome)),
                   std::chrono::duration_cast<std::chrono::seconds>(took));
    if (auto kind = attention_for(outcome)) tell({*kind, job.engine});
    // The first send, while the job still counts as work under way; should it
    // not go through, the delivery step of the next passes tries again.
    (void)send_waiting(Pairing{token_, device_});
    const auto* failure = std::get_if<engines::FailureKind>(&outcome);
    if (failure && (*failure == engines::FailureKind::engine_missing ||
                    *failure == engines::FailureKind::signed_out)) {
      store_->wake();  // the engines changed: scan and report before the next claim
    }
    return LoopEvent::job_answered;
  }

  engines::RunOutcome run_job(const engines::Job& job) {
    const engines::EngineStatus* status = nullptr;
    for (const auto& s : statuses_) {
      if (s.engine == job.engine) status = &s;
    }
    if (!status || !status->ready()) return engines::FailureKind::engine_missing;

    auto workspace = make_workspace();
    if (!workspace) return engines::FailureKind::engine_failed;
    engines::RunOutcome outcome =
        run_engine(store_->origin(), job, *status, search_path_.value_or(""), workspace->path(), {},
                   tool_proxy_environment(client_));
    return outcome;  // the workspace is removed as it goes out of scope
  }

  // The start-up sweep: a job that was claimed but has no outcome ran when
  // the program died. It is answered engine_failed, once, so that the service
  // stops waiting for it; the delivery step sends it before the first claim.
  void sweep_journal() {
    for (const JournalJob& job : journal_.recover()) {
      product::trace("journal: a job claimed by an earlier run has no outcome");
      journal_.ended(job.name, answer_body(job.turn, job.hop, engines::FailureKind::engine_failed),
                     std::string(engines::to_wire(engines::FailureKind::engine_failed)), std::chrono::seconds(0));
    }
  }

  // The delivery step: while answers wait, waits out the back-off since the
  // last try, then sends them, oldest first. True when none waits (any more).
  bool deliver_answers(const std::optional<Pairing>& pairing) {
    if (!journal_.answers_waiting()) return true;
    if (delivery_backoff_ > std::chrono::milliseconds::zero()) {
      const std::chrono::milliseconds wait = jitter_(delivery_backoff_);
      product::trace("answer: waiting " + std::to_string(wait.count()) + " ms before sending again");
      sleeper_->sleep_for(wait);
      if (store_->closed()) return false;  // what waits is sent at the next start
    }
    return send_waiting(pairing);
  }

  // Sends each waiting answer once. An answer goes with the token of the
  // pairing that claimed it and with the body it was recorded with; it is
  // settled when the service takes it (2xx), refuses it for good (a 4xx other
  // than 401, 408 and 429) or refuses the pairing (401), and when it is too
  // old or its pairing is gone. True when none waits.
  bool send_waiting(const std::optional<Pairing>& pairing) {
    for (const JournalJob& job : journal_.waiting()) {
      if (WallClock::now() - job.ended > kAnswerKeptFor) {
        product::write_diagnostic("gave up a job's answer that ombrix could not take for 24 hours (" +
                                  product::printable(job.engine) + ", hop " + std::to_string(job.hop) + ")");
        journal_.settle(job.name);
        continue;
      }
      if (!pairing || pairing->device != job.device || store_->origin().href() != job.origin) {
        product::write_diagnostic("dropped a job's answer: the pairing that claimed the job is gone (" +
                                  product::printable(job.engine) + ", hop " + std::to_string(job.hop) + ")");
        journal_.settle(job.name);
        continue;
      }
      ServiceResult result = call(client_, product::WorkEndpoint::answer, pairing->token, *job.answer);
      if (std::holds_alternative<Unauthorized>(result)) {
        journal_.settle(job.name);
        refused();
        return false;
      }
      const auto* failure = std::get_if<Failure>(&result);
      if (failure && failure->transient()) {
        if (!told_waiting_) {
          product::write_diagnostic("ombrix cannot take a job's answer now (" + failure->text +
                                    "); it waits in the journal and is sent again");
          told_waiting_ = true;
        }
        delivery_backoff_ = delivery_backoff_ > std::chrono::milliseconds::zero()
                                ? next_backoff(delivery_backoff_, timing_)
                                : timing_.backoff_first;
        return false;
      }
      if (failure) product::write_diagnostic("could not send a job's answer to ombrix: " + failure->text);
      product::trace(failure ? "answer: refused for good" : "answer: delivered");
      journal_.settle(job.name);
    }
    delivery_backoff_ = std::chrono::milliseconds::zero();
    told_waiting_ = false;
    return true;
  }

  // The service refused the pairing's token: forget it, and tell the person,
  // who must pair again.
  void refused() {
    product::trace("the service refused the pairing");
    store_->forget(token_);
    tell({AttentionKind::pairing_refused, nullptr});
  }

  void tell(const Attention& attention) {
    if (on_attention_) on_attention_(attention);
  }

  std::shared_ptr<PairingStore> store_;
  const std::string version_;
  const WorkerTiming timing_;
  ClosablePause pause_;
  Sleeper* sleeper_;
  std::function<std::chrono::milliseconds(std::chrono::milliseconds)> jitter_;
  ServiceClient client_;
  AttentionSink on_attention_;
  std::shared_ptr<WorkGate> gate_;
  SleepWatch sleep_watch_;

  JobJournal journal_;
  std::chrono::milliseconds delivery_backoff_{0};  // before the next send of a waiting answer; 0: at once
  bool told_waiting_ = false;  // the line that an answer waits was written since the last delivery

  std::string token_;   // the token of this pass's snapshot
  std::string device_;  // and its device id
  LoopState state_;
  std::vector<engines::EngineStatus> statuses_;
  std::optional<steady_clock::time_point> scanned_at_;
  std::optional<std::string> search_path_;
};

}  // namespace

void run_worker(const std::shared_ptr<PairingStore>& store, const std::string& version,
                const WorkerOptions& options) {
  WorkerLoop(store, version, options).run();
}

}  // namespace ombrix::worker
