/*
 * Keeps the person's allow and block answers per origin and turns them, with the window's current
 * page, into allow, refuse or ask. The answers come from a small JSON file that is read leniently:
 * an entry that can't be used is dropped, and the person is then asked again. A request is checked
 * against the service origin first and only then against the stored answers, so those can't speak
 * for another site.
 */
#include "window/permissions.h"

#include <fstream>
#include <system_error>

#include <nlohmann/json.hpp>

#include "platform/private_file.h"

namespace ombrix::window {

namespace {

constexpr std::string_view kAllow = "allow";
constexpr std::string_view kBlock = "block";
// The member that holds the answers about reading the clipboard.
constexpr std::string_view kClipboardRead = "clipboard-read";

// What the file names an origin by: its serialisation, which parses back as a
// URL whose origin serialises the same and is not opaque.
bool is_origin(const std::string& text) {
  const url::ParseResult parsed = url::Url::parse(text);
  const url::Url* as_url = url::as_url(parsed);
  if (as_url == nullptr) return false;
  const url::Origin origin = as_url->origin();
  // A text with a trailing slash or a path still parses but serialises shorter, so the comparison
  // turns such a key away.
  return !origin.opaque && origin.serialize() == text;
}

}  // namespace

NotificationChoices NotificationChoices::parse(std::string_view text) {
  NotificationChoices choices;
  if (text.size() > kMaxFileBytes) return choices;
  // With false as the third argument, bad JSON gives a discarded value instead of throwing.
  const auto doc = nlohmann::json::parse(text, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) return choices;
  // The clipboard member is no origin: 64 origins beside it make 65 members, which count as 64 and
  // pass.
  const std::size_t origins = doc.size() - (doc.contains(kClipboardRead) ? 1 : 0);
  if (origins > kMaxOrigins) return choices;
  const auto read = [](const nlohmann::json& object, Answers& into) {
    for (const auto& [origin, answer] : object.items()) {
      if (!answer.is_string() || !is_origin(origin)) continue;
      const auto& word = answer.get_ref<const std::string&>();
      // Another word leaves no entry, so the person is asked again rather than blocked.
      if (word == kAllow || word == kBlock) into[origin] = word == kAllow;
    }
  };
  // The clipboard member that serialize writes falls out here, as its value is an object and not a
  // string.
  read(doc, choices.choices_);
  const auto clipboard = doc.find(kClipboardRead);
  // An oversized or malformed clipboard member costs only the clipboard answers; those about
  // notifications stay.
  if (clipboard != doc.end() && clipboard->is_object() && clipboard->size() <= kMaxOrigins) {
    read(*clipboard, choices.clipboard_read_);
  }
  return choices;
}

std::string NotificationChoices::serialize() const {
  nlohmann::json doc = nlohmann::json::object();
  for (const auto& [origin, allowed] : choices_) doc[origin] = allowed ? kAllow : kBlock;
  if (!clipboard_read_.empty()) {
    nlohmann::json& clipboard = doc[std::string(kClipboardRead)] = nlohmann::json::object();
    for (const auto& [origin, allowed] : clipboard_read_) clipboard[origin] = allowed ? kAllow : kBlock;
  }
  return doc.dump();
}

std::optional<bool> NotificationChoices::choice(AskedPermission permission, const std::string& origin) const {
  const Answers& answers = this->answers(permission);
  auto it = answers.find(origin);
  if (it == answers.end()) return std::nullopt;
  return it->second;
}

void NotificationChoices::remember(AskedPermission permission, const std::string& origin, bool allowed) {
  Answers& answers = permission == AskedPermission::notifications ? choices_ : clipboard_read_;
  // A known origin may still change its answer when the map is full. Storing a 65th would make
  // parse drop the answers on the next read.
  if (!answers.contains(origin) && answers.size() >= kMaxOrigins) return;
  answers[origin] = allowed;
}

std::vector<std::string> NotificationChoices::origins(bool allowed) const {
  std::vector<std::string> out;
  for (const auto& [origin, choice] : choices_) {
    if (choice == allowed) out.push_back(origin);
  }
  return out;
}

NotificationChoices load_notification_choices(const std::filesystem::path& path) {
  // Read before the window appears, on the GUI thread: whatever sits at the
  // path (a FIFO, a link to a device, a huge file) must neither hold the
  // window nor fill its memory.
  const std::optional<std::string> text = platform::read_private_file(path, NotificationChoices::kMaxFileBytes);
  if (!text) return {};
  return NotificationChoices::parse(*text);
}

bool save_notification_choices(const std::filesystem::path& path, const NotificationChoices& choices) {
  std::error_code error;
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), error);
  // A truthy result from replace_private_file means failure, hence the negation.
  return !error && !platform::replace_private_file(path, choices.serialize());
}

PermissionAnswer answer_notifications(const std::optional<url::Url>& page, const url::Url& service_origin,
                                      const NotificationChoices& choices) {
  return answer_permission(AskedPermission::notifications, page, service_origin, choices);
}

PermissionAnswer answer_permission(AskedPermission permission, const std::optional<url::Url>& page,
                                   const url::Url& service_origin, const NotificationChoices& choices) {
  if (!page || !page->origin().same_origin(service_origin.origin())) return PermissionAnswer::refuse;
  // The page has passed the origin check, so the service origin is its key too.
  const std::optional<bool> choice = choices.choice(permission, service_origin.origin().serialize());
  if (!choice) return PermissionAnswer::ask;
  return *choice ? PermissionAnswer::allow : PermissionAnswer::refuse;
}

}  // namespace ombrix::window
