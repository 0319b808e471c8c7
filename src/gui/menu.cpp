/*
 * Translates cross-platform key names into GTK accelerator strings and builds the menu's plain
 * data items. parse_accelerator splits off the key first, then maps the modifiers from left to
 * right; key() wraps its result for an entry.
 */
#include "gui/menu.h"

#include "platform/ascii.h"

namespace ombrix::gui {

std::optional<Accelerator> parse_accelerator(std::string_view text) {
  // The last part names the key; "Ctrl++" names the plus key.
  std::string_view rest = text;
  std::string key;
  // Splitting "Ctrl++" at its last plus would leave no key, so the pair is cut off here and "Ctrl"
  // remains. A lone "+" takes the other branch and ends as nullopt.
  if (rest.ends_with("++")) {
    key = "+";
    rest.remove_suffix(2);
  } else {
    size_t last = rest.rfind('+');
    key = std::string(last == rest.npos ? rest : rest.substr(last + 1));
    rest = last == rest.npos ? std::string_view() : rest.substr(0, last);
  }
  // Modifiers keep their written order, so "Shift+Alt+F5" becomes "<Shift><Alt>F5" and compares
  // unequal to "Alt+Shift+F5".
  std::string modifiers;
  while (!rest.empty()) {
    size_t plus = rest.find('+');
    const std::string name = platform::ascii_lower(rest.substr(0, plus));
    rest = plus == rest.npos ? std::string_view() : rest.substr(plus + 1);
    if (name == "cmdorctrl" || name == "commandorcontrol" || name == "ctrl" || name == "control") {
      modifiers += "<Control>";
    } else if (name == "shift") {
      modifiers += "<Shift>";
    } else if (name == "alt" || name == "option") {
      modifiers += "<Alt>";
    } else if (name == "super" || name == "meta" || name == "cmd" || name == "command") {
      modifiers += "<Super>";
    } else {
      return std::nullopt;
    }
  }
  if (key.empty()) return std::nullopt;
  // Only one-character keys are lowered: "CmdOrCtrl+R" gives "<Control>r", while "F5" keeps its
  // case because GTK's key names are case-sensitive.
  std::string gtk_key = key.size() == 1 ? platform::ascii_lower(key) : key;
  if (gtk_key == "+") gtk_key = "plus";
  return Accelerator{modifiers + gtk_key};
}

std::optional<MenuKey> key(std::string_view text, KeyUse use) {
  auto accelerator = parse_accelerator(text);
  if (!accelerator) return std::nullopt;
  return MenuKey{std::move(*accelerator), use};
}

MenuItem MenuItem::entry(std::string action, std::string label, std::optional<MenuKey> key) {
  return MenuItem{std::move(action), std::move(label), std::move(key), false};
}

MenuItem MenuItem::check_entry(std::string action, std::string label) {
  return MenuItem{std::move(action), std::move(label), std::nullopt, true};
}

MenuItem MenuItem::separator() { return MenuItem{}; }

}  // namespace ombrix::gui
