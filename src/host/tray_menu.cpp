/*
 * Turns a TrayState into the status icon's title and menu, keeping nothing between calls, so a
 * changed state shows only after both are asked for again.
 */
#include "host/tray_menu.h"

#include "host/actions.h"
#include "platform/translation.h"
#include "product/identity.h"

namespace ombrix::host {

std::string tray_title(const TrayState& state) {
  const auto say = [&state](const char* pattern) {
    return platform::fill(pattern, {{"product", product::kProductName}, {"tool", state.job_tool.value_or("")}});
  };
  // The order of these tests is the priority: with paused set and job_tool "claude", the title
  // names the running job, not the pause.
  if (state.needs_attention) return say(_("{product}: needs attention"));
  if (state.job_tool) return say(_("{product}: running a job for {tool}"));
  return say(state.paused ? _("{product}: paused") : _("{product}: taking jobs"));
}

std::vector<TrayEntry> tray_entries(const TrayState& state) {
  // Only the three check entries depend on the state.
  return {
      {1, _("_Show Window"), actions::kShowWindow, false, false},
      {2, "", {}, false, false},
      {3, _("_Pause Taking Jobs"), actions::kPause, true, state.paused},
      {4, _("_Keep Taking Jobs When Closed"), actions::kKeepTakingJobs, true, state.keep_taking_jobs},
      {5, _("Start at _Login"), actions::kStartAtLogin, true, state.start_at_login},
      {6, "", {}, false, false},
      {7, _("_Quit"), actions::kQuit, false, false},
  };
}

}  // namespace ombrix::host
