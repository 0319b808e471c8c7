#include "worker/running_job.h"

#include <signal.h>

#include <mutex>
#include <optional>
#include <utility>

#include "worker/workspace.h"

namespace ombrix::worker {

namespace {

struct Registry {
  std::mutex mu;
  // guarded by mu:
  std::optional<pid_t> supervisor;
  std::filesystem::path workspace;
  bool ending = false;  // the program is on its way out
};

Registry& registry() {
  // Never destroyed: the worker thread may still register while exit handlers run.
  static auto* instance = new Registry;
  return *instance;
}

// The supervisor, told to end, removes the workspace too; whichever of the
// two finds an entry gone under it goes on with the rest, and one that finds
// the directory not yet empty (the other still at work in it) tries again.
void remove_workspace_racing(const std::filesystem::path& workspace) {
  if (workspace.empty()) return;
  for (int attempt = 0; attempt < 20; ++attempt) {
    if (remove_workspace(workspace)) return;
  }
}

}  // namespace

RunningJob::RunningJob(pid_t supervisor, std::filesystem::path workspace) : supervisor_(supervisor) {
  Registry& r = registry();
  std::unique_lock lock(r.mu);
  if (!r.ending) {
    r.supervisor = supervisor;
    r.workspace = std::move(workspace);
    return;
  }
  // The supervisor is still unreaped, so the pid is still its own.
  kill(supervisor, SIGTERM);
  lock.unlock();
  remove_workspace_racing(workspace);
}

RunningJob::~RunningJob() {
  Registry& r = registry();
  std::lock_guard lock(r.mu);
  if (r.supervisor != supervisor_) return;
  r.supervisor.reset();
  r.workspace.clear();
}

void end_running_job() {
  Registry& r = registry();
  std::filesystem::path workspace;
  {
    std::lock_guard lock(r.mu);
    r.ending = true;
    // Signalled under the lock: the worker unregisters before it reaps the
    // supervisor, so while the entry stands the pid names only the supervisor.
    // It ends the tool and all it started, also after this program has gone.
    if (r.supervisor) kill(*r.supervisor, SIGTERM);
    workspace = std::exchange(r.workspace, {});
    r.supervisor.reset();
  }
  remove_workspace_racing(workspace);
}

}  // namespace ombrix::worker
