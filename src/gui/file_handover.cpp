/*
 * Holds files under single-use tokens until a page fetches them, and makes the two texts that
 * carry an event into that page. An entry enters the table through add(), under a token from
 * new_handover_token(), and leaves when it is taken, expires or is pushed out. The table reads no
 * clock: callers pass in the time. On the page's side, page_event_spec() describes the event as
 * JSON, and the script from page_event_script() parses it, fetches the addresses and dispatches
 * the event.
 */
#include "gui/file_handover.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "platform/base64url.h"
#include "platform/random_bytes.h"

namespace ombrix::gui {

// Lapsed entries are dropped first, so a live one is pushed out only when the table is still full.
// The loop leaves room for one more, which keeps the size at or below kMaxEntries after the
// insertion.
void HandoverTable::add(HandedFile file, std::string token, Clock::time_point now) {
  std::lock_guard lock(mu_);
  expire_locked(now);
  while (entries_.size() >= kMaxEntries) {
    // Compares the insertion counter, not the time added, because files added in quick succession
    // may carry equal times.
    auto oldest = std::min_element(entries_.begin(), entries_.end(),
                                   [](const auto& a, const auto& b) { return a.second.order < b.second.order; });
    entries_.erase(oldest);
  }
  // A token already in the table has its entry replaced, with a new time and order.
  entries_[std::move(token)] = Entry{std::move(file), now, next_order_++};
}

std::optional<HandedFile> HandoverTable::take(const std::string& token, std::string_view origin,
                                              Clock::time_point now) {
  std::lock_guard lock(mu_);
  expire_locked(now);
  auto it = entries_.find(token);
  // An unknown token, a lapsed one and a wrong origin give the same empty answer.
  if (it == entries_.end() || it->second.file.origin != origin) return std::nullopt;
  HandedFile file = std::move(it->second.file);
  entries_.erase(it);
  return file;
}

// Without this call, lapsed entries would keep their bytes until the next add() or take().
void HandoverTable::expire(Clock::time_point now) {
  std::lock_guard lock(mu_);
  expire_locked(now);
}

// Counts lapsed entries that no call has swept out yet.
std::size_t HandoverTable::size() const {
  std::lock_guard lock(mu_);
  return entries_.size();
}

// The caller must hold mu_, which is not recursive, so this must not lock it again.
void HandoverTable::expire_locked(Clock::time_point now) {
  // An entry added at second 0 is still there at 59.9 and goes at exactly 60.
  std::erase_if(entries_, [now](const auto& entry) { return now - entry.second.added >= kValidity; });
}

std::string new_handover_token() {
  const platform::RandomBytes bytes = platform::random_bytes(32);
  // Null when the variant holds something other than bytes; callers must check for the resulting
  // empty token.
  const auto* random = std::get_if<std::vector<std::uint8_t>>(&bytes);
  return random != nullptr ? platform::base64url_encode(*random) : std::string();
}

namespace {

// The script compares these names and passes the drag ones to DragEvent, so they must stay the
// DOM's spelling.
const char* event_name(PageEvent event) {
  switch (event) {
    case PageEvent::paste: return "paste";
    case PageEvent::dragenter: return "dragenter";
    case PageEvent::dragover: return "dragover";
    case PageEvent::dragleave: return "dragleave";
    case PageEvent::drop: return "drop";
  }
  return "paste";
}

}  // namespace

// A paste without files gives {"event":"paste","files":[],"x":0.0,"y":0.0}.
std::string page_event_spec(PageEvent event, const std::vector<PageFile>& files, double x, double y) {
  nlohmann::json list = nlohmann::json::array();
  for (const PageFile& file : files) {
    list.push_back({{"url", file.url}, {"name", file.name}, {"type", file.type}, {"size", file.size}});
  }
  const nlohmann::json spec = {{"event", event_name(event)}, {"files", list}, {"x", x}, {"y", y}};
  // A name that is not UTF-8 (the glue gives display names, which are) is
  // replaced, never thrown about.
  return spec.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// The script waits for all files before dispatching, so one failed fetch rejects the call and the
// page sees no event. When a drag moves from element A to B, the next dragover first sends
// dragleave to A and dragenter to B.
std::string_view page_event_script() {
  // Runs in a script world of its own, so that the page's globals do not
  // change what it calls; the DOM and its events are the page's. The
  // elements it dispatched a drag to is kept for the drag's next events, as a
  // browser sends dragleave to the element it entered.
  static constexpr std::string_view kScript = R"JS(
const s = JSON.parse(spec);
const files = await Promise.all(s.files.map(async (f) => {
  if (!f.url) return new File([], f.name, { type: f.type });
  const answer = await fetch(f.url, { mode: 'cors', credentials: 'omit', cache: 'no-store' });
  if (!answer.ok) throw new Error('a file could not be handed over: ' + answer.status);
  return new File([await answer.blob()], f.name, { type: f.type });
}));
const data = new DataTransfer();
for (const file of files) data.items.add(file);
if (s.event === 'paste') {
  const target = document.activeElement || document.body || document.documentElement;
  const event = new ClipboardEvent('paste', { bubbles: true, cancelable: true, composed: true, clipboardData: data });
  target.dispatchEvent(event);
  return event.defaultPrevented;
}
data.effectAllowed = 'copy';
data.dropEffect = 'copy';
const hit = document.elementFromPoint(s.x, s.y) || document.body || document.documentElement;
const target = s.event === 'dragleave' ? (globalThis.dragTarget || hit) : hit;
if (s.event === 'dragover' && globalThis.dragTarget !== hit) {
  if (globalThis.dragTarget) {
    globalThis.dragTarget.dispatchEvent(new DragEvent('dragleave', { bubbles: true, composed: true,
      clientX: s.x, clientY: s.y, dataTransfer: data }));
  }
  hit.dispatchEvent(new DragEvent('dragenter', { bubbles: true, cancelable: true, composed: true,
    clientX: s.x, clientY: s.y, dataTransfer: data }));
}
globalThis.dragTarget = s.event === 'dragleave' || s.event === 'drop' ? null : hit;
const event = new DragEvent(s.event, { bubbles: true, cancelable: s.event !== 'dragleave', composed: true,
  clientX: s.x, clientY: s.y, dataTransfer: data });
target.dispatchEvent(event);
if (s.event !== 'dragenter') return event.defaultPrevented;
// As in a browser, a dragover follows the dragenter at once, and says
// whether the page takes the drop there.
const over = new DragEvent('dragover', { bubbles: true, cancelable: true, composed: true,
  clientX: s.x, clientY: s.y, dataTransfer: data });
hit.dispatchEvent(over);
return over.defaultPrevented;
)JS";
  return kScript;
}

}  // namespace ombrix::gui
