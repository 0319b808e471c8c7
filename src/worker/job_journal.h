#pragma once
// The job journal: the one record of each job's life on this computer —
// claimed, its outcome with the answer body that goes to the service, and its
// delivery — kept in a private folder so that no answer is lost to an outage,
// a restart or a crash. One file per job that is not yet delivered
// (`job-….json`) and a short history of the last jobs (`history.json`); every
// write goes to a temporary file that is flushed, renamed over the record and
// followed by a flush of the folder, so a crash at any moment leaves the old
// record or the new, never a torn one. Delivery is at least once: an answer
// the service accepted just before a crash is sent again at the next start,
// with the same body, and the service tells the repeat by its turn and hop.
// Thread contract: a JobJournal belongs to the worker thread; read_journal()
// may be called from any thread or process, and only reads.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/fd.h"

namespace ombrix::worker {

using WallClock = std::chrono::system_clock;

// The most the journal reads of one job's record: an answer's text comes from
// one event line of at most 64 MiB, and its JSON escaping can make it longer.
// A record that would be larger is kept in memory only.
inline constexpr std::size_t kJournalRecordLimit = std::size_t{128} << 20;
// How many jobs the history keeps.
inline constexpr std::size_t kJournalHistoryJobs = 50;
// How many job records one look at the folder reads; the worker claims nothing
// while an answer waits, so more than a few mean something else wrote there.
inline constexpr std::size_t kJournalRecordsRead = 100;

// What the service is told about one job, and what the journal keeps of it.
// Never the prompt, the instructions or the job's tool-server token.
struct JournalJob {
  std::string name;    // the record's file name in the folder
  std::string origin;  // the service it came from
  std::string device;  // the pairing that claimed it (its device id, never its token)
  std::string engine;
  std::string turn;
  std::int64_t hop = 0;
  WallClock::time_point claimed;
  // Once the outcome is known:
  std::optional<nlohmann::json> answer;  // the body every send carries
  WallClock::time_point ended;
  std::chrono::seconds seconds{0};  // how long it ran
  std::string outcome;              // "answer" or the failure kind
};

// One line of the history.
struct PastJob {
  WallClock::time_point ended;
  std::string engine;
  std::chrono::seconds seconds{0};
  std::string outcome;
  friend bool operator==(const PastJob&, const PastJob&) = default;
};

// The journal as `--status` and the status icon see it.
struct JournalSummary {
  std::size_t answers_waiting = 0;
  std::optional<WallClock::time_point> oldest_waiting;  // when the oldest waiting answer's job ended
  std::optional<PastJob> last_job;
};

// Reads the journal in `folder` without changing anything: damaged records
// are passed over (the worker sets them aside), and a missing folder is an
// empty journal.
[[nodiscard]] JournalSummary read_journal(const std::filesystem::path& folder);

// Only the last job of the history in `folder`: what the status icon shows,
// read without the records (which may be large) on every change of work.
[[nodiscard]] std::optional<PastJob> last_journal_job(const std::filesystem::path& folder);

class JobJournal {
 public:
  // The journal in `folder` (created 0700 with its parents), or in memory
  // only when there is no folder or it cannot be made (one line). Takes the
  // folder's lock for as long as it lives; when another copy of the program
  // holds it, this one leaves the other's records alone.
  explicit JobJournal(std::optional<std::filesystem::path> folder);
  JobJournal(const JobJournal&) = delete;
  JobJournal& operator=(const JobJournal&) = delete;

  // The start-up look: removes what a crash left half-written, sets aside every
  // record that cannot be read (one line each) and loads the others. Returns
  // the jobs that were claimed but have no outcome: the program ended while
  // they ran.
  [[nodiscard]] std::vector<JournalJob> recover();

  // A claim brought a job: recorded before the tool starts. Returns the
  // record's name. A record that cannot be written is kept in memory (one
  // line): the job's answer is still sent, but would be lost with the program.
  std::string claimed(std::string origin, std::string device, std::string engine, std::string turn,
                      std::int64_t hop);
  // The outcome of the job `name` is known: its answer body is recorded
  // before the first send, and the job joins the history.
  void ended(const std::string& name, nlohmann::json answer, std::string outcome, std::chrono::seconds seconds);
  // The service took the answer, refused it for good, or it was given up:
  // the record goes, and is never sent again.
  void settle(const std::string& name);

  // The answers that wait for the service, oldest first.
  [[nodiscard]] std::vector<JournalJob> waiting() const;
  // Whether any answer waits, without copying them (a body may be many MiB).
  [[nodiscard]] bool answers_waiting() const;

 private:
  void write(const JournalJob& job);
  void add_to_history(const JournalJob& job);
  void set_aside(const std::string& name, const std::string& why);
  void wrote(const std::error_code& error);
  [[nodiscard]] bool on_disk() const { return lock_.valid(); }

  std::optional<std::filesystem::path> folder_;
  platform::Fd lock_;  // our hold on the folder's lock; none: in memory only
  std::vector<JournalJob> jobs_;  // claimed or waiting, in the order they were claimed
  std::uint64_t next_ = 0;        // distinguishes the names of jobs claimed in one millisecond
  bool failing_ = false;          // the last write failed, and said so
};

}  // namespace ombrix::worker
