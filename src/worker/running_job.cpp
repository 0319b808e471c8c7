#include "worker/running_job.h"

#include <signal.h>

#include <mutex>
#include <optional>
#include <utility>

namespace ombrix::worker {

namespace {

struct Registry {
  std::mutex mu;
  // guarded by mu:
  std::optional<pid_t> process_group;
  std::filesystem::path workspace;
  bool ending = false;  // the program is on its way out
};

Registry& registry() {
  // Never destroyed: the worker thread may still register while exit handlers run.
  static auto* instance = new Registry;
  return *instance;
}

void remove_workspace(const std::filesystem::path& workspace) {
  std::error_code ignored;
  if (!workspace.empty()) std::filesystem::remove_all(workspace, ignored);
}

}  // namespace

RunningJob::RunningJob(pid_t process_group, std::filesystem::path workspace) : process_group_(process_group) {
  Registry& r = registry();
  std::unique_lock lock(r.mu);
  if (!r.ending) {
    r.process_group = process_group;
    r.workspace = std::move(workspace);
    return;
  }
  // The group's leader is still unreaped, so the id is still its group's.
  kill(-process_group, SIGKILL);
  lock.unlock();
  remove_workspace(workspace);
}

RunningJob::~RunningJob() {
  Registry& r = registry();
  std::lock_guard lock(r.mu);
  if (r.process_group != process_group_) return;
  r.process_group.reset();
  r.workspace.clear();
}

void end_running_job() {
  Registry& r = registry();
  std::filesystem::path workspace;
  {
    std::lock_guard lock(r.mu);
    r.ending = true;
    // Signalled under the lock: the worker unregisters before it reaps the
    // group's leader, so while the entry stands the id names only the tool's group.
    if (r.process_group) kill(-*r.process_group, SIGKILL);
    workspace = std::exchange(r.workspace, {});
    r.process_group.reset();
  }
  remove_workspace(workspace);
}

}  // namespace ombrix::worker
