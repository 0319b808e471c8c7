/*
 * Exercises the HTTP client that posts the worker's calls to the service, against an in-process
 * development service, raw servers that misbehave on purpose and real proxy programs. A test
 * usually builds a client for an origin, sets a fault or a proxy, makes a call and then checks
 * both the returned ServiceResult and the requests the server recorded. The result is a JSON
 * answer, Unauthorized or a Failure, and describe turns it into text for assertion messages. Proxy
 * variables are cleared before the service starts, and a test sets its own before it builds the
 * client. Recorded requests are read through settled_requests where the development service may
 * still be writing them down.
 */
#include "worker/service_client.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <zlib.h>

#include "dev_service.h"
#include "product/service_api.h"
#include "support/parsed_url.h"
#include "support/peak_memory.h"
#include "support/raw_http_server.h"
#include "support/scratch_dir.h"
#include "work_area.h"
#include "worker/messages.h"

// POSIX leaves this declaration to the program. It is handed to posix_spawn so the proxies inherit
// the environment of the test.
extern char** environ;

namespace ombrix::worker {
namespace {

using devservice::Fault;
using devservice::WorkEndpoint;
using nlohmann::json;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

const std::string kToken = "omdev_0123456789abcdefghijklmnop";

// The two other alternatives are ruled out first, so the last line can take the Failure without a
// check; std::get would throw for anything else.
std::string describe(const ServiceResult& result) {
  if (const auto* answer = std::get_if<json>(&result)) return "answer " + answer->dump();
  if (std::holds_alternative<Unauthorized>(result)) return "unauthorized";
  return "failure: " + std::get<Failure>(result).text;
}

// The proxy variables are cleared for the life of a test and restored after,
// so that a proxy in the developer's environment does not decide the outcome.
class ProxyEnvironment {
 public:
  // Values are saved in the order of kNames, so index i in saved_ belongs to index i there. Each
  // is copied before its variable is removed.
  ProxyEnvironment() {
    for (const char* name : kNames) {
      const char* value = std::getenv(name);
      saved_.push_back(value ? std::optional<std::string>(value) : std::nullopt);
      unsetenv(name);
    }
  }
  // Goes through all the names, not just those that had a value, so a variable that a test added
  // is removed again.
  ~ProxyEnvironment() {
    for (size_t i = 0; i < kNames.size(); ++i) {
      if (saved_[i]) {
        setenv(kNames[i], saved_[i]->c_str(), 1);
      } else {
        unsetenv(kNames[i]);
      }
    }
  }
  // A copy would restore the environment a second time, and possibly in the middle of another
  // test.
  ProxyEnvironment(const ProxyEnvironment&) = delete;
  ProxyEnvironment& operator=(const ProxyEnvironment&) = delete;

  // The name must be one of kNames, since those are the ones the destructor restores; any other
  // would leak into later tests.
  void set(const char* name, const std::string& value) { setenv(name, value.c_str(), 1); }

 private:
  // Both spellings are listed because environment names are case-sensitive and programs read
  // either.
  static constexpr std::array<const char*, 8> kNames = {"ALL_PROXY",  "all_proxy",  "HTTPS_PROXY", "https_proxy",
                                                        "HTTP_PROXY", "http_proxy", "NO_PROXY",    "no_proxy"};
  std::vector<std::optional<std::string>> saved_;
};

// Port and address are stored in network byte order. Port 0 in a bind asks the kernel to choose a
// free one.
sockaddr_in loopback(int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

// A listening loopback socket on a port the kernel chose. It never accepts:
// connections complete in the backlog and then nothing reads from them.
class DeafListener {
 public:
  // A constructor cannot return an error, so a failed step leaves port_ at 0, and the destructor
  // still closes whatever was opened.
  DeafListener() {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = loopback(0);
    socklen_t length = sizeof address;
    // The order matters: the kernel settles the port at bind, and getsockname then overwrites
    // address with the real one, which is read below.
    if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&address), length) != 0 || listen(fd_, 4) != 0 ||
        getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      return;
    }
    port_ = ntohs(address.sin_port);
  }
  ~DeafListener() {
    if (fd_ >= 0) close(fd_);
  }
  DeafListener(const DeafListener&) = delete;
  DeafListener& operator=(const DeafListener&) = delete;

  [[nodiscard]] int port() const { return port_; }

 private:
  int fd_ = -1;
  int port_ = 0;
};

// A loopback port that was free a moment ago, for programs that must be told
// their port rather than report the one the kernel gave them.
int free_port() {
  // The probe closes its socket on return, so the port is unused again but not reserved; callers
  // should take it straight away. Some tests want just that, an address where connecting is
  // refused.
  DeafListener probe;
  return probe.port();
}

// A completed handshake is enough, and nothing is sent. The connection is closed at once, so the
// program being probed sees a client that comes and goes.
bool accepts_connections(int port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address = loopback(port);
  bool ok = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return ok;
}

std::optional<std::string> find_program(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  // The comparison includes the end of the string so that the last directory is tried too. For
  // "/a:/b" the segments start at 0 and 3, then start becomes 6, past the length of 5, and the
  // loop ends. An empty segment yields the bare name, which means the current directory.
  for (size_t start = 0; start <= dirs.size();) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    std::filesystem::path candidate = std::filesystem::path(dirs.substr(start, end - start)) / name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate.string();
    start = end + 1;
  }
  return std::nullopt;
}

// A proxy server from the system's packages, listening on a free loopback
// port. Its onward connections leave from 127.0.0.2, so the service can tell
// a proxied request from a direct one by its remote address.
class ProxyProcess {
 public:
  ~ProxyProcess() {
    // Zero means nothing was started. The check matters beyond tidiness: kill with a pid of 0
    // would signal the test's whole process group.
    if (pid_ > 0) {
      // Not SIGTERM: tinyproxy now and then misses it (about once in 150
      // runs here) and the wait below would never end.
      kill(pid_, SIGKILL);
      // A signal can interrupt the wait, which is then repeated. Reaping the child leaves no
      // zombie and ensures the proxy has ended before the test goes on.
      while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
      }
    }
  }

  // Starts `argv` (whose port argument the caller took from free_port()) and
  // waits until it accepts connections on `port`.
  [[nodiscard]] bool start(const std::vector<std::string>& argv, int port) {
    port_ = port;
    std::vector<char*> args;
    // posix_spawn takes pointers to non-const characters but does not write through them. They
    // point into argv, which must stay unchanged until the call returns.
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    // The argument array ends at a null pointer; without it the call would read past the vector.
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Keeps the proxy's output away from the test's. Read-write mode lets one setting serve input
    // and both outputs.
    for (int fd : {0, 1, 2}) posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", O_RDWR, 0);
    // posix_spawn, unlike posix_spawnp, does not search PATH, so argv[0] must be a full path such
    // as find_program returns.
    int error = posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) {
      // The pid is unspecified after a failed spawn, so it is reset to keep the destructor from
      // killing some unrelated process.
      pid_ = 0;
      return false;
    }
    // The program has been spawned but may not be listening yet, so the port is tried every 20 ms
    // for up to ten seconds. On giving up pid_ stays set and the destructor ends the process.
    for (auto deadline = Clock::now() + 10s; Clock::now() < deadline; std::this_thread::sleep_for(20ms)) {
      if (accepts_connections(port_)) return true;
    }
    return false;
  }

  [[nodiscard]] std::string address() const { return "127.0.0.1:" + std::to_string(port_); }

 private:
  pid_t pid_ = 0;
  int port_ = 0;
};

// The service records a request just after it has answered it, so a test
// that just got its answer waits for the record.
std::vector<devservice::RecordedRequest> settled_requests(const devservice::DevService& service, size_t count) {
  // Waits at most five seconds and returns whatever is there, so callers must assert the size
  // themselves. It stops as soon as count is reached, and a surplus request shows up if it has
  // been recorded by then.
  for (auto deadline = Clock::now() + 5s; Clock::now() < deadline; std::this_thread::sleep_for(5ms)) {
    if (service.requests().size() >= count) break;
  }
  return service.requests();
}

// Gives each test a fresh service on its own port and an environment without proxies. Clients are
// built inside the tests, because the variables a test sets must be in place first.
class ServiceClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(service_.start());
    // With no time to hold, a claim that finds no job comes back at once with a null job instead
    // of keeping the test waiting.
    service_.work().set_claim_hold_limit(0ms);
  }

  ServiceClient client_for(const std::string& origin, ClientTimeouts timeouts = {}) {
    // The version given here returns in the User-Agent header that the endpoint test expects.
    return build_client("0.2.0", testing::parsed_url(origin), timeouts);
  }
  ServiceClient client(ClientTimeouts timeouts = {}) { return client_for(service_.origin() + "/", timeouts); }

  // Declared before service_, so the variables are cleared before the service exists and restored
  // after it has gone.
  ProxyEnvironment environment_;
  devservice::DevService service_;
};

// Checks the request as the service received it, not just that an answer came back. One client
// makes all four calls, so nothing of one endpoint may cling to the next.
TEST_F(ServiceClientTest, PostsEachEndpointAtItsPathWithTheTokenAndTheExactBody) {
  engines::Job job;
  job.turn = "turn-1";
  job.hop = -3;
  struct Case {
    const char* name;
    WorkEndpoint endpoint;
    json body;
    std::string path;
    json answer;
  };
  const std::vector<Case> cases = {
      {"Report", WorkEndpoint::report, report_body("0.2.0", {}), "/api/assist/agent-report", {{"allowed", true}}},
      {"Claim", WorkEndpoint::claim, claim_body(), "/api/assist/agent-claim", {{"job", nullptr}}},
      {"Answer", WorkEndpoint::answer, answer_body(job, std::string("done")), "/api/assist/agent-answer", json::object()},
      {"Unpair", WorkEndpoint::unpair, unpair_body(), "/api/assist/agent-unpair", json::object()},
  };
  ServiceClient c = client();
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    // Without this the records of earlier cases would still be counted, and the size check below
    // would fail from the second case on.
    service_.clear_requests();
    ServiceResult result = call(c, tc.endpoint, kToken, tc.body);
    ASSERT_TRUE(std::holds_alternative<json>(result)) << describe(result);
    EXPECT_EQ(std::get<json>(result), tc.answer);

    std::vector<devservice::RecordedRequest> requests = settled_requests(service_, 1);
    ASSERT_EQ(requests.size(), 1u);
    const devservice::RecordedRequest& request = requests[0];
    // The client must send precisely this compact form. Comparing bytes also catches reordered
    // keys or added blanks, which a comparison of parsed JSON would let through.
    const std::string wire = tc.body.dump();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.target, tc.path);
    EXPECT_EQ(request.body, wire);
    EXPECT_EQ(request.header("authorization"), "Bearer " + kToken);
    EXPECT_EQ(request.header("content-type"), "application/json");
    EXPECT_EQ(request.header("content-length"), std::to_string(wire.size()));
    EXPECT_EQ(request.header("user-agent"), "ombrix-desktop/0.2.0");
    EXPECT_EQ(request.header("accept-encoding"), "gzip");
    // Some HTTP libraries add an Expect header to larger posts and wait for the server's consent
    // before sending the body, which would cost a round trip.
    EXPECT_EQ(request.header("expect"), "");
  }
}

// Feeds one client a series of good and bad answers to the same endpoint. Since the client is
// kept, a bad answer must also not spoil the calls after it.
TEST_F(ServiceClientTest, MapsWhatTheServiceAnswersToAResult) {
  enum Kind { kAnswer, kUnauthorized, kFailure };
  struct Case {
    const char* name;
    Fault fault;
    Kind kind;
    // An answer: its JSON text. A failure: its exact text, or empty when any
    // description of the reader will do.
    std::string expected;
  };
  // In nested(n) the innermost array has n - 1 containers around it, so nested(65) sits exactly at
  // the depth of 64 that is still accepted.
  auto nested = [](size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); };
  // An array of `n` empty arrays: n + 1 values.
  auto empty_arrays = [](size_t n) {
    // The outer array counts as well: empty_arrays(99'999) holds 100,000 values and is accepted,
    // and one more element takes it past the bound.
    std::string text = "[";
    for (size_t i = 0; i < n; ++i) text += i == 0 ? "[]" : ",[]";
    return text + "]";
  };
  // The zero has 65 containers around it, one more than allowed, although the brackets alone are
  // the same as in the accepted nested(65).
  const std::string scalar_too_deep = std::string(65, '[') + "0" + std::string(65, ']');
  const std::vector<Case> cases = {
      {"Unauthorized", Fault::answer(401, R"({"error":"token revoked"})"), kUnauthorized, ""},
      {"UnauthorizedWithoutJson", Fault::answer(401, "<html>go away</html>"), kUnauthorized, ""},
      {"Forbidden", Fault::answer(403), kFailure, "ombrix answered 403"},
      {"NotFound", Fault::answer(404), kFailure, "ombrix answered 404"},
      {"TooManyRequests", Fault::answer(429), kFailure, "ombrix answered 429"},
      {"InternalError", Fault::answer(500, ""), kFailure, "ombrix answered 500"},
      {"Unavailable", Fault::answer(503), kFailure, "ombrix answered 503"},
      {"EmptyOk", Fault::of(Fault::Kind::empty_ok), kFailure, ""},
      {"NoContent", Fault::of(Fault::Kind::no_content), kFailure, ""},
      {"NotJson", Fault::answer(200, "<html>ok</html>"), kFailure, ""},
      {"TrailingText", Fault::answer(200, R"({"allowed":true} and more)"), kFailure, ""},
      {"InvalidUtf8", Fault::answer(200, "{\"allowed\":\"\xff\xfe\"}"), kFailure, ""},
      {"NumberBeyondDouble", Fault::answer(200, R"({"allowed":1e999})"), kFailure, ""},
      {"ScalarAnswer", Fault::answer(200, " 7 "), kAnswer, "7"},
      {"NestedAnswer", Fault::answer(200, nested(20)), kAnswer, nested(20)},
      {"DeeplyNestedAnswer", Fault::answer(200, nested(100000)), kFailure, ""},
      // Depth is the number of containers around a value: 64 at most.
      {"NestedToTheBound", Fault::answer(200, nested(65)), kAnswer, nested(65)},
      {"ValueNestedPastTheBound", Fault::answer(200, scalar_too_deep), kFailure,
       "the answer is nested more than 64 levels deep"},
      // Containers count as values.
      {"ValuesToTheBound", Fault::answer(200, empty_arrays(99'999)), kAnswer, empty_arrays(99'999)},
      {"ContainersPastTheBound", Fault::answer(200, empty_arrays(100'000)), kFailure,
       "the answer holds more than 100000 values"},
      {"GzipEncoded", Fault::of(Fault::Kind::gzip), kAnswer, R"({"allowed":true})"},
      {"NonRedirectingThreeHundred", Fault::answer(300, R"({"allowed":false})"), kAnswer, R"({"allowed":false})"},
  };
  ServiceClient c = client();
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    // Replaces the fault of the case before, so the order of the cases does not matter.
    service_.work().set_fault(WorkEndpoint::report, tc.fault);
    ServiceResult result = call(c, WorkEndpoint::report, kToken, report_body("0.2.0", {}));
    switch (tc.kind) {
      case kAnswer:
        ASSERT_TRUE(std::holds_alternative<json>(result)) << describe(result);
        // Both sides are compared as compact text, so blanks around an answer are gone: " 7 "
        // becomes "7".
        EXPECT_EQ(std::get<json>(result).dump(), tc.expected);
        break;
      case kUnauthorized:
        EXPECT_TRUE(std::holds_alternative<Unauthorized>(result)) << describe(result);
        break;
      case kFailure: {
        ASSERT_TRUE(std::holds_alternative<Failure>(result)) << describe(result);
        // Failure texts reach a terminal: nothing the service sent may pass through raw.
        const std::string& text = std::get<Failure>(result).text;
        // Printable ASCII runs from 0x20 to 0x7e. Control characters and escape sequences fall
        // outside it, and so does any byte of a multi-byte character.
        EXPECT_TRUE(std::all_of(text.begin(), text.end(), [](unsigned char c) { return c >= 0x20 && c < 0x7f; }))
            << text;
        // These cases carry a successful status with an unusable body, so the text must describe
        // the body and not take the form used for a refused status.
        if (tc.expected.empty()) {
          EXPECT_NE(std::get<Failure>(result).text, "");
          EXPECT_FALSE(std::get<Failure>(result).text.starts_with("ombrix answered")) << describe(result);
        } else {
          EXPECT_EQ(std::get<Failure>(result).text, tc.expected);
        }
        break;
      }
    }
  }
}

// Neither case yields an HTTP status: one port has no listener, and at the other a TLS handshake
// meets a server that speaks plain HTTP. The failure must say something without claiming that the
// service answered.
TEST_F(ServiceClientTest, FailsWithoutAStatusWhenNothingAnswersProperly) {
  struct Case {
    const char* name;
    std::string origin;
  };
  const std::vector<Case> cases = {
      {"ConnectionRefused", "http://127.0.0.1:" + std::to_string(free_port()) + "/"},
      {"TlsWithAPlainHttpService", "https://127.0.0.1:" + std::to_string(service_.port()) + "/"},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    ServiceClient c = client_for(tc.origin);
    ServiceResult result = call(c, WorkEndpoint::report, kToken, report_body("0.2.0", {}));
    ASSERT_TRUE(std::holds_alternative<Failure>(result)) << describe(result);
    EXPECT_NE(std::get<Failure>(result).text, "");
    EXPECT_FALSE(std::get<Failure>(result).text.starts_with("ombrix answered")) << describe(result);
  }
}

TEST_F(ServiceClientTest, FailsWhenTheServiceSaysNothingForTheReadTimeoutAndRecovers) {
  ServiceClient c = client({.read = 1s});
  service_.work().set_fault(WorkEndpoint::claim, Fault::of(Fault::Kind::stall));
  auto started = Clock::now();
  ServiceResult stalled = call(c, WorkEndpoint::claim, kToken, claim_body());
  ASSERT_TRUE(std::holds_alternative<Failure>(stalled)) << describe(stalled);
  // A lower bound, which shows that the call really waited out the silence and did not fail early
  // for some other reason.
  EXPECT_GE(Clock::now() - started, 1s);

  // The same client goes on working once the service answers again.
  service_.work().clear_faults();
  // The first call was given up with its answer still due, so this one must not mistake leftovers
  // of that exchange for its own answer.
  ServiceResult next = call(c, WorkEndpoint::claim, kToken, claim_body());
  EXPECT_TRUE(std::holds_alternative<json>(next)) << describe(next);
}

// The read timeout limits the silence between bytes, not the length of the answer. Sixteen gaps of
// 150 ms make about 2.4 s, more than twice the limit, while any single gap is well within it.
TEST_F(ServiceClientTest, KeepsReadingAnAnswerThatTakesLongerThanTheReadTimeoutInAll) {
  ServiceClient c = client({.read = 1s});
  // 16 bytes, one every 150 ms: well over a second in all, never a second of silence.
  service_.work().set_fault(WorkEndpoint::report, Fault::trickling(150ms));
  auto started = Clock::now();
  ServiceResult result = call(c, WorkEndpoint::report, kToken, report_body("0.2.0", {}));
  ASSERT_TRUE(std::holds_alternative<json>(result)) << describe(result);
  EXPECT_EQ(std::get<json>(result), (json{{"allowed", true}}));
  // Makes sure the service did trickle; a quick answer would pass the other checks and prove
  // nothing.
  EXPECT_GT(Clock::now() - started, 1s);
}

TEST_F(ServiceClientTest, FailsWhenTheServiceStopsTakingTheRequestForTheWriteTimeout) {
  // The kernel completes the connection from the backlog, so connecting succeeds and the trouble
  // begins with the body.
  DeafListener deaf;
  // Far more than the loopback socket buffers hold, so sending must stall.
  json body = {{"text", std::string(48u << 20, 'x')}};
  // The read limit is set far away so that the write limit is what ends the call; the word "send"
  // in the failure confirms which one did.
  ServiceClient c = client_for("http://127.0.0.1:" + std::to_string(deaf.port()) + "/",
                               {.read = 120s, .write = 1s});
  ServiceResult result = call(c, WorkEndpoint::answer, kToken, body);
  ASSERT_TRUE(std::holds_alternative<Failure>(result)) << describe(result);
  EXPECT_NE(std::get<Failure>(result).text.find("send"), std::string::npos) << describe(result);
}

// A 307 or 308 repeats the POST with its body, while 302 and 303 go on as a GET without one. The
// limit is tested from both sides, with five redirects followed to an answer and six ending in a
// failure.
TEST_F(ServiceClientTest, FollowsAtMostFiveRedirectsAndNeverSendsTheTokenToThem) {
  struct Case {
    const char* name;
    int hops;
    int status;
    bool answered;
    const char* hop_method;
  };
  const std::vector<Case> cases = {
      {"FiveTemporaryRedirects", 5, 307, true, "POST"},
      {"OnePermanentRedirect", 1, 308, true, "POST"},
      {"SeeOtherContinuesWithGet", 2, 303, true, "GET"},
      {"FoundContinuesWithGet", 1, 302, true, "GET"},
      {"SixRedirects", 6, 307, false, "POST"},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    // A service per case starts with no recorded requests and no leftover redirects.
    devservice::DevService service;
    ASSERT_TRUE(service.start());
    service.work().set_fault(WorkEndpoint::report, Fault::redirects(tc.hops, tc.status));
    ServiceClient c = client_for(service.origin());
    const json body = report_body("0.2.0", {});
    ServiceResult result = call(c, WorkEndpoint::report, kToken, body);
    EXPECT_EQ(std::holds_alternative<json>(result), tc.answered) << describe(result);

    // The first request plus one per redirect followed. Five and six redirects both give six
    // requests, because in the latter case the sixth redirect is received but not followed.
    const size_t count = static_cast<size_t>(std::min(tc.hops, 5) + 1);
    std::vector<devservice::RecordedRequest> requests = settled_requests(service, count);
    ASSERT_EQ(requests.size(), count);
    EXPECT_EQ(requests[0].header("authorization"), "Bearer " + kToken);
    for (size_t i = 1; i < requests.size(); ++i) {
      SCOPED_TRACE(requests[i].target);
      EXPECT_NE(requests[i].path.find("/hop/"), std::string::npos);
      // The hops lead back to the same service, and even there the token must not be repeated.
      EXPECT_FALSE(requests[i].headers.contains("authorization"));
      EXPECT_EQ(requests[i].method, tc.hop_method);
      // The method is wrapped in a std::string so that texts are compared; two const char pointers
      // would be compared by address.
      EXPECT_EQ(requests[i].body, tc.hop_method == std::string("POST") ? body.dump() : "");
    }
  }
}

// The path, query and fragment of the origin are dropped, and just scheme, host and port count.
// The same target is expected for a bare origin, for one with a page in it and for a host name
// instead of a number.
TEST_F(ServiceClientTest, PostsAtTheRootWhateverPathTheOriginCarries) {
  const std::string port = std::to_string(service_.port());
  const std::vector<std::string> origins = {
      "http://127.0.0.1:" + port,
      "http://127.0.0.1:" + port + "/app/",
      "http://127.0.0.1:" + port + "/app/page?tab=1#top",
      "http://localhost:" + port + "/app/",
  };
  for (const std::string& origin : origins) {
    SCOPED_TRACE(origin);
    service_.clear_requests();
    ServiceClient c = client_for(origin);
    ServiceResult result = call(c, WorkEndpoint::claim, kToken, claim_body());
    ASSERT_TRUE(std::holds_alternative<json>(result)) << describe(result);
    std::vector<devservice::RecordedRequest> requests = settled_requests(service_, 1);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].target, "/api/assist/agent-claim");
  }
}

// The remote address includes the client's port, which differs between connections that are open
// one after another. Four equal addresses therefore mean a single connection.
TEST_F(ServiceClientTest, ReusesOneConnectionForConsecutiveCalls) {
  ServiceClient c = client();
  for (int i = 0; i < 4; ++i) {
    ServiceResult result = call(c, WorkEndpoint::claim, kToken, claim_body());
    ASSERT_TRUE(std::holds_alternative<json>(result)) << describe(result);
  }
  std::vector<devservice::RecordedRequest> requests = settled_requests(service_, 4);
  ASSERT_EQ(requests.size(), 4u);
  EXPECT_TRUE(requests[0].remote_address.starts_with("127.0.0.1:"));
  for (const auto& request : requests) EXPECT_EQ(request.remote_address, requests[0].remote_address);
}

// The client's end of a connection to `port` in this process, or -1.
int client_socket_to(int port) {
  // The service runs in this process, so both ends of the connection are among these descriptors.
  // The client's end is the one whose peer has the service's port; the service's end has the
  // client's port as its peer.
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    const int fd = std::atoi(entry.path().filename().c_str());
    sockaddr_in local{}, peer{};
    socklen_t local_size = sizeof local, peer_size = sizeof peer;
    // getsockname fails for files and pipes, which skips them. Descriptors of other address
    // families are skipped too.
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &local_size) != 0 || local.sin_family != AF_INET) continue;
    // The listening socket has no peer, so it fails here and is not taken for the client's end.
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peer_size) != 0) continue;
    if (ntohs(peer.sin_port) == port) return fd;
  }
  return -1;
}

// Gives -1 when the option cannot be read, a value that none of the expectations below uses.
int socket_option(int fd, int level, int name) {
  int value = -1;
  socklen_t size = sizeof value;
  return getsockopt(fd, level, name, &value, &size) == 0 ? value : -1;
}

// A held claim on a link that died without a word fails by TCP keepalive
// (15 s idle, then 3 probes 5 s apart), or, with a request not yet taken, by
// the same 30 s without an acknowledgement; and a caller that learns of a resume
// or a new network drops the call at once.
TEST_F(ServiceClientTest, AHeldCallKeepsItsLinkCheckedAndEndsAtOnceWhenAbandoned) {
  // The stalled claim keeps the connection open and in use, so its socket can be found and its
  // options read while the call is waiting.
  service_.work().set_fault(WorkEndpoint::claim, Fault::of(Fault::Kind::stall));
  // Written by the test and read by the calling thread, hence atomic. The result needs no such
  // care, because it is read after the join.
  std::atomic<bool> abandon = false;
  std::optional<ServiceResult> result;
  // The call blocks until it is abandoned, so it gets a thread of its own while the test inspects
  // the socket from outside.
  std::thread caller([&] {
    ServiceClient c = client();
    result = call(c, WorkEndpoint::claim, kToken, claim_body(), [&] { return abandon.load(); });
  });
  int fd = -1;
  // Up to 200 tries of 50 ms, about ten seconds. The socket is looked for once the service has the
  // claim, because by then the connection is made and its options are set.
  for (int tries = 0; fd < 0 && tries < 200; ++tries) {
    if (service_.work().claims().size() == 1) fd = client_socket_to(service_.port());
    if (fd < 0) std::this_thread::sleep_for(50ms);
  }
  ASSERT_GE(fd, 0) << "the client's connection";
  // The options are read from the live socket, so this checks what the kernel applies and not what
  // the client meant to ask for. Idle time and probes add up to 15 + 3 × 5 = 30 seconds.
  EXPECT_EQ(socket_option(fd, SOL_SOCKET, SO_KEEPALIVE), 1);
  EXPECT_EQ(socket_option(fd, IPPROTO_TCP, TCP_KEEPIDLE), 15);
  EXPECT_EQ(socket_option(fd, IPPROTO_TCP, TCP_KEEPINTVL), 5);
  EXPECT_EQ(socket_option(fd, IPPROTO_TCP, TCP_KEEPCNT), 3);
  EXPECT_EQ(socket_option(fd, IPPROTO_TCP, TCP_USER_TIMEOUT), 30'000) << "also for a request that was never taken";

  const auto asked = Clock::now();
  // The caller's function now returns true. The client notices the next time it asks, so the end
  // comes within a few seconds and not at the instant of the change.
  abandon = true;
  caller.join();
  EXPECT_LT(Clock::now() - asked, 3s) << "asked about once a second";
  ASSERT_TRUE(result && std::holds_alternative<Failure>(*result));
  // The flag separates a call dropped on request from one that the network failed, which would
  // otherwise look alike to the caller.
  EXPECT_TRUE(std::get<Failure>(*result).abandoned) << describe(*result);
}

TEST_F(ServiceClientTest, SendsInvalidUtf8AsReplacementCharactersInsteadOfThrowing) {
  ServiceClient c = client();
  // The literal is split because "\xffb" would be read as one escape with three hex digits. The
  // byte 0xff can never occur in UTF-8.
  ServiceResult result = call(c, WorkEndpoint::answer, kToken, json{{"text", "a\xff" "b"}});
  ASSERT_TRUE(std::holds_alternative<json>(result)) << describe(result);
  std::vector<devservice::RecordedRequest> requests = settled_requests(service_, 1);
  ASSERT_EQ(requests.size(), 1u);
  // These three bytes are U+FFFD, the replacement character, in UTF-8; the letters around the bad
  // byte are kept.
  EXPECT_EQ(requests[0].body, "{\"text\":\"a\xEF\xBF\xBD" "b\"}");
}

TEST_F(ServiceClientTest, RefusesATokenThatWouldBreakTheAuthorizationHeader) {
  ServiceClient c = client();
  // The line break would end the Authorization header and turn the rest of the token into a header
  // of its own.
  ServiceResult result = call(c, WorkEndpoint::unpair, "omdev_abc\r\nX-Injected: 1", unpair_body());
  EXPECT_TRUE(std::holds_alternative<Failure>(result)) << describe(result);
  // A following call is the only request the service ever sees.
  ServiceResult next = call(c, WorkEndpoint::claim, kToken, claim_body());
  ASSERT_TRUE(std::holds_alternative<json>(next)) << describe(next);
  // One recorded request, and that the claim, shows that the refused call never reached the wire.
  std::vector<devservice::RecordedRequest> requests = settled_requests(service_, 1);
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].target, "/api/assist/agent-claim");
}

// What a hostile or broken service can send: each answer must end the call
// with a plain failure, soon, and without taking the program's memory.
class ServiceClientAttackTest : public ::testing::Test {
 protected:
  // The final "\r\n" is the blank line that ends the headers, so extra must be empty or consist of
  // whole lines with their own line ends. Closing the connection marks the end of a body sent
  // without a length.
  static std::string head(const std::string& extra) {
    return "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n" + extra + "\r\n";
  }

  // An endless answer, produced as the client reads it.
  static void flood(testing::RawHttpServer& server, int fd, bool gzip) {
    if (!server.send_all(fd, head(gzip ? "Content-Encoding: gzip\r\n" : ""))) return;
    // A bracket followed by blanks is a valid beginning of JSON, so the syntax gives no reason to
    // stop and the size limit has to act.
    const std::string chunk = "[" + std::string(1 << 20, ' ');
    if (!gzip) {
      // Ends when sending fails, as it does once the client has given up and closed its side.
      while (server.send_all(fd, chunk)) {
      }
      return;
    }
    // 1 MiB of blanks deflates to about a kilobyte: this is a bomb of
    // unbounded size, however little the wire carries.
    z_stream z{};
    // Adding 16 to the window bits makes zlib write a gzip header and trailer instead of its own
    // format. The zeroed stream above selects the default allocators.
    deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 9, Z_DEFAULT_STRATEGY);
    std::string out(1 << 16, '\0');
    bool open = true;
    while (open) {
      z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(chunk.data()));
      z.avail_in = static_cast<uInt>(chunk.size());
      // One call may not take in the whole chunk when the output buffer fills, so the same input
      // is offered until none is left. A failed send ends both loops.
      while (open && z.avail_in > 0) {
        z.next_out = reinterpret_cast<Bytef*>(out.data());
        z.avail_out = static_cast<uInt>(out.size());
        deflate(&z, Z_NO_FLUSH);
        const size_t produced = out.size() - z.avail_out;
        // With Z_NO_FLUSH zlib may keep its output to itself for a while, so a round can produce
        // nothing and there is then nothing to send.
        if (produced > 0) open = server.send_all(fd, std::string_view(out.data(), produced));
      }
    }
    // The stream is left without its gzip trailer, since it has no end to mark; this just frees
    // the compressor's memory.
    deflateEnd(&z);
  }
};

// A JSON array of copies of `item`, about `size` bytes long.
std::string array_of(std::string_view item, size_t size) {
  // The 2 in the loop stands for the comma and the closing bracket, so the result does not exceed
  // size as long as one item fits. For "0" and 7 the text grows to "[0", "[0,0" and "[0,0,0", then
  // the bracket makes it exactly 7.
  std::string text = "[" + std::string(item);
  text.reserve(size);
  while (text.size() + item.size() + 2 <= size) (text += ',') += item;
  return text + "]";
}

// Two limits are at work: the first two bodies run into the size cap, and the others stay below it
// but hold far too many values. In both situations the client must stop while reading, since a
// check made on the finished tree would come after the memory was spent.
TEST_F(ServiceClientAttackTest, StopsAnAnswerPastTheCapWithoutHoldingItInMemory) {
  // Made before memory is measured: the server runs in this process too. Each
  // is tiny values under the size cap: numbers, or containers, which a tree
  // holds at about 50 bytes each (and which an object-closing parser callback
  // would rescan its parent for).
  const size_t size = 30u << 20;
  const std::string tiny_values = array_of("0", size);
  const std::string empty_arrays = array_of("[]", size);
  const std::string empty_objects = array_of("{}", size);
  // The handler refers to the body without copying it, so the three strings must outlive the
  // servers. They are declared before the table and are destroyed after it.
  auto answer_with = [](const std::string& body) {
    return [&body](testing::RawHttpServer& server, int fd, const testing::RawRequest&) {
      if (server.send_all(fd, head("Content-Length: " + std::to_string(body.size()) + "\r\n"))) {
        (void)server.send_all(fd, body);
      }
    };
  };
  struct Case {
    const char* name;
    testing::RawHttpServer::Handler handler;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"GzipBomb", [](auto& server, int fd, const auto&) { flood(server, fd, true); },
       "the answer from ombrix is larger than 64 MiB"},
      {"EndlessBody", [](auto& server, int fd, const auto&) { flood(server, fd, false); },
       "the answer from ombrix is larger than 64 MiB"},
      {"TinyValuesUnderTheCap", answer_with(tiny_values), "the answer holds more than 100000 values"},
      {"EmptyArraysUnderTheCap", answer_with(empty_arrays), "the answer holds more than 100000 values"},
      {"EmptyObjectsUnderTheCap", answer_with(empty_objects), "the answer holds more than 100000 values"},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    testing::RawHttpServer server(tc.handler);
    ServiceClient c = build_client("0.2.0", testing::parsed_url(server.origin()));
    // Started after the server and the client exist, so their own memory is not charged to the
    // call.
    testing::PeakMemory memory;
    ServiceResult result = call(c, WorkEndpoint::claim, kToken, claim_body());
    // Read before the assertions, whose messages may need memory of their own.
    const long grown = memory.growth_bytes();
    RecordProperty(std::string(tc.name) + "_peak_growth_bytes", std::to_string(grown));
    ASSERT_TRUE(std::holds_alternative<Failure>(result)) << describe(result);
    EXPECT_EQ(std::get<Failure>(result).text, tc.expected);
    // The measurement does not mean something in every build, so the bound is skipped where it
    // does not; the checks on the failure text still apply.
    if (testing::PeakMemory::meaningful()) {
      // Leaves room above the 64 MiB an answer may reach, but far less than a tree of the tiny
      // values would need.
      EXPECT_LT(grown, 100l << 20) << "peak resident memory grew by " << grown;
    }
  }
}

TEST_F(ServiceClientAttackTest, GivesUpOnAnAnswerThatTricklesIn) {
  testing::RawHttpServer server([](testing::RawHttpServer& s, int fd, const testing::RawRequest&) {
    if (!s.send_all(fd, head("Content-Length: 100000\r\n"))) return;
    // A byte a second never trips the silence limit, and would take a day.
    while (s.send_all(fd, " ")) {
      // The second is slept in tenths so that a server told to stop does so promptly.
      for (int i = 0; i < 10 && !s.stopping(); ++i) std::this_thread::sleep_for(100ms);
    }
  });
  // The silence limit is 45 s and the test allows 30 s in all, so a passing call can only have
  // been ended by the limit on slow transfers.
  ServiceClient c = build_client("0.2.0", testing::parsed_url(server.origin()), {.read = 45s, .slow = 3s});
  const auto started = Clock::now();
  ServiceResult result = call(c, WorkEndpoint::claim, kToken, claim_body());
  ASSERT_TRUE(std::holds_alternative<Failure>(result)) << describe(result);
  // Marked transient: a slow link may do better next time.
  EXPECT_TRUE(std::get<Failure>(result).transient());
  EXPECT_LT(Clock::now() - started, 30s);
}

TEST_F(ServiceClientAttackTest, NeverQuotesTheAnswerWhenItIsNotJson) {
  // The object lacks its closing brace and is followed by stray text, so parsing fails after the
  // private parts have been read. Parser messages commonly quote what was read last, which is what
  // must not get through.
  const std::string body = R"({"job":{"token":"omjob_secret123","prompt":"private words"} oops)";
  testing::RawHttpServer server([&body](testing::RawHttpServer& s, int fd, const testing::RawRequest&) {
    (void)s.send_all(fd, head("Content-Length: " + std::to_string(body.size()) + "\r\n") + body);
  });
  ServiceClient c = build_client("0.2.0", testing::parsed_url(server.origin()));
  ServiceResult result = call(c, WorkEndpoint::claim, kToken, claim_body());
  ASSERT_TRUE(std::holds_alternative<Failure>(result)) << describe(result);
  const std::string& text = std::get<Failure>(result).text;
  EXPECT_EQ(text.find("secret"), std::string::npos) << text;
  EXPECT_EQ(text.find("private"), std::string::npos) << text;
  EXPECT_EQ(text.find("oops"), std::string::npos) << text;
  // The position of the error is still given, so the failure says where the answer went wrong
  // without repeating any of it.
  EXPECT_NE(text.find("byte"), std::string::npos) << text;
}

TEST_F(ServiceClientAttackTest, ARedirectToAnotherSiteFailsAndSendsItNothing) {
  // Answers 401, so a client that followed the redirect would return Unauthorized and not the
  // Failure expected below.
  testing::RawHttpServer elsewhere([](testing::RawHttpServer& s, int fd, const testing::RawRequest&) {
    (void)s.send_all(fd, "HTTP/1.1 401 Unauthorized\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
  });
  // Covers redirects that would repeat the body and one that would turn into a GET. The other site
  // differs from the service by its port alone, which is enough to make it another site.
  for (int status : {307, 308, 302}) {
    SCOPED_TRACE(status);
    const std::string location = elsewhere.origin() + "/api/assist/agent-answer";
    testing::RawHttpServer service([&](testing::RawHttpServer& s, int fd, const testing::RawRequest&) {
      (void)s.send_all(fd, "HTTP/1.1 " + std::to_string(status) + " Moved\r\nLocation: " + location +
                               "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    });
    ServiceClient c = build_client("0.2.0", testing::parsed_url(service.origin()));
    ServiceResult result = call(c, WorkEndpoint::answer, kToken, json{{"text", "the job's answer"}});
    ASSERT_TRUE(std::holds_alternative<Failure>(result)) << describe(result);
    EXPECT_NE(std::get<Failure>(result).text.find("another site"), std::string::npos) << describe(result);
    // The service got its one request, so the call stopped at the redirect and was not tried
    // again.
    EXPECT_EQ(service.requests().size(), 1u);
  }
  // Looked at once after all three statuses, since a single server stood in for the other site
  // throughout.
  EXPECT_TRUE(elsewhere.requests().empty());
}

// Proxies are real programs from the system's packages (scripts/setup
// installs them), started on free loopback ports and stopped by each test.
class ServiceClientProxyTest : public ServiceClientTest {
 protected:
  void start_tinyproxy(ProxyProcess& proxy) {
    // A failed ASSERT in a helper leaves just the helper. That is why callers wrap it in
    // ASSERT_NO_FATAL_FAILURE, which stops the test as well.
    std::optional<std::string> program = find_program("tinyproxy");
    ASSERT_TRUE(program) << "tinyproxy is not installed; scripts/setup installs it";
    int port = free_port();
    // Listen is where the proxy takes clients and Bind is the address its own connections leave
    // from. The two differ so that the service can tell them apart.
    std::filesystem::path config = scratch_.write(
        "tinyproxy.conf", "Port " + std::to_string(port) +
                              "\nListen 127.0.0.1\nBind 127.0.0.2\nAllow 127.0.0.1\nTimeout 30\nMaxClients 8\n"
                              "LogLevel Error\nLogFile \"" + (scratch_.path() / "tinyproxy.log").string() +
                              "\"\nPidFile \"" + (scratch_.path() / "tinyproxy.pid").string() + "\"\n");
    // The -d option keeps tinyproxy in the foreground. Otherwise it would detach, and the pid held
    // by ProxyProcess would no longer be that of the running proxy.
    ASSERT_TRUE(proxy.start({*program, "-d", "-c", config.string()}, port)) << "tinyproxy did not start";
  }

  void start_microsocks(ProxyProcess& proxy, const std::string& user, const std::string& password) {
    std::optional<std::string> program = find_program("microsocks");
    ASSERT_TRUE(program) << "microsocks is not installed; scripts/setup installs it";
    int port = free_port();
    // Given a user and a password, microsocks turns away clients that do not present them, so a
    // successful call also proves that the credentials were sent.
    ASSERT_TRUE(proxy.start({*program, "-i", "127.0.0.1", "-p", std::to_string(port), "-b", "127.0.0.2", "-u",
                             user, "-P", password},
                            port))
        << "microsocks did not start";
  }

  // Calls once and tells whether the request reached the service through the
  // proxy, which connects from 127.0.0.2.
  void expect_call_through_proxy(const std::string& origin) {
    // Built here and not by the caller, so that the variables set just before are the ones it
    // reads.
    ServiceClient c = client_for(origin);
    ServiceResult result = call(c, WorkEndpoint::report, kToken, report_body("0.2.0", {}));
    ASSERT_TRUE(std::holds_alternative<json>(result)) << describe(result);
    std::vector<devservice::RecordedRequest> requests = settled_requests(service_, 1);
    ASSERT_EQ(requests.size(), 1u);
    // An answer alone would not prove much, because a client that ignored the proxy would get one
    // too. The address the service saw decides.
    EXPECT_TRUE(requests[0].remote_address.starts_with("127.0.0.2:")) << requests[0].remote_address;
    // A proxy on the way must not cost the request its token.
    EXPECT_EQ(requests[0].header("authorization"), "Bearer " + kToken);
  }

  testing::ScratchDir scratch_;
};

TEST_F(ServiceClientProxyTest, UsesHttpProxyWhenHttpsProxyIsUnparsable) {
  ProxyProcess proxy;
  ASSERT_NO_FATAL_FAILURE(start_tinyproxy(proxy));
  // The bracket of the IPv6 address is never closed, so this is no URL. The client passes over it
  // and goes on to the next variable instead of failing or connecting directly.
  environment_.set("HTTPS_PROXY", "http://[::1");
  environment_.set("HTTP_PROXY", "http://" + proxy.address());
  expect_call_through_proxy(service_.origin());
}

TEST_F(ServiceClientProxyTest, UsesSocksProxyWithCredentialsFromAllProxy) {
  ProxyProcess proxy;
  ASSERT_NO_FATAL_FAILURE(start_microsocks(proxy, "ombrix", "s3cret"));
  environment_.set("ALL_PROXY", "socks5://ombrix:s3cret@" + proxy.address());
  // Nothing listens on this port, so the call would fail if HTTP_PROXY were preferred to
  // ALL_PROXY.
  environment_.set("HTTP_PROXY", "http://127.0.0.1:" + std::to_string(free_port()));
  expect_call_through_proxy(service_.origin());
}

TEST_F(ServiceClientProxyTest, UsesTheProxyForALocalhostServiceDespiteNoProxy) {
  ProxyProcess proxy;
  ASSERT_NO_FATAL_FAILURE(start_tinyproxy(proxy));
  // Set without a scheme, as just host and port, which must be understood as an HTTP proxy.
  environment_.set("http_proxy", proxy.address());
  // Both spellings exclude the service, one by name and one by a wildcard. The proxy must be used
  // all the same, because these lists do not apply to the worker's own calls.
  environment_.set("NO_PROXY", "localhost,127.0.0.1");
  environment_.set("no_proxy", "*");
  expect_call_through_proxy("http://localhost:" + std::to_string(service_.port()) + "/app/");
}

// The desktop as a settable answer, for any URL.
class SetDesktop final : public DesktopProxy {
 public:
  // Keeps the URLs it was asked about, so a test can check the exact address or that no question
  // came at all.
  std::vector<ResolverAnswer> lookup(const std::string& url) override {
    asked.push_back(url);
    return answers;
  }
  std::vector<std::string> ignored_hosts() override { return {}; }
  uint64_t generation() const override { return changes; }

  std::vector<ResolverAnswer> answers;
  // Must be raised together with answers, or a client that remembers the earlier answer may go on
  // using it.
  uint64_t changes = 0;
  std::vector<std::string> asked;
};

// One client lives through three different desktop settings. A connection left open from the step
// before must not be reused, or the service would see the call come from the wrong address.
TEST_F(ServiceClientProxyTest, FollowsTheDesktopForEachConnectionWhenTheEnvironmentNamesNone) {
  ProxyProcess http_proxy;
  ProxyProcess socks_proxy;
  ASSERT_NO_FATAL_FAILURE(start_tinyproxy(http_proxy));
  ASSERT_NO_FATAL_FAILURE(start_microsocks(socks_proxy, "ombrix", "s3cret"));
  environment_.set("NO_PROXY", "*");  // not one of the variables that name a proxy
  auto desktop = std::make_shared<SetDesktop>();
  ServiceClient c = build_client("0.2.0", testing::parsed_url(service_.origin() + "/"), {}, desktop);

  struct Step {
    const char* name;
    std::vector<ResolverAnswer> answers;
    const char* from;  // where the service sees the call come from
  };
  // The first step puts an answer of an unusable kind in front, so the client has to move on to
  // the next one in the list. The other two steps replace the settings completely.
  const std::vector<Step> steps = {
      {"HttpProxy", {{"ftp://unusable.example:21", false}, {"http://" + http_proxy.address(), true}}, "127.0.0.2:"},
      {"ChangedToDirect", {{"direct://", false}}, "127.0.0.1:"},
      {"ChangedToSocks", {{"socks5://ombrix:s3cret@" + socks_proxy.address(), true}}, "127.0.0.2:"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    desktop->answers = step.answers;
    // Announces the new settings. The steps follow each other within moments, so age would not
    // make the client ask again.
    ++desktop->changes;
    service_.clear_requests();
    ServiceResult result = call(c, WorkEndpoint::report, kToken, report_body("0.2.0", {}));
    ASSERT_TRUE(std::holds_alternative<json>(result)) << describe(result);
    std::vector<devservice::RecordedRequest> requests = settled_requests(service_, 1);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_TRUE(requests[0].remote_address.starts_with(step.from)) << requests[0].remote_address;
  }
  // Fatal because back() on an empty vector is undefined.
  ASSERT_FALSE(desktop->asked.empty());
  // The desktop is asked about the full URL of the call and not just the origin, since its rules
  // may depend on the path.
  EXPECT_EQ(desktop->asked.back(), service_.origin() + "/api/assist/agent-report");
}

TEST_F(ServiceClientProxyTest, TheEnvironmentsProxyWinsOverTheDesktops) {
  ProxyProcess proxy;
  ASSERT_NO_FATAL_FAILURE(start_tinyproxy(proxy));
  environment_.set("HTTP_PROXY", "http://" + proxy.address());
  auto desktop = std::make_shared<SetDesktop>();
  // A port where nothing listens: if the desktop's proxy were chosen, the call would fail and not
  // merely arrive from another address.
  desktop->answers = {{"http://127.0.0.1:" + std::to_string(free_port()), true}};
  ServiceClient c = build_client("0.2.0", testing::parsed_url(service_.origin() + "/"), {}, desktop);
  ServiceResult result = call(c, WorkEndpoint::report, kToken, report_body("0.2.0", {}));
  ASSERT_TRUE(std::holds_alternative<json>(result)) << describe(result);
  std::vector<devservice::RecordedRequest> requests = settled_requests(service_, 1);
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_TRUE(requests[0].remote_address.starts_with("127.0.0.2:")) << requests[0].remote_address;
  EXPECT_TRUE(desktop->asked.empty()) << "the desktop is not even asked";
}

}  // namespace
}  // namespace ombrix::worker
