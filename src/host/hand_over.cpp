/*
 * Carries the host's settings and pairing across an exec as JSON in a sealed memory file. On the
 * giving side hand_over_file() writes what hand_over_text() makes and seals it; on the taking side
 * take_hand_over() finds the descriptor's number in the environment, checks seals and size, and
 * lets read_hand_over() judge the contents. The two text functions share their key names, so a key
 * changed in one must change in the other.
 */
#include "host/hand_over.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <cstdlib>

#include <nlohmann/json.hpp>

#include "platform/json_members.h"

namespace ombrix::host {

namespace {

// Put on by the writer and demanded by the reader: size and contents are fixed, and no seal can be
// added later.
constexpr unsigned kSeals = F_SEAL_SEAL | F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE;

bool write_all(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    // A write of 0 bytes counts as failure too, or the loop might never end.
    if (n <= 0) return false;
    text.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace

std::string hand_over_text(const HandOver& hand_over) {
  const HostSettings& s = hand_over.settings;
  nlohmann::json doc = {{"settings",
                         {{"keep-taking-jobs", s.keep_taking_jobs},
                          {"paused", s.paused},
                          {"told-keeps-taking-jobs", s.told_keeps_taking_jobs},
                          {"portal-autostart", s.portal_autostart}}}};
  if (hand_over.pairing) doc["pairing"] = {{"token", hand_over.pairing->token}, {"device", hand_over.pairing->device}};
  return doc.dump();
}

std::optional<HandOver> read_hand_over(std::string_view text) {
  const auto doc = nlohmann::json::parse(text, nullptr, false);
  // Text that does not parse gives a discarded value, not an exception, and that is no object
  // either.
  if (!doc.is_object() || !doc.contains("settings") || !doc["settings"].is_object()) return std::nullopt;
  HandOver hand_over;
  const auto& s = doc["settings"];
  // A flag that is missing or not a boolean reads as false.
  const auto flag = [&s](const char* name) { return s.contains(name) && s[name].is_boolean() && s[name].get<bool>(); };
  hand_over.settings = {flag("keep-taking-jobs"), flag("paused"), flag("told-keeps-taking-jobs"),
                        flag("portal-autostart")};
  if (doc.contains("pairing")) {
    const std::string* token = platform::json_string(doc["pairing"], "token");
    const std::string* device = platform::json_string(doc["pairing"], "device");
    // A broken pairing rejects the whole text, settings included; a missing one is fine.
    if (token == nullptr || device == nullptr || !worker::valid_token(*token)) return std::nullopt;
    hand_over.pairing = worker::Pairing{*token, *device};
  }
  return hand_over;
}

std::optional<int> hand_over_file(const HandOver& hand_over) {
  const std::string text = hand_over_text(hand_over);
  // Not close-on-exec: the process that takes over inherits it. Sealed, so
  // that what it reads is what was written.
  const int fd = ::memfd_create("ombrix-hand-over", MFD_ALLOW_SEALING);
  if (fd < 0) return std::nullopt;
  // Sealing comes after the last write, since the write seal would refuse it.
  if (!write_all(fd, text) || ::fcntl(fd, F_ADD_SEALS, kSeals) != 0) {
    ::close(fd);
    return std::nullopt;
  }
  return fd;
}

std::optional<HandOver> take_hand_over() {
  const std::string variable(kHandOverVariable);
  const char* value = std::getenv(variable.c_str());
  if (value == nullptr) return std::nullopt;
  // Copied first, because unsetenv may invalidate what getenv returned.
  const std::string number = value;
  ::unsetenv(variable.c_str());
  int fd = -1;
  const auto parsed = std::from_chars(number.data(), number.data() + number.size(), fd);
  // The whole value must be a number, and 0 to 2 are the standard streams: "7" passes, "7x" and
  // "2" do not.
  if (parsed.ec != std::errc() || parsed.ptr != number.data() + number.size() || fd < 3) return std::nullopt;
  std::optional<HandOver> hand_over;
  struct stat st {};
  const int seals = ::fcntl(fd, F_GET_SEALS);
  if (seals >= 0 && (static_cast<unsigned>(seals) & kSeals) == kSeals && ::fstat(fd, &st) == 0 &&
      S_ISREG(st.st_mode) && st.st_size > 0 && static_cast<std::size_t>(st.st_size) <= kMaxHandOverBytes) {
    std::string text(static_cast<std::size_t>(st.st_size), '\0');
    // Reads from offset 0 explicitly: the inherited descriptor shares the writer's file position,
    // which stands at the end.
    if (::pread(fd, text.data(), text.size(), 0) == st.st_size) hand_over = read_hand_over(text);
  }
  if (seals >= 0) ::close(fd);  // only a memory file of ours is closed; any other number is left alone
  return hand_over;
}

}  // namespace ombrix::host
