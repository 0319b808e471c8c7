// A claim answered with tens of MiB of empty arrays, one with empty objects,
// and one with a single string as large: how long the worker takes from that
// claim to its next one, and how far its peak resident memory rises, with the
// service in a process of its own so that only the worker's memory is counted.
// Then the answer reader alone on the same body.
//   bench_claim_flood [MiB, default 60; fractions allowed] [first back-off in ms, default the program's 2000]
// Each shape runs in a fresh process. The back-off is drawn from its upper
// half, as the program draws it; a back-off of 1 ms shows the reading alone.

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>

#include "dev_service.h"
#include "ready_claude.h"
#include "platform/signals.h"
#include "work_area.h"
#include "worker/answer_body.h"
#include "worker/worker.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using devservice::WorkEndpoint;

long status_kib(const std::string& field) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with(field)) return std::stol(line.substr(field.size()));
  }
  return -1;
}

// Starts a new high-water mark at the present resident size, and returns that size.
long reset_peak_kib() {
  std::ofstream("/proc/self/clear_refs") << "5";
  return status_kib("VmRSS:");
}

std::string array_of(std::string_view item, size_t size) {
  std::string text = "[" + std::string(item);
  text.reserve(size);
  while (text.size() + item.size() + 2 <= size) (text += ',') += item;
  return text + "]";
}

// An answer of about `size` bytes: empty arrays, empty objects, or one string
// (a few values, which the reader takes, for the cost of a large answer).
std::string body_of(std::string_view shape, size_t size) {
  if (shape == "arrays") return array_of("[]", size);
  if (shape == "objects") return array_of("{}", size);
  return "[\"" + std::string(size - 4, 'x') + "\"]";
}

long long now_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

void tell(int fd, const std::string& name, long long value) {
  const std::string line = name + " " + std::to_string(value) + "\n";
  (void)!::write(fd, line.data(), line.size());
}

// The service's process: the first claim is answered with the flood, every
// later one as usual. Reports its port, when the flooded claim arrived, when
// its answer was written out, and when the next claim arrived; runs until
// `control` closes. The steady clock is the system's monotonic clock, so the
// two processes' times compare.
[[noreturn]] void serve(std::string_view shape, size_t size, int events, int control) {
  devservice::DevService service;
  if (!service.start()) _exit(1);
  devservice::Fault flood = devservice::Fault::answer(200, body_of(shape, size));
  flood.times = 1;
  service.work().set_fault(WorkEndpoint::claim, std::move(flood));
  service.work().set_claim_hold_limit(100ms);
  const std::string claim_path = ombrix::product::work_endpoint_path(WorkEndpoint::claim);
  service.set_observer([events, claim_path](const devservice::RecordedRequest& request, const std::string& body) {
    if (request.path == claim_path && body.size() > 1024) tell(events, "written", now_ns());
  });
  std::thread watcher([&service, events] {
    if (service.work().wait_for_call(WorkEndpoint::claim, 0, 120s)) tell(events, "flooded", now_ns());
    if (service.work().wait_for_call(WorkEndpoint::claim, 1, 120s)) tell(events, "again", now_ns());
  });
  tell(events, "port", service.port());
  char byte;
  while (::read(control, &byte, 1) > 0) {
  }
  service.stop();
  watcher.join();
  _exit(0);
}

int run_shape(const char* name, size_t size, std::chrono::milliseconds backoff) {
  int events[2], control[2];
  if (::pipe(events) != 0 || ::pipe(control) != 0) return 1;
  const pid_t service = ::fork();
  if (service < 0) return 1;
  if (service == 0) {
    ::close(events[0]);
    ::close(control[1]);
    serve(name, size, events[1], control[0]);
  }
  ::close(events[1]);
  ::close(control[0]);
  FILE* from_service = ::fdopen(events[0], "r");
  // The events in the order they come (a small answer may be read before the
  // service has noted that it was written); -1 once the service has gone.
  std::map<std::string, long long> seen;
  auto event = [from_service, &seen](const std::string& name) -> long long {
    char read_name[32];
    long long value = 0;
    while (!seen.contains(name)) {
      if (std::fscanf(from_service, "%31s %lld", read_name, &value) != 2) return -1;
      seen[read_name] = value;
    }
    return seen[name];
  };
  const long long port = event("port");
  if (port <= 0) return 1;

  char pattern[] = "/tmp/ombrix-bench-flood-XXXXXX";
  if (!::mkdtemp(pattern)) return 1;
  const std::filesystem::path dir = pattern;
  bench::make_home_with_ready_claude(dir);
  ::setenv("TMPDIR", dir.c_str(), 1);

  const auto origin = std::get<ombrix::url::Url>(ombrix::url::Url::parse("http://127.0.0.1:" + std::to_string(port)));
  auto store = ombrix::worker::open_pairing_store(origin, std::nullopt);
  store->pair("omdev_" + std::string(24, 'x'), "1");
  ombrix::worker::WorkerOptions options;
  options.timing.backoff_first = backoff;

  const long base_kib = reset_peak_kib();
  std::thread worker([store, options] { ombrix::worker::run_worker(store, "0.2.0", options); });
  const long long again = event("again");
  const long long flooded = event("flooded");
  const long long written = event("written");
  const long worker_peak_kib = status_kib("VmHWM:") - base_kib;
  store->close();
  ::close(control[1]);
  worker.join();
  std::fclose(from_service);
  ::waitpid(service, nullptr, 0);
  std::filesystem::remove_all(dir);
  if (flooded < 0 || written < 0 || again < 0) {
    std::printf("%-8s the worker did not claim again\n", name);
    return 1;
  }

  // The reader alone, on the same body held in this process.
  const std::string body = body_of(name, size);
  const long reader_base_kib = reset_peak_kib();
  const Clock::time_point started = Clock::now();
  const auto read = ombrix::worker::read_answer_body(body);
  const double reader_ms = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
  const long reader_peak_kib = status_kib("VmHWM:") - reader_base_kib;
  const auto* failure = std::get_if<ombrix::worker::Failure>(&read);

  std::printf("%-8s %5.1f MiB: claim to next claim %8.1f ms (answer written out after %.1f ms; back-off %lld ms); "
              "worker peak +%.1f MiB\n",
              name, static_cast<double>(body.size()) / (1 << 20), static_cast<double>(again - flooded) / 1e6,
              static_cast<double>(written - flooded) / 1e6, static_cast<long long>(backoff.count()),
              static_cast<double>(worker_peak_kib) / 1024);
  std::printf("%-8s reader alone %8.1f ms, peak +%.1f MiB above the body: %s\n", name, reader_ms,
              static_cast<double>(reader_peak_kib) / 1024, failure ? failure->text.c_str() : "accepted");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const double mib = argc > 1 ? std::strtod(argv[1], nullptr) : 60;
  const std::chrono::milliseconds backoff(argc > 2 ? std::strtol(argv[2], nullptr, 10) : 2000);
  ombrix::platform::ignore_sigpipe();
  std::fflush(stdout);
  int failed = 0;
  for (const char* name : {"arrays", "objects", "string"}) {
    const pid_t run = ::fork();
    if (run == 0) {
      const int code = run_shape(name, static_cast<size_t>(mib * (1 << 20)), backoff);
      std::fflush(stdout);
      _exit(code);
    }
    int status = 0;
    ::waitpid(run, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) failed = 1;
  }
  return failed;
}
