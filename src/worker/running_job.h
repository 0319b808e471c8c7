#pragma once
// The job that runs right now, known process-wide so that the program can end
// it on its way out: the worker thread is never joined, so nothing else would
// kill the tool's process group or remove the workspace that holds the job's
// token. Thread contract: the worker registers; any thread may end the job.

#include <sys/types.h>

#include <filesystem>

namespace ombrix::worker {

// Registers the job while it lives (the worker runs one job at a time):
// `supervisor` is the pid of the process that holds the tool and everything it
// started (see platform::Supervision). Unregister (destroy) it before the
// supervisor is reaped: until then its pid cannot name anyone else's process.
class RunningJob {
 public:
  RunningJob(pid_t supervisor, std::filesystem::path workspace);
  ~RunningJob();
  RunningJob(const RunningJob&) = delete;
  RunningJob& operator=(const RunningJob&) = delete;

 private:
  pid_t supervisor_;
};

// Tells the running job's supervisor to end everything (SIGTERM) and removes
// the workspace, if a job runs; a job registered afterwards is ended at once.
// For the program's exit.
void end_running_job();

}  // namespace ombrix::worker
