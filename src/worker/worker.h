#pragma once
// The worker: one background thread that, while the computer is paired, reports
// the usable agent tools to the service, long-polls it for jobs, runs each job
// and answers. Thread contract: it shares only the PairingStore with the window
// side and never calls the window.

#include <chrono>
#include <filesystem>
#include <optional>
#include <functional>
#include <memory>
#include <string>

#include "worker/attention.h"
#include "worker/desktop_proxy.h"
#include "worker/pairing_store.h"
#include "worker/service_client.h"
#include "worker/sleep_watch.h"
#include "worker/work_gate.h"
#include "worker/worker_timing.h"

namespace ombrix::worker {

// How the loop backs off after a failed call. The program pauses on the
// pairing store, so that closing the program ends the wait at once; tests
// replace it to record the back-off sequence without waiting it out.
class Sleeper {
 public:
  virtual ~Sleeper() = default;
  virtual void sleep_for(std::chrono::milliseconds duration) = 0;
};

struct WorkerOptions {
  WorkerTiming timing;
  ClientTimeouts timeouts;
  Sleeper* sleeper = nullptr;  // null: pause on the pairing store
  // Turns a scheduled back-off into the wait taken; empty: a random draw from
  // [d/2, d] (see jittered()).
  std::function<std::chrono::milliseconds(std::chrono::milliseconds)> jitter;
  AttentionSink on_attention;  // empty: nobody is told
  std::shared_ptr<WorkGate> gate;  // null: claims are never held back
  // Where the desktop's proxy is read when the environment names none; null:
  // direct then.
  std::shared_ptr<DesktopProxy> desktop_proxy;
  // The job journal's folder; none: answers are kept in memory only.
  std::optional<std::filesystem::path> journal;
  std::function<ClockReading()> clocks;  // empty: the system's (see SleepWatch)
};

// Starts the thread "ombrix-agents", detached, running `run_worker`. A thread
// that cannot be started is fatal ("spawn the agents thread"); an exception
// that escapes the loop ends the thread with one line, never the program.
// `gate` (may be null) holds claims back while the agent host pauses;
// `desktop_proxy` (may be null) is the desktop's proxy; `journal` is the job
// journal's folder (none: in memory only).
void start_worker(std::shared_ptr<PairingStore> store, std::string version, AttentionSink on_attention = {},
                  std::shared_ptr<WorkGate> gate = nullptr, std::shared_ptr<DesktopProxy> desktop_proxy = nullptr,
                  std::optional<std::filesystem::path> journal = {});

// The worker loop. Runs until `store` is closed (the program never closes it
// before it exits; tests do).
void run_worker(const std::shared_ptr<PairingStore>& store, const std::string& version,
                const WorkerOptions& options = {});

}  // namespace ombrix::worker
