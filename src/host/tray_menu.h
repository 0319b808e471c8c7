#pragma once
// The status icon as plain data: its title, which says what the agent host is
// doing, and its menu, whose entries name the host's actions. The glue
// (status_item_gio.cpp) serves both as a StatusNotifierItem and its
// com.canonical.dbusmenu menu.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "worker/job_journal.h"

namespace ombrix::host {

struct TrayState {
  bool paused = false;
  bool keep_taking_jobs = false;
  bool start_at_login = false;
  std::optional<std::string> job_tool;  // the command of the tool running a job ("claude")
  bool needs_attention = false;         // a notice asked the person to act, and no window was shown since
  std::optional<std::string> last_job = std::nullopt;  // "Last job: …", see last_job_line()
};

// The command a person knows the engine `engine` by ("claude"), as the
// tray says it; the id itself for an engine not in the catalogue.
[[nodiscard]] std::string tool_command(std::string_view engine);

// "Last job: claude answered at 14:05", "Last job: codex failed (timeout) on
// 2027-01-03 at 09:12": when the job ended in local time (with the date
// unless it is `now`'s day), the tool's command, how it ended. Never a word
// of the prompt or the answer.
[[nodiscard]] std::string last_job_line(const worker::PastJob& job, std::chrono::system_clock::time_point now);

// "ombrix: needs attention", "ombrix: running a job for claude",
// "ombrix: paused" or "ombrix: taking jobs", the first that holds.
[[nodiscard]] std::string tray_title(const TrayState& state);

struct TrayEntry {
  int id = 0;               // dbusmenu's id, from 1; 0 is the menu itself
  std::string label;        // '_' marks the mnemonic, as dbusmenu has it
  std::string_view action;  // the host action it activates; empty: a separator
  bool check = false;       // a checkmark showing the action's state
  bool checked = false;
  // Without an action: a line that says something (and does nothing) when it
  // has a label, else a separator.
  [[nodiscard]] bool separator() const { return action.empty() && label.empty(); }
};

// The menu, in order: the last job (a line that does nothing, only when
// there is one), Show Window, Pause Taking Jobs, Keep Taking Jobs When Closed,
// Start at Login, Quit, with separators between the groups.
[[nodiscard]] std::vector<TrayEntry> tray_entries(const TrayState& state);

}  // namespace ombrix::host
