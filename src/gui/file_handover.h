#pragma once
// The addresses under which the program serves the files it hands to a page:
// one unguessable, single-use address per file, valid for a minute, fetched
// by the page's own script. Thread contract: every member may be called from
// any thread; one mutex guards the table and is held only to change it.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "gui/file_offer.h"

namespace ombrix::gui {

// A file on disk as it was found: it is served only while the same file
// (device and inode) is at the path, so that a file swapped for another after
// the person chose it is not read.
struct DiskFile {
  std::string path;
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
};

// Bytes the program made itself (a pasted image, as PNG).
using HeldBytes = std::shared_ptr<const std::string>;

struct HandedFile {
  std::variant<DiskFile, HeldBytes> source;
  std::string name;  // as the page sees it
  std::string type;  // MIME type
  std::uint64_t size = 0;
  std::string origin;  // the only origin that may fetch it
};

class HandoverTable {
 public:
  using Clock = std::chrono::steady_clock;
  // Long enough for a page to fetch a few hundred MiB from the disk; short
  // enough that an address seen by something else soon means nothing.
  static constexpr std::chrono::seconds kValidity{60};
  // More addresses than a few pastes hold at once are not ours to keep: the
  // oldest go first.
  static constexpr std::size_t kMaxEntries = 4 * kMaxHandoverFiles;

  // A new address for `file` under `token` (unguessable text the caller
  // made, new_handover_token(), so that tests can pass their own).
  void add(HandedFile file, std::string token, Clock::time_point now);
  // The file behind `token` when it is still valid and was handed to
  // `origin`, removing it: an address is good for one fetch. Asked for by
  // another origin, it stays as it was.
  [[nodiscard]] std::optional<HandedFile> take(const std::string& token, std::string_view origin,
                                               Clock::time_point now);
  // Drops expired addresses (and the bytes they hold).
  void expire(Clock::time_point now);
  [[nodiscard]] std::size_t size() const;

 private:
  struct Entry {
    HandedFile file;
    Clock::time_point added;
    std::uint64_t order = 0;
  };
  void expire_locked(Clock::time_point now);

  mutable std::mutex mu_;
  std::unordered_map<std::string, Entry> entries_;  // guarded by mu_
  std::uint64_t next_order_ = 0;                    // guarded by mu_
};

// 32 random bytes in base64url: a token nobody guesses; empty when the
// system's random source failed.
[[nodiscard]] std::string new_handover_token();

// What the page's script gets for one file: JSON {"url","name","type",
// "size"}, the url empty for a file whose bytes are not fetched (the files a
// drag shows while it hovers).
struct PageFile {
  std::string url;
  std::string name;
  std::string type;
  std::uint64_t size = 0;
};

// The event the page's script dispatches.
enum class PageEvent { paste, dragenter, dragover, dragleave, drop };

// The argument of the page's script: JSON, so that nothing of a file's name
// ever becomes script text. `x` and `y` are CSS pixels in the viewport.
[[nodiscard]] std::string page_event_spec(PageEvent event, const std::vector<PageFile>& files, double x = 0,
                                          double y = 0);

// The body of an async function with one argument `spec` (page_event_spec)
// that fetches the files, builds a DataTransfer of File objects, dispatches
// the event on the focused element (paste) or the element at the point (the
// drag events; a dragenter is followed by a dragover, as in a browser) and
// resolves to whether the page called preventDefault() (of the dragover).
[[nodiscard]] std::string_view page_event_script();

}  // namespace ombrix::gui
