#pragma once
// PairingStore: the one object that the window side and the worker thread share — the
// pairing (kept in agents.json), the tokens owed an unpair call, and the wake-up
// signal. Thread contract: every method may be called from any thread; one
// mutex guards all that changes and is never held across network calls, sleeps
// or child processes.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/url.h"

namespace ombrix::worker {

// Why the worker is asked to drop what it waits on and try again at once.
enum class RetryCause {
  resumed,          // the computer woke from sleep: connections held over it are dead
  network_changed,  // the network came back, or another one took its place
};

struct Pairing {
  std::string token;
  std::string device;
  friend bool operator==(const Pairing&, const Pairing&) = default;
};

// The device-token rule: 26 to 134 bytes, the device-token prefix, then only
// ASCII letters, digits, '-' and '_'.
[[nodiscard]] bool valid_token(std::string_view token);

// Writes the pairing file (created 0600) with the service origin that issued
// the pairing. A failure prints one "ombrix: could not keep the pairing: " line.
void keep_pairing(const std::filesystem::path& path, const url::Url& origin, const Pairing& pairing);

// What a pairing file holds for `origin` (read bounded, a regular file only):
// its pairing, if it holds a valid one made with that service, and whether it
// holds one made with another service instead.
struct PairingFile {
  std::optional<Pairing> pairing;
  bool for_another_service = false;
};
[[nodiscard]] PairingFile read_pairing_file(const std::filesystem::path& path, const url::Url& origin);

class PairingStore;

// Loads the pairing from `file` (absent: memory only) and creates the state.
// A pairing belongs to the service that issued it: one that the file records
// for another origin is not loaded (its token never goes to `origin`), and one
// written before the file recorded origins belongs to `origin`.
[[nodiscard]] std::shared_ptr<PairingStore> open_pairing_store(url::Url origin,
                                                               std::optional<std::filesystem::path> file);

class PairingStore {
 public:
  [[nodiscard]] const url::Url& origin() const { return origin_; }

  // The paired device id, if paired.
  [[nodiscard]] std::optional<std::string> paired_device() const;
  // The pairing held now, if any (to carry it into the process that takes
  // over from this one).
  [[nodiscard]] std::optional<Pairing> pairing() const;
  // Takes a pairing that the process before this one held, perhaps only in
  // memory: as pair() does, without writing the file again.
  void carry_on(Pairing pairing);
  // Writes this store's origin into a pairing file that was read without
  // one, so that a later run with another origin knows it is not its own.
  void stamp_origin();
  // Records a pairing that the window validated; queues a replaced token.
  void pair(std::string token, std::string device);
  // Asks the worker to look again now.
  void wake();
  // Reads the pairing file again after another process (a window beside a
  // background agent host) wrote it: a pairing that differs from the current
  // one replaces it as pair() would, without writing the file; a file without
  // a valid pairing drops the current one, without an unpair call.
  void reload();
  // Drops the pairing if its token is still `token` (the service refused it),
  // and deletes the pairing file only while it holds that token: another
  // copy of the program may have written a new pairing there meanwhile.
  void forget(std::string_view token);

  // What the worker takes at the start of each pass.
  struct Snapshot {
    bool woken = false;             // something asked for a fresh look since the last pass
    std::optional<Pairing> pairing; // copy of the pairing at that moment
    std::vector<std::string> unpair;  // replaced tokens, now owed an unpair call
    bool closed = false;            // the program is ending: the worker stops
    bool retry_now = false;         // retry_now() was called since the last pass began
  };

  // Step 1 of a worker pass. Unpaired: waits, without a limit, until a pairing
  // or an unpair entry arrives. Paired, `idle` and not woken: waits until woken,
  // an unpair entry arrives or `idle_limit` has passed. Then takes and clears
  // `woken`, copies the pairing and takes the whole unpair list, all under the
  // lock. The caller does its network calls after this returns.
  [[nodiscard]] Snapshot take_snapshot(bool idle, std::chrono::steady_clock::duration idle_limit);

  // Waits up to `duration`, or until the store is closed, or until retry_now()
  // is called after this pass's snapshot (each such call ends one pause): the
  // worker's back-off after a failed call. A pairing or a wake-up does not
  // shorten it.
  void pause(std::chrono::milliseconds duration);

  // Tells the worker to drop a held claim or a back-off and try again at
  // once, with the back-off started over; after a resume it also looks at the
  // engines and reports first, as after wake(). Ends an idle wait too.
  void retry_now(RetryCause cause);
  // Counts retry_now() calls: a call under way is abandoned once this moved.
  [[nodiscard]] std::uint64_t retries() const;

  // Whether the service can be reached for all the system knows: a network is
  // there, or the service is on this computer or a network it still reaches.
  // True until told otherwise.
  void set_network_usable(bool usable);
  [[nodiscard]] bool network_usable() const;
  // Waits until the network is usable or the store is closed.
  void wait_for_network();
  // Whether close() was called.
  [[nodiscard]] bool closed() const;

  // The program is ending: every wait in take_snapshot and pause returns at
  // once, and from then on snapshots say `closed`, so the worker takes no
  // further work.
  void close();

 private:
  friend std::shared_ptr<PairingStore> open_pairing_store(url::Url, std::optional<std::filesystem::path>);
  PairingStore(url::Url origin, std::optional<std::filesystem::path> file)
      : origin_(std::move(origin)), file_(std::move(file)) {}

  const url::Url origin_;
  const std::optional<std::filesystem::path> file_;

  mutable std::mutex mu_;
  std::condition_variable signal_;
  // guarded by mu_:
  std::vector<std::string> unpair_;
  std::optional<Pairing> pairing_;
  bool woken_ = true;
  bool closed_ = false;
  std::uint64_t retries_ = 0;
  bool retry_pending_ = false;           // for the next snapshot
  std::uint64_t pause_noticed_ = 0;      // retries_ that no pause is ended by any more
  bool network_usable_ = true;
  bool unstamped_ = false;  // the file's pairing was read without an origin
};

}  // namespace ombrix::worker
