#include "worker/pairing_store.h"

#include <system_error>

#include <nlohmann/json.hpp>

#include "platform/json_members.h"
#include "platform/private_file.h"
#include "product/diagnostic.h"
#include "product/service_api.h"

namespace ombrix::worker {

namespace {

constexpr size_t kMinTokenBytes = 26;
constexpr size_t kMaxTokenBytes = 134;
// A pairing is a device id and a token, a few hundred bytes; this leaves room
// for whatever a later version adds, and no more is ever read.
constexpr size_t kMaxPairingFileBytes = 64 * 1024;

bool token_byte(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_';
}

void report_keep_failure(const std::error_code& error) {
  product::write_diagnostic("could not keep the pairing: " + error.message());
}

// What a file's text holds for `origin`: its pairing, if valid and not
// recorded for another origin, and whether the origin was recorded at all.
struct FilePairing {
  std::optional<Pairing> pairing;
  bool has_origin = false;
  bool for_another_service = false;  // a valid pairing, recorded for another origin
};

std::string origin_text(const url::Url& origin) { return origin.origin().serialize(); }

FilePairing read_pairing(std::string_view text, const url::Url& origin) {
  const auto doc = nlohmann::json::parse(text, nullptr, false);
  const std::string* token = platform::json_string(doc, "token");
  const std::string* device = platform::json_string(doc, "device");
  const std::string* issuer = platform::json_string(doc, "origin");
  FilePairing read;
  read.has_origin = issuer != nullptr;
  if (token == nullptr || device == nullptr || !valid_token(*token)) return read;
  if (issuer != nullptr && *issuer != origin_text(origin)) {
    read.for_another_service = true;
    return read;
  }
  read.pairing = Pairing{*token, *device};
  return read;
}

// Read at the window's start-up on the GUI thread, and by --status: whatever
// sits at the path (a FIFO, a link to a device) must neither hold the caller
// nor fill its memory.
FilePairing load_pairing(const std::filesystem::path& path, const url::Url& origin) {
  const std::optional<std::string> text = platform::read_private_file(path, kMaxPairingFileBytes);
  if (!text) return {};
  return read_pairing(*text, origin);
}

// Deletes the pairing file while it holds `token` for `origin`, and only then.
void drop_pairing_file(const std::filesystem::path& path, const url::Url& origin, std::string_view token) {
  auto holds_token = [&origin, token](std::string_view text) {
    const std::optional<Pairing> pairing = read_pairing(text, origin).pairing;
    return pairing && pairing->token == token;
  };
  const std::error_code error = platform::remove_private_file_if(path, kMaxPairingFileBytes, holds_token);
  if (error) report_keep_failure(error);
}

}  // namespace

PairingFile read_pairing_file(const std::filesystem::path& path, const url::Url& origin) {
  FilePairing read = load_pairing(path, origin);
  return PairingFile{std::move(read.pairing), read.for_another_service};
}

bool valid_token(std::string_view token) {
  if (token.size() < kMinTokenBytes || token.size() > kMaxTokenBytes) return false;
  if (!token.starts_with(product::kDeviceTokenPrefix)) return false;
  for (unsigned char c : token.substr(product::kDeviceTokenPrefix.size())) {
    if (!token_byte(c)) return false;
  }
  return true;
}

void keep_pairing(const std::filesystem::path& path, const url::Url& origin, const Pairing& pairing) {
  std::error_code error;
  if (path.has_parent_path()) {
    std::filesystem::create_directories(path.parent_path(), error);
    if (error) {
      report_keep_failure(error);
      return;
    }
  }
  // nlohmann::json keeps keys sorted: {"device":…,"origin":…,"token":…},
  // compact, no newline.
  nlohmann::json doc = {{"device", pairing.device}, {"origin", origin_text(origin)}, {"token", pairing.token}};
  error = platform::replace_private_file(path, doc.dump());
  if (error) report_keep_failure(error);
}

std::shared_ptr<PairingStore> open_pairing_store(url::Url origin, std::optional<std::filesystem::path> file) {
  FilePairing read;
  if (file) read = load_pairing(*file, origin);
  std::shared_ptr<PairingStore> store(new PairingStore(std::move(origin), std::move(file)));
  store->unstamped_ = read.pairing && !read.has_origin;
  store->pairing_ = std::move(read.pairing);
  return store;
}

std::optional<std::string> PairingStore::paired_device() const {
  std::lock_guard lock(mu_);
  if (!pairing_) return std::nullopt;
  return pairing_->device;
}

std::optional<Pairing> PairingStore::pairing() const {
  std::lock_guard lock(mu_);
  return pairing_;
}

void PairingStore::carry_on(Pairing pairing) {
  std::lock_guard lock(mu_);
  if (pairing_ && pairing_->token != pairing.token) unpair_.push_back(std::move(pairing_->token));
  pairing_ = std::move(pairing);
  unstamped_ = false;
  woken_ = true;
  signal_.notify_all();
}

void PairingStore::stamp_origin() {
  std::lock_guard lock(mu_);
  if (!std::exchange(unstamped_, false) || !pairing_ || !file_) return;
  keep_pairing(*file_, origin_, *pairing_);
}

void PairingStore::pair(std::string token, std::string device) {
  std::lock_guard lock(mu_);
  std::optional<Pairing> old = std::exchange(pairing_, std::nullopt);
  if (old && old->token != token) unpair_.push_back(std::move(old->token));
  Pairing next{std::move(token), std::move(device)};
  // Written under the lock so that two pairings never interleave their writes.
  if (file_) keep_pairing(*file_, origin_, next);
  pairing_ = std::move(next);
  woken_ = true;
  signal_.notify_all();
}

void PairingStore::reload() {
  if (!file_) return;
  std::lock_guard lock(mu_);
  std::optional<Pairing> next = load_pairing(*file_, origin_).pairing;
  if (next == pairing_) return;
  std::optional<Pairing> old = std::exchange(pairing_, std::move(next));
  if (!pairing_) return;
  if (old && old->token != pairing_->token) unpair_.push_back(std::move(old->token));
  woken_ = true;
  signal_.notify_all();
}

void PairingStore::wake() {
  {
    std::lock_guard lock(mu_);
    woken_ = true;
  }
  signal_.notify_all();
}

void PairingStore::forget(std::string_view token) {
  std::lock_guard lock(mu_);
  if (!pairing_ || pairing_->token != token) return;  // replaced meanwhile: keep the new one
  pairing_.reset();
  if (file_) drop_pairing_file(*file_, origin_, token);
}

PairingStore::Snapshot PairingStore::take_snapshot(bool idle, std::chrono::steady_clock::duration idle_limit) {
  std::unique_lock lock(mu_);
  if (closed_) {
    // Ending: no wait.
  } else if (!pairing_) {
    signal_.wait(lock, [&] { return closed_ || pairing_.has_value() || !unpair_.empty(); });
  } else if (idle && !woken_) {
    // The deadline is fixed when the wait begins; after a spurious wake-up the
    // predicate is checked again and the wait goes on for the time left.
    signal_.wait_until(lock, std::chrono::steady_clock::now() + idle_limit,
                       [&] { return closed_ || woken_ || retry_pending_ || !unpair_.empty(); });
  }
  Snapshot snapshot;
  snapshot.closed = closed_;
  if (closed_) return snapshot;
  snapshot.retry_now = std::exchange(retry_pending_, false);
  pause_noticed_ = retries_;
  snapshot.woken = std::exchange(woken_, false);
  snapshot.pairing = pairing_;
  snapshot.unpair = std::exchange(unpair_, {});
  return snapshot;
}

void PairingStore::pause(std::chrono::milliseconds duration) {
  std::unique_lock lock(mu_);
  signal_.wait_for(lock, duration, [&] { return closed_ || retries_ != pause_noticed_; });
  // A later pause in the same pass (an answer tried again) waits in full
  // unless another retry_now() comes.
  pause_noticed_ = retries_;
}

void PairingStore::retry_now(RetryCause cause) {
  {
    std::lock_guard lock(mu_);
    ++retries_;
    retry_pending_ = true;
    if (cause == RetryCause::resumed) woken_ = true;
  }
  signal_.notify_all();
}

std::uint64_t PairingStore::retries() const {
  std::lock_guard lock(mu_);
  return retries_;
}

void PairingStore::set_network_usable(bool usable) {
  {
    std::lock_guard lock(mu_);
    network_usable_ = usable;
  }
  signal_.notify_all();
}

bool PairingStore::network_usable() const {
  std::lock_guard lock(mu_);
  return network_usable_;
}

void PairingStore::wait_for_network() {
  std::unique_lock lock(mu_);
  signal_.wait(lock, [&] { return closed_ || network_usable_; });
}

bool PairingStore::closed() const {
  std::lock_guard lock(mu_);
  return closed_;
}

void PairingStore::close() {
  {
    std::lock_guard lock(mu_);
    closed_ = true;
  }
  signal_.notify_all();
}

}  // namespace ombrix::worker
