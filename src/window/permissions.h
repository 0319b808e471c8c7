#pragma once
// What the main window answers when a page asks for a permission. Nothing
// in the web app needs a camera, a microphone, the screen, the location,
// device names, MIDI, the pointer or protected media, so every such request
// is refused at once, for every origin, without a question. Only the
// service's own pages may show notifications and read the clipboard from
// script: the first time one asks, the person is asked, and the answer is
// kept for that origin (the notifications' also given to WebKit at start, so
// that the page knows it without asking again). Pages of other sites are
// refused without a question.

#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/url.h"

namespace ombrix::window {

enum class PermissionAnswer { allow, refuse, ask };

// What the person is asked about.
enum class AskedPermission { notifications, clipboard_read };

// The person's answers about notifications and reading the clipboard, by
// origin ("https://ombrix.app"). Kept in a small JSON file,
// {"<origin>":"allow"|"block", "clipboard-read":{"<origin>":"allow"|"block"}}
// (the clipboard's member only once there is an answer; a reader that knows
// only notifications skips it, as it is no origin); the program only ever
// asks for the service's origin, so a handful of origins is all it holds.
class NotificationChoices {
 public:
  // A file this large or with more origins than this was not written by us:
  // it is read as holding no answers.
  static constexpr std::size_t kMaxFileBytes = 64 * 1024;
  static constexpr std::size_t kMaxOrigins = 64;

  // Entries that are not an origin with "allow" or "block" are left out.
  [[nodiscard]] static NotificationChoices parse(std::string_view text);
  [[nodiscard]] std::string serialize() const;

  // True for allow, false for block, nothing when the person was not asked
  // (about notifications, unless another permission is named).
  [[nodiscard]] std::optional<bool> choice(const std::string& origin) const {
    return choice(AskedPermission::notifications, origin);
  }
  [[nodiscard]] std::optional<bool> choice(AskedPermission permission, const std::string& origin) const;
  // Keeps an answer; a new origin past kMaxOrigins is not kept.
  void remember(const std::string& origin, bool allowed) { remember(AskedPermission::notifications, origin, allowed); }
  void remember(AskedPermission permission, const std::string& origin, bool allowed);
  // The origins with each answer about notifications, for WebKit's initial
  // permissions.
  [[nodiscard]] std::vector<std::string> origins(bool allowed) const;

  friend bool operator==(const NotificationChoices&, const NotificationChoices&) = default;

 private:
  using Answers = std::map<std::string, bool, std::less<>>;
  [[nodiscard]] const Answers& answers(AskedPermission permission) const {
    return permission == AskedPermission::notifications ? choices_ : clipboard_read_;
  }

  Answers choices_;         // notifications
  Answers clipboard_read_;  // reading the clipboard from script
};

// The file's answers; a missing, unreadable or damaged file holds none, and
// so does one larger than kMaxFileBytes or anything but a regular file.
[[nodiscard]] NotificationChoices load_notification_choices(const std::filesystem::path& path);
// Replaces the file (its directory made when missing); false when it could
// not be written, and the answers then hold until the program ends.
[[nodiscard]] bool save_notification_choices(const std::filesystem::path& path, const NotificationChoices& choices);

// A request for notifications from a page at `page` (the window's page; none
// while no page is shown).
[[nodiscard]] PermissionAnswer answer_notifications(const std::optional<url::Url>& page, const url::Url& service_origin,
                                                    const NotificationChoices& choices);
// The same for any permission the person is asked about.
[[nodiscard]] PermissionAnswer answer_permission(AskedPermission permission, const std::optional<url::Url>& page,
                                                 const url::Url& service_origin, const NotificationChoices& choices);

}  // namespace ombrix::window
