// The journal's readers as outside input decides how much they read.

#include "worker/job_journal.h"

#include <gtest/gtest.h>

#include <string>

#include "support/scratch_dir.h"

namespace ombrix::worker {
namespace {

namespace fs = std::filesystem;

// A folder holding `count` records whose answers wait, all copies of one the
// journal wrote itself.
fs::path folder_with_waiting_answers(const testing::ScratchDir& dir, std::size_t count) {
  const fs::path folder = dir.path() / "journal";
  std::string written;
  {
    JobJournal journal(folder);
    written = journal.claimed("http://127.0.0.1:9/", "1", "claude_code", "t", 1);
    journal.ended(written, {{"hop", 1}, {"turn", "t"}, {"text", "kept"}}, "answer", std::chrono::seconds(1));
  }
  for (std::size_t i = 0; i + 1 < count; ++i) {
    fs::copy_file(folder / written, folder / ("job-copy-" + std::to_string(1000 + i) + ".json"));
  }
  return folder;
}

TEST(JobJournal, BothReadersStopAtTheBoundOfRecordsRead) {
  testing::ScratchDir dir;
  const fs::path folder = folder_with_waiting_answers(dir, kJournalRecordsRead + 5);
  EXPECT_EQ(read_journal(folder).answers_waiting, kJournalRecordsRead) << "--status and the status icon";

  ::testing::internal::CaptureStderr();
  JobJournal journal(folder);
  EXPECT_TRUE(journal.recover().empty()) << "every record has its outcome";
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(journal.waiting().size(), kJournalRecordsRead) << "the start-up sweep";
  EXPECT_NE(err.find("ombrix: the job journal holds more than 100 records; the rest are read at the next start"),
            std::string::npos)
      << err;
}

}  // namespace
}  // namespace ombrix::worker
