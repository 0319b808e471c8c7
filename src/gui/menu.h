#pragma once
// The application menu as plain data, and its GTK menu bar. Every entry names
// an action ("win.reload", "host.pause"): the window's own group ("win") or
// one the application gave its windows ("host"); the entry is enabled while
// its action is, and a check entry shows a boolean action's state. A key
// activates the entry, and so its action, like a click.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

typedef struct _GtkWidget GtkWidget;
typedef struct _GtkAccelGroup GtkAccelGroup;

namespace ombrix::gui {

// A key with modifiers in GTK's accelerator syntax, for example "<Control>r".
struct Accelerator {
  std::string gtk_name;
  friend bool operator==(const Accelerator&, const Accelerator&) = default;
};

// Reads an accelerator written the cross-platform way ("CmdOrCtrl+R",
// "Shift+Alt+F5") into GTK's syntax; nullopt when a modifier is unknown or no
// key is named. Whether GTK knows the key's name is the menu bar's to find out.
[[nodiscard]] std::optional<Accelerator> parse_accelerator(std::string_view text);

// What an entry's key does. `shown`: the menu shows it, but the key is left
// to the web view, which acts on it itself (the clipboard keys); an
// accelerator would take it from the view. `hidden`: the key works without
// being shown (F11 for full screen).
enum class KeyUse { installed, shown, hidden };

struct MenuKey {
  Accelerator accelerator;
  KeyUse use = KeyUse::installed;
};

// The key written as `text` ("CmdOrCtrl+R"), or none when it does not parse.
[[nodiscard]] std::optional<MenuKey> key(std::string_view text, KeyUse use = KeyUse::installed);

struct MenuItem {
  std::string action;  // detailed action name; empty for a separator
  std::string label;   // '&' marks the mnemonic
  std::optional<MenuKey> key;
  bool check = false;  // shows the boolean state of `action`

  [[nodiscard]] static MenuItem entry(std::string action, std::string label, std::optional<MenuKey> key = {});
  [[nodiscard]] static MenuItem check_entry(std::string action, std::string label);
  [[nodiscard]] static MenuItem separator();
};

struct Submenu {
  std::string label;  // '&' marks the mnemonic
  std::vector<MenuItem> items;
};

struct Menu {
  std::vector<Submenu> submenus;
};

// Builds the menu bar for one window, its installed keys in `accelerators`.
[[nodiscard]] GtkWidget* build_menu_bar(const Menu& menu, GtkAccelGroup* accelerators);

}  // namespace ombrix::gui
