#pragma once
// The job that runs right now, known process-wide so that the program can end
// it on its way out: the worker thread is never joined, so nothing else would
// kill the tool's process group or remove the workspace that holds the job's
// token. Thread contract: the worker registers; any thread may end the job.

#include <sys/types.h>

#include <filesystem>

namespace ombrix::worker {

// Registers the job while it lives (the worker runs one job at a time).
// Unregister (destroy) it before the child is reaped: until then the group id
// cannot name anyone else's processes.
class RunningJob {
 public:
  RunningJob(pid_t process_group, std::filesystem::path workspace);
  ~RunningJob();
  RunningJob(const RunningJob&) = delete;
  RunningJob& operator=(const RunningJob&) = delete;

 private:
  pid_t process_group_;
};

// Kills the running job's process group and removes its workspace, if a job
// runs; a job registered afterwards is killed at once. For the program's exit.
void end_running_job();

}  // namespace ombrix::worker
