/*
 * Keeps job records in memory and mirrors them as small JSON files while the folder's lock is
 * held; without the lock, the same calls work on the in-memory list alone. A job enters through
 * claimed(), gains its answer in ended() and leaves through settle(), and each step changes the
 * list whether or not the disk follows. recover() fills that list from the files of an earlier
 * run, so it belongs before the first claim. Disk results of records, removals and history end in
 * wrote(), which shares one failure flag among them. The free functions read the same files
 * without the lock and leave them as they are.
 */
#include "worker/job_journal.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

#include "platform/json_members.h"
#include "platform/private_file.h"
#include "product/diagnostic.h"

namespace ombrix::worker {

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr char kHistory[] = "history.json";
constexpr char kLock[] = "lock";
constexpr char kSetAside[] = "set-aside";
constexpr char kRecordPrefix[] = "job-";
constexpr char kRecordSuffix[] = ".json";
// The history is 50 short lines; a file past this is not ours.
constexpr std::size_t kHistoryLimit = 256 * 1024;
// parse_record() accepts this number alone, so raising it makes recover() set aside the records
// already on disk.
constexpr int kRecordVersion = 1;

// Drops what is finer than a millisecond, so a time read back from a record can be slightly
// earlier than the one first held in memory.
std::int64_t to_ms(WallClock::time_point t) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
}
WallClock::time_point from_ms(std::int64_t ms) {
  return WallClock::time_point(std::chrono::duration_cast<WallClock::duration>(std::chrono::milliseconds(ms)));
}

// The name needs at least one character between prefix and suffix: "job-.json" has exactly 4 + 5 =
// 9 characters and is refused.
bool is_record_name(std::string_view name) {
  return name.size() > std::strlen(kRecordPrefix) + std::strlen(kRecordSuffix) && name.starts_with(kRecordPrefix) &&
         name.ends_with(kRecordSuffix);
}

// What replace_private_file() leaves when it is stopped between making its
// temporary file and the rename: "<name>.XXXXXX".
bool is_leftover_name(std::string_view name) {
  // The last dot and six characters after it make 7: in "history.json.Ab12Cd" the dot is at 12 and
  // the length is 19. The base must also be a name the journal itself writes, so other files in
  // the folder are not deleted.
  const size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || name.size() - dot != 7) return false;
  const std::string_view base = name.substr(0, dot);
  return base == kHistory || is_record_name(base);
}

// Nothing for a missing key, a fraction or a string; find() on a value that is not an object finds
// nothing, so no type check is needed first.
std::optional<std::int64_t> json_int(const json& doc, const char* key) {
  auto it = doc.find(key);
  if (it == doc.end() || !it->is_number_integer()) return std::nullopt;
  return it->get<std::int64_t>();
}

json record_json(const JournalJob& job) {
  json doc = {{"version", kRecordVersion}, {"origin", job.origin}, {"device", job.device},
              {"engine", job.engine},      {"turn", job.turn},     {"hop", job.hop},
              {"claimed", to_ms(job.claimed)}};
  // The four outcome members are written together or not at all. A record without "answer" is how
  // recover() knows a job that was claimed but never finished.
  if (job.answer) {
    doc["answer"] = *job.answer;
    doc["ended"] = to_ms(job.ended);
    doc["seconds"] = job.seconds.count();
    doc["outcome"] = job.outcome;
  }
  return doc;
}

// A record as written by record_json(), or nothing when any part is missing
// or of another type.
std::optional<JournalJob> parse_record(const std::string& name, std::string_view text) {
  // With exceptions off, broken JSON gives a discarded value, which is not an object and so fails
  // the next test. A missing version compares unequal to the number and fails there too.
  const json doc = json::parse(text, nullptr, false);
  if (!doc.is_object() || json_int(doc, "version") != kRecordVersion) return std::nullopt;
  const std::string* origin = platform::json_string(doc, "origin");
  const std::string* device = platform::json_string(doc, "device");
  const std::string* engine = platform::json_string(doc, "engine");
  const std::string* turn = platform::json_string(doc, "turn");
  const auto hop = json_int(doc, "hop");
  const auto claimed = json_int(doc, "claimed");
  if (!origin || !device || !engine || !turn || !hop || !claimed) return std::nullopt;
  JournalJob job{name, *origin, *device, *engine, *turn, *hop, from_ms(*claimed), std::nullopt, {}, {}, {}};
  // Once "answer" is present the other three members are required; a half-complete outcome rejects
  // the whole record rather than passing as an unfinished job.
  if (doc.contains("answer")) {
    const auto ended = json_int(doc, "ended");
    const auto seconds = json_int(doc, "seconds");
    const std::string* outcome = platform::json_string(doc, "outcome");
    const json& answer = doc["answer"];
    if (!ended || !seconds || !outcome || !answer.is_object()) return std::nullopt;
    job.answer = answer;
    job.ended = from_ms(*ended);
    job.seconds = std::chrono::seconds(*seconds);
    job.outcome = *outcome;
  }
  return job;
}

json history_json(const std::vector<PastJob>& history) {
  // Made an array explicitly so that an empty history is written as [] and not null, which
  // parse_history() would refuse.
  json jobs = json::array();
  for (const PastJob& past : history) {
    jobs.push_back(
        {{"ended", to_ms(past.ended)}, {"engine", past.engine}, {"seconds", past.seconds.count()}, {"outcome", past.outcome}});
  }
  return {{"jobs", std::move(jobs)}};
}

std::optional<std::vector<PastJob>> parse_history(std::string_view text) {
  const json doc = json::parse(text, nullptr, false);
  if (!doc.is_object() || !doc.contains("jobs") || !doc["jobs"].is_array()) return std::nullopt;
  std::vector<PastJob> history;
  for (const json& entry : doc["jobs"]) {
    const auto ended = json_int(entry, "ended");
    const auto seconds = json_int(entry, "seconds");
    const std::string* engine = platform::json_string(entry, "engine");
    const std::string* outcome = platform::json_string(entry, "outcome");
    // One bad entry rejects the whole history, and recover() then sets the file aside.
    if (!entry.is_object() || !ended || !seconds || !engine || !outcome) return std::nullopt;
    history.push_back({from_ms(*ended), *engine, std::chrono::seconds(*seconds), *outcome});
  }
  // The oldest lines are at the front: with 53 entries the first 3 go and the newest 50 stay.
  if (history.size() > kJournalHistoryJobs) history.erase(history.begin(), history.end() - kJournalHistoryJobs);
  return history;
}

// The names in `folder`, sorted; what readdir cannot give is passed over.
std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return names;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(dir);
  // readdir promises no order. Sorted names put earlier claims first while their millisecond
  // stamps have the same number of digits, so the record limit leaves out the later ones.
  std::sort(names.begin(), names.end());
  return names;
}

// Makes a rename or an unlink in `folder` last through a power cut.
std::error_code sync_folder(const fs::path& folder) {
  platform::Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir.valid() || ::fsync(dir.get()) != 0) return {errno, std::generic_category()};
  return {};
}

// A missing file is an ordinary empty history and leaves `why` untouched; a file that is there but
// cannot be used also gives an empty list, but fills `why` when the caller passed one. recover()
// tells the two apart by that.
std::vector<PastJob> load_history(const fs::path& folder, std::string* why) {
  const fs::path path = folder / kHistory;
  if (::access(path.c_str(), F_OK) != 0) return {};
  platform::OwnFile read = platform::read_own_file(path, kHistoryLimit);
  if (read.content) {
    if (auto history = parse_history(*read.content)) return *history;
    read.why = "not a history";
  }
  if (why) *why = read.why;
  return {};
}

// Two claims in the same millisecond are ordered by name, since std::sort alone would leave their
// order open.
bool by_claim(const JournalJob& a, const JournalJob& b) {
  return a.claimed != b.claimed ? a.claimed < b.claimed : a.name < b.name;
}

}  // namespace

JournalSummary read_journal(const fs::path& folder) {
  JournalSummary summary;
  summary.last_job = last_journal_job(folder);
  std::size_t read = 0;
  for (const std::string& name : names_in(folder)) {
    if (!is_record_name(name)) continue;
    // The count before the increment is compared, so 100 records are read and the 101st name ends
    // the loop. Records that turn out unreadable count too.
    if (read++ == kJournalRecordsRead) break;
    const platform::OwnFile file = platform::read_own_file(folder / name, kJournalRecordLimit);
    // The worker may deliver a job between the listing and this read, so a record that is gone is
    // simply passed over.
    if (!file.content) continue;
    const std::optional<JournalJob> job = parse_record(name, *file.content);
    if (!job || !job->answer) continue;
    ++summary.answers_waiting;
    if (!summary.oldest_waiting || job->ended < *summary.oldest_waiting) summary.oldest_waiting = job->ended;
  }
  return summary;
}

std::optional<PastJob> last_journal_job(const fs::path& folder) {
  std::vector<PastJob> history = load_history(folder, nullptr);
  if (history.empty()) return std::nullopt;
  return history.back();
}

JobJournal::JobJournal(std::optional<fs::path> folder) : folder_(std::move(folder)) {
  if (!folder_) return;
  if (const std::error_code error = platform::make_private_folder(*folder_)) {
    product::write_diagnostic("could not keep a job journal in " + product::printable(folder_->string()) + ": " + error.message() +
                              "; answers are kept in memory only");
    return;
  }
  // Close-on-exec matters here: a flock belongs to the open file, so a started tool that inherited
  // the descriptor could keep the folder locked after this program ended.
  platform::Fd lock(::open((*folder_ / kLock).c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, 0600));
  if (!lock.valid()) {
    product::write_diagnostic("could not keep a job journal in " + product::printable(folder_->string()) + ": " +
                              std::strerror(errno) + "; answers are kept in memory only");
    return;
  }
  if (::flock(lock.get(), LOCK_EX | LOCK_NB) != 0) {
    product::write_diagnostic("another copy of the program keeps the job journal in " + product::printable(folder_->string()) +
                              "; answers are kept in memory only");
    return;
  }
  // Set only once the lock is held, because on_disk() tests this descriptor and not folder_, which
  // keeps its value on the failed paths above.
  lock_ = std::move(lock);
}

std::vector<JournalJob> JobJournal::recover() {
  std::vector<JournalJob> unfinished;
  if (!on_disk()) return unfinished;
  std::string why;
  (void)load_history(*folder_, &why);
  if (!why.empty()) set_aside(kHistory, why);
  std::size_t read = 0;
  for (const std::string& name : names_in(*folder_)) {
    if (is_leftover_name(name)) {
      ::unlink((*folder_ / name).c_str());
      continue;
    }
    if (!is_record_name(name)) continue;
    if (read++ == kJournalRecordsRead) {
      product::write_diagnostic("the job journal holds more than " + std::to_string(kJournalRecordsRead) +
                                " records; the rest are read at the next start");
      break;
    }
    platform::OwnFile file = platform::read_own_file(*folder_ / name, kJournalRecordLimit);
    std::optional<JournalJob> job;
    if (file.content) job = parse_record(name, *file.content);
    if (!job) {
      set_aside(name, file.content ? "not a job record" : file.why);
      continue;
    }
    // Copied before the move below. Unfinished jobs also stay in jobs_, so the caller can pass
    // their names to ended() or settle() like those of any other job.
    if (!job->answer) unfinished.push_back(*job);
    jobs_.push_back(std::move(*job));
  }
  (void)sync_folder(*folder_);
  std::sort(jobs_.begin(), jobs_.end(), by_claim);
  return unfinished;
}

std::string JobJournal::claimed(std::string origin, std::string device, std::string engine, std::string turn,
                                std::int64_t hop) {
  // One reading of the clock serves both the name and the claim time. The counter starts at 0 in
  // each run, so the time and process id keep names of different runs apart, as in
  // "job-1700000000000-4321-0.json".
  const WallClock::time_point now = WallClock::now();
  std::string name = std::string(kRecordPrefix) + std::to_string(to_ms(now)) + "-" + std::to_string(::getpid()) +
                     "-" + std::to_string(next_++) + kRecordSuffix;
  JournalJob job{name, std::move(origin), std::move(device), std::move(engine), std::move(turn), hop, now,
                 std::nullopt, {}, {}, {}};
  write(job);
  jobs_.push_back(std::move(job));
  return name;
}

void JobJournal::ended(const std::string& name, json answer, std::string outcome, std::chrono::seconds seconds) {
  auto it = std::find_if(jobs_.begin(), jobs_.end(), [&](const JournalJob& j) { return j.name == name; });
  if (it == jobs_.end()) return;
  it->answer = std::move(answer);
  it->ended = WallClock::now();
  it->seconds = seconds;
  it->outcome = std::move(outcome);
  // The record goes before the history: a crash between the two loses one history line, not the
  // answer.
  write(*it);
  add_to_history(*it);
}

void JobJournal::settle(const std::string& name) {
  auto it = std::find_if(jobs_.begin(), jobs_.end(), [&](const JournalJob& j) { return j.name == name; });
  if (it == jobs_.end()) return;
  jobs_.erase(it);
  if (!on_disk()) return;
  // The unlink is the moment the answer counts as delivered: once it is on
  // the disk, nothing sends that answer again.
  const fs::path path = *folder_ / name;
  std::error_code error;
  // A record that is already absent is no failure: its write may never have succeeded, with the
  // job living in memory alone.
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) error = {errno, std::generic_category()};
  if (!error) error = sync_folder(*folder_);
  wrote(error);
}

std::vector<JournalJob> JobJournal::waiting() const {
  std::vector<JournalJob> out;
  for (const JournalJob& job : jobs_) {
    // Copies, so the caller can settle() jobs while walking the result.
    if (job.answer) out.push_back(job);
  }
  return out;
}

bool JobJournal::answers_waiting() const {
  return std::any_of(jobs_.begin(), jobs_.end(), [](const JournalJob& job) { return job.answer.has_value(); });
}

void JobJournal::write(const JournalJob& job) {
  if (!on_disk()) return;
  // Ill-formed UTF-8 is replaced, since dump() would otherwise throw on it and the record would
  // not be written.
  const std::string text = record_json(job).dump(-1, ' ', false, json::error_handler_t::replace);
  std::error_code error;
  // The reader's own limit, so no record is written that recover() could not read back. The claim
  // record written earlier stays on disk, and after a restart the job counts as unfinished.
  if (text.size() > kJournalRecordLimit) {
    error = std::make_error_code(std::errc::file_too_large);
  } else {
    error = platform::replace_private_file(*folder_ / job.name, text);
    if (!error) error = sync_folder(*folder_);
  }
  wrote(error);
}

void JobJournal::wrote(const std::error_code& error) {
  // One line when the writes start failing (a full disk fails every one of
  // them), none for each write after it, until one goes through again.
  if (error && !failing_) {
    product::write_diagnostic("could not record a job in the journal: " + error.message() +
                              "; its answer is kept in memory only");
  }
  failing_ = static_cast<bool>(error);
}

void JobJournal::add_to_history(const JournalJob& job) {
  if (!on_disk()) return;
  // Read again each time because the file is the history's only lasting copy; jobs_ forgets a job
  // once it is settled.
  std::vector<PastJob> history = load_history(*folder_, nullptr);
  history.push_back({job.ended, job.engine, job.seconds, job.outcome});
  if (history.size() > kJournalHistoryJobs) history.erase(history.begin(), history.end() - kJournalHistoryJobs);
  std::error_code error = platform::replace_private_file(*folder_ / kHistory, history_json(history).dump());
  if (!error) error = sync_folder(*folder_);
  wrote(error);
}

void JobJournal::set_aside(const std::string& name, const std::string& why) {
  const fs::path aside = *folder_ / kSetAside;
  ::mkdir(aside.c_str(), 0700);
  // The time suffix keeps an earlier file of the same name, such as a second damaged history, from
  // being overwritten. The new place is a subfolder, which names_in() does not enter.
  const fs::path to = aside / (name + "." + std::to_string(to_ms(WallClock::now())));
  // A failure to make the subfolder shows up here. The file then stays where it was, and the next
  // start tries again.
  if (::rename((*folder_ / name).c_str(), to.c_str()) != 0) {
    product::write_diagnostic("could not read " + product::printable(name) + " in the job journal (" + why +
                              ") nor set it aside: " + std::strerror(errno));
    return;
  }
  product::write_diagnostic("set aside " + product::printable(name) + " (" + why + ") from the job journal as " +
                            product::printable(to.string()));
}

}  // namespace ombrix::worker
