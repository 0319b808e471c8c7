#pragma once
// The application menu as plain data, and its GTK menu bar. Items are either
// the program's own (an id the menu event handler receives) or the toolkit's
// standard entries, which the window carries out itself (editing commands of
// the web view, full screen, minimise, maximise, close).

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

typedef struct _GtkWidget GtkWidget;
typedef struct _GtkAccelGroup GtkAccelGroup;

namespace ombrix::gui {

enum class StandardItem {
  undo,
  redo,
  cut,
  copy,
  paste,
  select_all,
  toggle_full_screen,
  minimize,
  maximize,
  close_window,
};

// A key with modifiers in GTK's accelerator syntax, for example "<Control>r".
struct Accelerator {
  std::string gtk_name;
};

// Parses an accelerator written the cross-platform way ("CmdOrCtrl+R",
// "Shift+Alt+F5"); nullopt when the text does not name one key.
[[nodiscard]] std::optional<Accelerator> parse_accelerator(std::string_view text);

struct MenuItem {
  enum class Kind { custom, standard, separator };
  Kind kind = Kind::separator;
  StandardItem standard = StandardItem::undo;  // kind standard
  std::string id;                              // kind custom
  std::string label;                           // kind custom; '&' marks the mnemonic
  std::optional<Accelerator> accelerator;      // kind custom
  bool enabled = true;                         // kind custom

  [[nodiscard]] static MenuItem custom(std::string id, std::string label,
                                       std::optional<Accelerator> accelerator, bool enabled = true);
  [[nodiscard]] static MenuItem of(StandardItem item);
  [[nodiscard]] static MenuItem separator();
};

struct Submenu {
  std::string label;  // '&' marks the mnemonic
  bool enabled = true;
  std::vector<MenuItem> items;
};

struct Menu {
  std::vector<Submenu> submenus;
};

// Builds the menu bar for one window. The real accelerators of custom items go
// into `accelerators`; `on_activate` receives a custom item's id and
// `on_standard` a chosen standard entry. Standard clipboard items only show
// their shortcut, so the keys still reach the web view; F11 is installed for
// the full-screen entry without being shown.
[[nodiscard]] GtkWidget* build_menu_bar(const Menu& menu, GtkAccelGroup* accelerators,
                                        std::function<void(std::string_view id)> on_activate,
                                        std::function<void(StandardItem item)> on_standard);

}  // namespace ombrix::gui
