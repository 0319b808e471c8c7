#include "host/tray_menu.h"

#include "host/actions.h"
#include "product/identity.h"

namespace ombrix::host {

std::string tray_title(const TrayState& state) {
  std::string title = std::string(product::kProductName) + ": ";
  if (state.needs_attention) return title + "needs attention";
  if (state.job_tool) return title + "running a job for " + *state.job_tool;
  return title + (state.paused ? "paused" : "taking jobs");
}

std::vector<TrayEntry> tray_entries(const TrayState& state) {
  return {
      {1, "_Show Window", actions::kShowWindow, false, false},
      {2, "", {}, false, false},
      {3, "_Pause Taking Jobs", actions::kPause, true, state.paused},
      {4, "_Keep Taking Jobs When Closed", actions::kKeepTakingJobs, true, state.keep_taking_jobs},
      {5, "Start at _Login", actions::kStartAtLogin, true, state.start_at_login},
      {6, "", {}, false, false},
      {7, "_Quit", actions::kQuit, false, false},
  };
}

}  // namespace ombrix::host
