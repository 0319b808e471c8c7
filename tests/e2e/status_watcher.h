#pragma once
// The tray's watcher (org.kde.StatusNotifierWatcher), played on a test's
// private session bus: it records the status icons that register, and reads
// and chooses an icon's menu entries as a tray would, through
// com.canonical.dbusmenu.

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

typedef struct _GVariant GVariant;

namespace e2e {

struct TrayEntryShown {
  int id = 0;
  std::string label;     // empty for a separator
  std::optional<int> toggle_state;  // check entries: 0 or 1
};

class StatusWatcher {
 public:
  explicit StatusWatcher(const std::string& bus_address);
  ~StatusWatcher();
  StatusWatcher(const StatusWatcher&) = delete;
  StatusWatcher& operator=(const StatusWatcher&) = delete;

  // The service names of the icons registered so far.
  [[nodiscard]] std::vector<std::string> items() const;
  bool wait_for_item(std::chrono::milliseconds timeout) const;

  // What the icon `service` shows: its title, and its menu's entries.
  [[nodiscard]] std::string title(const std::string& service) const;
  // Its tooltip's title and description, joined by a line feed.
  [[nodiscard]] std::string tooltip(const std::string& service) const;
  [[nodiscard]] std::vector<TrayEntryShown> menu(const std::string& service) const;
  // Chooses the entry labelled `label` (mnemonic underscores left out) as a
  // tray does: dbusmenu's Event "clicked". False without such an entry.
  bool choose(const std::string& service, const std::string& label) const;

  struct State;

 private:
  GVariant* item_property(const std::string& service, const char* name) const;
  std::unique_ptr<State> state_;
};

}  // namespace e2e
