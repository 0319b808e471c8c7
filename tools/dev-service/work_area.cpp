/*
 * Serves the work endpoints over HTTP and lets a test steer and inspect what they answer. A POST
 * reaches handle(), which records the call, draws the endpoint's fault if one is set, and then
 * either answers from the fault or goes on through the token check to answer_as_usual(). Claims
 * take their jobs from the queue that push_job() fills. State that requests and tests share is
 * guarded by mu_, and the single condition variable changed_ wakes held claims, stalled or
 * trickled answers and waiting tests, each with its own predicate. shutdown() has to run for
 * stalled requests to return.
 */
#include "work_area.h"

#include <httplib.h>
#include <zlib.h>

#include <array>
#include <memory>

namespace devservice {

namespace {

using nlohmann::json;

// The server library compresses answers of some content types on its own
// when the client accepts gzip; a JSON type with a parameter is not one of
// them, so only the gzip fault sends an encoded answer.
constexpr const char* kJsonType = "application/json; charset=utf-8";

// The scheme must match exactly: "Bearer abc" gives "abc", while a missing header or another
// scheme gives an empty token, which is recorded and checked like any other.
std::string bearer_token(const httplib::Request& req) {
  std::string value = req.get_header_value("Authorization");
  constexpr std::string_view kScheme = "Bearer ";
  return value.starts_with(kScheme) ? value.substr(kScheme.size()) : std::string();
}

std::string gzip(const std::string& text) {
  z_stream stream{};
  // 16 added to the window bits asks for a gzip wrapper instead of zlib's.
  if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) return {};
  // deflateBound() gives the worst case for this stream, so one deflate() with Z_FINISH completes
  // without a loop; the unused tail is cut off below.
  std::string out(deflateBound(&stream, text.size()) + 32, '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  stream.avail_in = static_cast<uInt>(text.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

// The hop path that a redirect fault sends the client to next.
std::string hop_path(WorkEndpoint endpoint, int remaining, int status) {
  // With 2 remaining and status 307 the path ends in "/hop/2/307". The URL carries the whole state
  // of the chain, so nothing is kept between hops.
  return ombrix::product::work_endpoint_path(endpoint) + "/hop/" + std::to_string(remaining) + "/" +
         std::to_string(status);
}

}  // namespace

Fault Fault::answer(int status, std::string body) {
  Fault fault;
  fault.kind = Kind::status;
  fault.status = status;
  fault.body = std::move(body);
  return fault;
}

// redirects(2, 307) sends the client to /hop/1/307, then to /hop/0/307, which answers as usual.
// The hop routes take at most two digits, and the first one carries hops - 1.
Fault Fault::redirects(int hops, int status) {
  Fault fault;
  fault.kind = Kind::redirect;
  fault.hops = hops;
  fault.status = status;
  return fault;
}

Fault Fault::of(Kind kind) {
  Fault fault;
  fault.kind = kind;
  return fault;
}

// The gap passes before each byte: the 12 bytes of {"job":null} at 50 ms take at least 600 ms.
Fault Fault::trickling(std::chrono::milliseconds gap) {
  Fault fault;
  fault.kind = Kind::trickle;
  fault.gap = gap;
  return fault;
}

// Parses without exceptions: a malformed body gives a discarded value, so check is_object() before
// reading members.
nlohmann::json WorkCall::json() const { return nlohmann::json::parse(body, nullptr, false); }

void WorkArea::add_routes(httplib::Server& server) {
  for (WorkEndpoint endpoint : ombrix::product::kWorkEndpoints) {
    const std::string path = ombrix::product::work_endpoint_path(endpoint);
    server.Post(path, [this, endpoint](const httplib::Request& req, httplib::Response& res) {
      handle(endpoint, req, res);
    });
    // 301, 302 and 303 make the next hop a GET.
    auto hop = [this, endpoint](const httplib::Request& req, httplib::Response& res) {
      handle_hop(endpoint, req, res);
    };
    // The digit counts in the pattern keep std::stoi in handle_hop() from throwing.
    server.Post(path + R"(/hop/(\d{1,2})/(\d{3}))", hop);
    server.Get(path + R"(/hop/(\d{1,2})/(\d{3}))", hop);
  }
}

void WorkArea::shutdown() {
  {
    std::lock_guard lock(mu_);
    // Set under the lock, so that a waiter between testing its predicate and going to sleep cannot
    // miss the notification.
    stopping_ = true;
  }
  changed_.notify_all();
}

void WorkArea::handle(WorkEndpoint endpoint, const httplib::Request& req, httplib::Response& res) {
  WorkCall call{bearer_token(req), req.body};
  Fault fault;
  bool token_refused = false;
  {
    std::lock_guard lock(mu_);
    // Recorded before any answer, so wait_for_call() can return while the call itself is still
    // held or stalled.
    calls_[endpoint].push_back(call);
    // The draw lies below 1, so a chance of 1 hits every time and 0 never does.
    if (auto it = faults_.find(endpoint);
        it != faults_.end() && std::uniform_real_distribution<double>(0.0, 1.0)(draws_) < it->second.chance) {
      fault = it->second;
      // Only hits count: times 2 drops to 1, then to 0, which removes the fault. A fault set with
      // times 0 stays until it is replaced or cleared.
      if (it->second.times > 0 && --it->second.times == 0) faults_.erase(it);
    }
    token_refused = check_tokens_ && !tokens_.contains(call.token);
  }
  changed_.notify_all();

  switch (fault.kind) {
    case Fault::Kind::status:
      res.status = fault.status;
      res.set_content(fault.body, kJsonType);
      return;
    case Fault::Kind::redirect:
      if (fault.hops > 0) {
        res.status = fault.status;
        res.set_header("Location", hop_path(endpoint, fault.hops - 1, fault.status));
        return;
      }
      break;
    case Fault::Kind::empty_ok:
      res.status = 200;
      return;
    case Fault::Kind::no_content:
      res.status = 204;
      return;
    case Fault::Kind::stall: {
      std::unique_lock lock(mu_);
      // No time limit: this holds a server thread until shutdown(). Waiting releases mu_, so other
      // requests carry on.
      changed_.wait(lock, [this] { return stopping_; });
      return;
    }
    case Fault::Kind::none:
    case Fault::Kind::gzip:
    case Fault::Kind::trickle:
      break;
  }
  // Comes before the usual answer, so a refused claim takes no job from the queue.
  if (token_refused) {
    res.status = 401;
    res.set_content(R"({"error":"unknown token"})", kJsonType);
    return;
  }
  answer_as_usual(endpoint, call, fault, res);
}

// Hops are neither recorded nor given a fault, so a whole chain counts as one call.
void WorkArea::handle_hop(WorkEndpoint endpoint, const httplib::Request& req, httplib::Response& res) {
  int remaining = std::stoi(req.matches[1].str());
  int status = std::stoi(req.matches[2].str());
  if (remaining > 0) {
    res.status = status;
    res.set_header("Location", hop_path(endpoint, remaining - 1, status));
    return;
  }
  // The end of the chain answers as the endpoint would, for the call already
  // recorded at the endpoint's own path.
  answer_as_usual(endpoint, WorkCall{bearer_token(req), req.body}, Fault{}, res);
}

void WorkArea::answer_as_usual(WorkEndpoint endpoint, const WorkCall& call, const Fault& fault,
                               httplib::Response& res) {
  // For a claim this may block until a job arrives, before anything of the answer is set.
  std::string text = usual_answer(endpoint, call).dump();
  res.status = 200;
  if (fault.kind == Fault::Kind::gzip) {
    res.set_header("Content-Encoding", "gzip");
    res.set_content(gzip(text), kJsonType);
  } else if (fault.kind == Fault::Kind::trickle) {
    trickle(res, std::move(text), fault.gap);
  } else {
    res.set_content(text, kJsonType);
  }
}

json WorkArea::usual_answer(WorkEndpoint endpoint, const WorkCall& call) {
  switch (endpoint) {
    case WorkEndpoint::report: {
      std::lock_guard lock(mu_);
      return allowed_ ? json{{"allowed", *allowed_}} : json::object();
    }
    case WorkEndpoint::claim:
      return claim_answer(call);
    case WorkEndpoint::answer:
      return json::object();
    case WorkEndpoint::unpair: {
      std::lock_guard lock(mu_);
      tokens_.erase(call.token);
      return json::object();
    }
  }
  return json::object();
}

// Holds the claim until a job is queued, refusal is switched on, the service
// stops, or the requested wait (bounded by the hold limit) has passed.
json WorkArea::claim_answer(const WorkCall& call) {
  json request = call.json();
  std::chrono::milliseconds wait{0};
  // The parser stores non-negative integers as unsigned, so -5, 2.5 or "30" leaves the wait at
  // zero.
  if (request.is_object() && request.contains("wait") && request["wait"].is_number_unsigned()) {
    // Capped before the conversion to milliseconds, which a huge value would overflow.
    wait = std::chrono::seconds(std::min<uint64_t>(request["wait"].get<uint64_t>(), 3600));
  }
  std::unique_lock lock(mu_);
  auto deadline = std::chrono::steady_clock::now() + std::min(wait, hold_limit_);
  // The predicate is tested first, so a queued job is handed out even with a zero wait.
  changed_.wait_until(lock, deadline, [this] { return stopping_ || refusing_ || !jobs_.empty(); });
  // Refusal outranks the queue, and the jobs stay there for later claims.
  if (refusing_) return {{"refusal", refusal_}};
  if (jobs_.empty()) return {{"job", nullptr}};
  json job = std::move(jobs_.front());
  jobs_.pop_front();
  return {{"job", std::move(job)}};
}

void WorkArea::trickle(httplib::Response& res, std::string text, std::chrono::milliseconds gap) {
  // The provider runs after the handler has returned, so the text needs an owner of its own.
  auto shared = std::make_shared<const std::string>(std::move(text));
  res.set_chunked_content_provider(kJsonType, [this, shared, gap](size_t offset, httplib::DataSink& sink) {
    if (offset >= shared->size()) {
      sink.done();
      return true;
    }
    {
      std::unique_lock lock(mu_);
      // Returning false on shutdown breaks the answer off part-way.
      if (changed_.wait_for(lock, gap, [this] { return stopping_; })) return false;
    }
    sink.write(shared->data() + offset, 1);
    return true;
  });
}

void WorkArea::push_job(json job) {
  {
    std::lock_guard lock(mu_);
    jobs_.push_back(std::move(job));
  }
  // Waiters with other predicates share changed_, so waking just one could miss the claim.
  changed_.notify_all();
}

size_t WorkArea::queued_jobs() const {
  std::lock_guard lock(mu_);
  return jobs_.size();
}

void WorkArea::set_allowed(std::optional<bool> allowed) {
  std::lock_guard lock(mu_);
  allowed_ = allowed;
}

void WorkArea::set_refusal(bool on, json value) {
  {
    std::lock_guard lock(mu_);
    refusing_ = on;
    refusal_ = std::move(value);
  }
  changed_.notify_all();
}

// A claim already waiting keeps the deadline it computed.
void WorkArea::set_claim_hold_limit(std::chrono::milliseconds limit) {
  std::lock_guard lock(mu_);
  hold_limit_ = limit;
}

void WorkArea::set_token_check(bool on) {
  std::lock_guard lock(mu_);
  check_tokens_ = on;
}

void WorkArea::accept_token(std::string token) {
  std::lock_guard lock(mu_);
  tokens_.insert(std::move(token));
}

// Replaces an earlier fault along with its remaining count; requests that already drew it keep
// their copy.
void WorkArea::set_fault(WorkEndpoint endpoint, Fault fault) {
  std::lock_guard lock(mu_);
  if (fault.kind == Fault::Kind::none) {
    faults_.erase(endpoint);
  } else {
    faults_[endpoint] = std::move(fault);
  }
}

void WorkArea::clear_faults() {
  std::lock_guard lock(mu_);
  faults_.clear();
}

std::vector<WorkCall> WorkArea::calls(WorkEndpoint endpoint) const {
  std::lock_guard lock(mu_);
  auto it = calls_.find(endpoint);
  return it == calls_.end() ? std::vector<WorkCall>() : it->second;
}

// The index counts from 0 over every call recorded at the endpoint: 2 waits for the third, or
// returns at once if it has come.
std::optional<WorkCall> WorkArea::wait_for_call(WorkEndpoint endpoint, size_t index,
                                                std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mu_);
  auto arrived = [&] {
    auto it = calls_.find(endpoint);
    return it != calls_.end() && it->second.size() > index;
  };
  if (!changed_.wait_for(lock, timeout, arrived)) return std::nullopt;
  return calls_.at(endpoint)[index];
}

}  // namespace devservice
