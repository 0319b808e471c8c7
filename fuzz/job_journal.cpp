// A job journal's record and its history as the worker reads them at start
// (and --status reads them): the input is both files at once.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>

#include "scratch_dir.h"
#include "worker/job_journal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::filesystem::path folder = fuzz::scratch_dir() / "journal";
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
  std::filesystem::create_directories(folder);
  for (const char* name : {"job-1-fuzz.json", "history.json"}) {
    std::ofstream(folder / name, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  (void)ombrix::worker::read_journal(folder);
  (void)ombrix::worker::last_journal_job(folder);
  ombrix::worker::JobJournal journal(folder);
  for (const auto& job : journal.recover()) journal.ended(job.name, {{"hop", job.hop}, {"turn", job.turn}}, "engine_failed", {});
  for (const auto& job : journal.waiting()) journal.settle(job.name);
  return 0;
}
