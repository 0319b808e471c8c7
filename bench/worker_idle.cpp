// The worker's CPU time while it has nothing to do: unpaired (it should sleep on
// its condition variable), and paired with a ready engine while the service
// holds every claim for the full 20-second long poll.
//   bench_worker_idle [seconds per phase, default 60]
// Prints the worker thread's CPU seconds for each phase. The development
// service runs in this process but on its own threads, which are not counted.

#include <pthread.h>
#include <time.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include <unistd.h>

#include "dev_service.h"
#include "ready_claude.h"
#include "platform/signals.h"
#include "work_area.h"
#include "worker/worker.h"

namespace {

double thread_cpu_seconds(pthread_t thread) {
  clockid_t clock;
  timespec ts{};
  if (pthread_getcpuclockid(thread, &clock) != 0 || clock_gettime(clock, &ts) != 0) return -1;
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace std::chrono;
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 60;
  ombrix::platform::ignore_sigpipe();

  char pattern[] = "/tmp/ombrix-bench-idle-XXXXXX";
  if (!::mkdtemp(pattern)) return 1;
  const std::filesystem::path dir = pattern;
  bench::make_home_with_ready_claude(dir);

  devservice::DevService service;
  if (!service.start()) return 1;
  const auto origin = std::get<ombrix::url::Url>(ombrix::url::Url::parse(service.origin()));
  auto store = ombrix::worker::open_pairing_store(origin, std::nullopt);
  std::thread worker([store] { ombrix::worker::run_worker(store, "0.2.0"); });

  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  const double unpaired = thread_cpu_seconds(worker.native_handle());

  store->pair("omdev_" + std::string(24, 'x'), "1");
  if (!service.work().wait_for_call(devservice::WorkEndpoint::claim, 0, 30s)) {
    std::fprintf(stderr, "the worker never claimed\n");
    return 1;
  }
  const double before = thread_cpu_seconds(worker.native_handle());
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  const double polling = thread_cpu_seconds(worker.native_handle()) - before;
  const size_t claims = service.work().claims().size();

  store->close();
  service.stop();
  worker.join();
  std::filesystem::remove_all(dir);

  std::printf("worker CPU over %d s unpaired:            %.4f s\n", seconds, unpaired);
  std::printf("worker CPU over %d s long-polling (idle): %.4f s (%zu claims)\n", seconds, polling, claims);
  return 0;
}
