#include <pthread.h>

#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <utility>

#include "product/diagnostic.h"
#include "worker/worker.h"
#include "worker/workspace.h"

namespace ombrix::worker {

namespace {

struct ThreadStart {
  std::shared_ptr<PairingStore> store;
  std::string version;
  AttentionSink on_attention;
  std::shared_ptr<WorkGate> gate;
  std::shared_ptr<DesktopProxy> desktop_proxy;
  std::optional<std::filesystem::path> journal;
};

WorkerOptions options_for(ThreadStart& start) {
  WorkerOptions options;
  options.on_attention = std::move(start.on_attention);
  options.gate = std::move(start.gate);
  options.desktop_proxy = std::move(start.desktop_proxy);
  options.journal = std::move(start.journal);
  return options;
}

void* worker_main(void* raw) {
  std::unique_ptr<ThreadStart> start(static_cast<ThreadStart*>(raw));
  pthread_setname_np(pthread_self(), "ombrix-agents");
  // Whatever escapes the loop (in practice an allocation failure) stops the
  // agent host, not the window: one line, and the thread ends.
  try {
    // Workspaces of a copy that was killed with its job (tokens included).
    (void)remove_stale_workspaces();
    run_worker(start->store, start->version, options_for(*start));
  } catch (const std::exception& e) {
    product::write_diagnostic(std::string("the agent host stopped: ") + e.what());
  } catch (...) {
    product::write_diagnostic("the agent host stopped");
  }
  return nullptr;
}

}  // namespace

void start_worker(std::shared_ptr<PairingStore> store, std::string version, AttentionSink on_attention,
                  std::shared_ptr<WorkGate> gate, std::shared_ptr<DesktopProxy> desktop_proxy,
                  std::optional<std::filesystem::path> journal) {
  // A raw pthread rather than std::thread: it is detached from the start with
  // the default stack size, and a failure to create it is reported with the
  // system's error instead of an exception.
  auto start = std::make_unique<ThreadStart>(ThreadStart{std::move(store), std::move(version), std::move(on_attention),
                                                         std::move(gate), std::move(desktop_proxy), std::move(journal)});
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  pthread_t thread;
  const int error = pthread_create(&thread, &attr, worker_main, start.get());
  pthread_attr_destroy(&attr);
  if (error != 0) {
    product::write_diagnostic(std::string("spawn the agents thread: ") + std::strerror(error));
    std::exit(1);
  }
  start.release();  // the thread owns it now
}

}  // namespace ombrix::worker
