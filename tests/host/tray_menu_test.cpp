// The status icon's title and menu as data.

#include "host/tray_menu.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <set>

#include "host/actions.h"

namespace ombrix::host {
namespace {

// Sets only what the title depends on; the two flags left false are for taking jobs when closed
// and starting at login.
TrayState state(bool paused, std::optional<std::string> job_tool = {}, bool needs_attention = false) {
  return TrayState{paused, false, false, std::move(job_tool), needs_attention};
}

TEST(TrayMenu, TheTitleSaysWhatTheHostDoesMostUrgentFirst) {
  struct Case {
    TrayState state;
    const char* title;
  };
  // Where several states hold at once, the more urgent one gives the title: needs attention comes
  // before a running job, and a running job before paused. The third case is paused with a job
  // still going, and names the job.
  const Case cases[] = {
      {state(false), "ombrix: taking jobs"},
      {state(true), "ombrix: paused"},
      {state(true, "claude"), "ombrix: running a job for claude"},
      {state(false, "codex", true), "ombrix: needs attention"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    EXPECT_EQ(tray_title(c.state), c.title);
  }
}

TEST(TrayMenu, EntriesActivateTheHostsActionsAndCheckTheirStates) {
  const auto entries = tray_entries(TrayState{true, false, true, std::nullopt, false});
  std::vector<std::string> labels;
  std::set<int> ids;
  for (const auto& entry : entries) {
    // Without a last job only separators have an empty action, so they can be written as "-" to
    // compare the whole layout in one go.
    labels.push_back(entry.action.empty() ? "-" : entry.label);
    ids.insert(entry.id);
    EXPECT_GT(entry.id, 0) << "0 is the menu itself";
  }
  EXPECT_EQ(labels, (std::vector<std::string>{"_Show Window", "-", "_Pause Taking Jobs",
                                              "_Keep Taking Jobs When Closed", "Start at _Login", "-", "_Quit"}));
  EXPECT_EQ(ids.size(), entries.size()) << "ids are unique";
  EXPECT_EQ(entries[0].action, actions::kShowWindow);
  EXPECT_EQ(entries[6].action, actions::kQuit);
  EXPECT_FALSE(entries[0].check);
  EXPECT_TRUE(entries[2].check && entries[2].checked) << "paused";
  EXPECT_TRUE(entries[3].check && !entries[3].checked) << "keep-taking-jobs off";
  EXPECT_TRUE(entries[4].check && entries[4].checked) << "starts at login";
}

// The time zone is set before any line is formatted, because the clock times are local and the
// expected texts would otherwise depend on the machine.
TEST(TrayMenu, TheLastJobSaysWhenWhichToolAndHowItEndedAndDoesNothing) {
  ::setenv("TZ", "UTC", 1);
  ::tzset();
  const auto now = std::chrono::system_clock::from_time_t(1'800'000'000);  // 2027-01-15 08:00 UTC
  // Five minutes before 08:00 is 07:55 on the same day, so the time alone is enough. Thirty hours
  // before is 02:00 on the 14th, and another day brings the date into the line. The outcome
  // "answer" reads as answered and "timeout" is shown as the reason of a failure; the tool
  // claude_code appears as claude.
  const worker::PastJob answered{now - std::chrono::minutes(5), "claude_code", std::chrono::seconds(12), "answer"};
  const worker::PastJob failed{now - std::chrono::hours(30), "codex", std::chrono::seconds(600), "timeout"};
  EXPECT_EQ(last_job_line(answered, now), "Last job: claude answered at 07:55");
  EXPECT_EQ(last_job_line(failed, now), "Last job: codex failed (timeout) on 2027-01-14 at 02:00");

  TrayState with_job = state(false);
  with_job.last_job = last_job_line(answered, now);
  const auto entries = tray_entries(with_job);
  // The usual seven entries, plus the job line and a separator in front of them.
  ASSERT_EQ(entries.size(), 9u);
  EXPECT_EQ(entries[0].label, "Last job: claude answered at 07:55");
  EXPECT_TRUE(entries[0].action.empty()) << "a line that activates nothing";
  EXPECT_FALSE(entries[0].separator());
  EXPECT_TRUE(entries[1].separator());
  // Ids must not be counted from the position: the first usual entry has moved from index 0 to 2
  // and still has the same id.
  EXPECT_EQ(entries[2].id, tray_entries(state(false))[0].id) << "the others keep their ids";
}

}  // namespace
}  // namespace ombrix::host
