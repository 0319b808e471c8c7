/*
 * Turns the host's state and its latest finished job into the words and rows of the tray icon. One
 * function picks a single status sentence, another builds the menu list, and a third words the job
 * line, which reaches the menu as ready text inside TrayState. Nothing is kept between calls: the
 * results follow from the arguments, the translations, the engine catalogue and, for the job line,
 * the local time zone.
 */
#include "host/tray_menu.h"

#include <ctime>

#include "engines/catalogue.h"
#include "host/actions.h"
#include "platform/translation.h"
#include "product/identity.h"

namespace ombrix::host {

std::string tray_title(const TrayState& state) {
  const auto say = [&state](const char* pattern) {
    return platform::fill(pattern, {{"product", product::kProductName}, {"tool", state.job_tool.value_or("")}});
  };
  // The order of the tests is the priority: with paused true and job_tool "claude" the title still
  // names the running job, and a pending notice hides both.
  if (state.needs_attention) return say(_("{product}: needs attention"));
  if (state.job_tool) return say(_("{product}: running a job for {tool}"));
  return say(state.paused ? _("{product}: paused") : _("{product}: taking jobs"));
}

std::string tool_command(std::string_view engine) {
  const engines::Engine* row = engines::find_engine(engine);
  return std::string(row != nullptr ? row->command : engine);
}

std::string last_job_line(const worker::PastJob& job, std::chrono::system_clock::time_point now) {
  const std::string tool = tool_command(job.engine);
  const std::time_t ended = std::chrono::system_clock::to_time_t(job.ended);
  const std::time_t today = std::chrono::system_clock::to_time_t(now);
  std::tm at{}, now_parts{};
  char time_text[16] = {}, date_text[16] = {};
  if (::localtime_r(&ended, &at) != nullptr && ::localtime_r(&today, &now_parts) != nullptr) {
    std::strftime(time_text, sizeof time_text, "%H:%M", &at);
    std::strftime(date_text, sizeof date_text, "%Y-%m-%d", &at);
  }
  // tm_yday alone would match across years: 3 January is day 2 in both 2026 and 2027.
  const bool same_day = at.tm_year == now_parts.tm_year && at.tm_yday == now_parts.tm_yday;
  const bool answered = job.outcome == "answer";
  const char* pattern = nullptr;
  if (same_day) {
    pattern = answered ? _("Last job: {tool} answered at {time}") : _("Last job: {tool} failed ({kind}) at {time}");
  } else {
    pattern = answered ? _("Last job: {tool} answered on {date} at {time}")
                       : _("Last job: {tool} failed ({kind}) on {date} at {time}");
  }
  // {kind} is the outcome itself, so "timeout" reads as "failed (timeout)".
  return platform::fill(pattern, {{"tool", tool}, {"kind", job.outcome}, {"time", time_text}, {"date", date_text}});
}

std::vector<TrayEntry> tray_entries(const TrayState& state) {
  std::vector<TrayEntry> entries;
  if (state.last_job) {
    // Ids of their own, so the others keep theirs whether the line is there or not.
    entries.push_back({8, *state.last_job, {}, false, false});
    entries.push_back({9, "", {}, false, false});
  }
  // With a last job the ids run 8, 9, then 1 to 7, so an id says nothing about a row's position.
  std::vector<TrayEntry> actions_entries = {
      {1, _("_Show Window"), actions::kShowWindow, false, false},
      {2, "", {}, false, false},
      {3, _("_Pause Taking Jobs"), actions::kPause, true, state.paused},
      {4, _("_Keep Taking Jobs When Closed"), actions::kKeepTakingJobs, true, state.keep_taking_jobs},
      {5, _("Start at _Login"), actions::kStartAtLogin, true, state.start_at_login},
      {6, "", {}, false, false},
      {7, _("_Quit"), actions::kQuit, false, false},
  };
  entries.insert(entries.end(), actions_entries.begin(), actions_entries.end());
  return entries;
}

}  // namespace ombrix::host
