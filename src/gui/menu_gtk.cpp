#include "gui/menu.h"

#include <gtk/gtk.h>

#include <array>

#include "platform/ascii.h"

namespace ombrix::gui {

namespace {

struct StandardEntry {
  StandardItem item;
  const char* label;
  guint shortcut_key;  // shown with Ctrl, never installed; 0: none shown
  guint hidden_key;    // installed without modifiers and not shown; 0: none
};

// The standard entries on GTK. The clipboard entries only show their
// shortcut: the web view acts on those keys itself, and an accelerator would
// take them from it. F11 toggles full screen as in every GNOME application.
constexpr std::array<StandardEntry, 10> kStandardEntries = {{
    {StandardItem::undo, "Undo", 0, 0},
    {StandardItem::redo, "Redo", 0, 0},
    {StandardItem::cut, "Cu&t", GDK_KEY_x, 0},
    {StandardItem::copy, "&Copy", GDK_KEY_c, 0},
    {StandardItem::paste, "&Paste", GDK_KEY_v, 0},
    {StandardItem::select_all, "Select &All", GDK_KEY_a, 0},
    {StandardItem::toggle_full_screen, "Toggle Full Screen", 0, GDK_KEY_F11},
    {StandardItem::minimize, "&Minimize", 0, 0},
    {StandardItem::maximize, "Ma&ximize", 0, 0},
    {StandardItem::close_window, "C&lose Window", 0, 0},
}};

const StandardEntry& standard_entry(StandardItem item) {
  for (const auto& entry : kStandardEntries) {
    if (entry.item == item) return entry;
  }
  return kStandardEntries[0];
}

// "&" marks a mnemonic in menu labels, "_" in GTK's: "Cu&t" becomes "Cu_t", a
// literal underscore is doubled and "&&" stands for a literal ampersand.
std::string gtk_mnemonic(std::string_view label) {
  std::string out;
  for (size_t i = 0; i < label.size(); ++i) {
    char c = label[i];
    if (c == '&') {
      if (i + 1 < label.size() && label[i + 1] == '&') {
        out += '&';
        ++i;
      } else {
        out += '_';
      }
    } else if (c == '_') {
      out += "__";
    } else {
      out += c;
    }
  }
  return out;
}

struct Activation {
  std::function<void(std::string_view)> on_activate;
  std::string id;
};

void on_item_activate(GtkMenuItem*, gpointer data) {
  auto* activation = static_cast<Activation*>(data);
  activation->on_activate(activation->id);
}

void free_activation(gpointer data, GClosure*) { delete static_cast<Activation*>(data); }

struct StandardActivation {
  std::function<void(StandardItem)> on_standard;
  StandardItem item;
};

void on_standard_activate(GtkMenuItem*, gpointer data) {
  auto* activation = static_cast<StandardActivation*>(data);
  activation->on_standard(activation->item);
}

void free_standard_activation(gpointer data, GClosure*) { delete static_cast<StandardActivation*>(data); }

GtkWidget* custom_item(const MenuItem& item, GtkAccelGroup* accelerators,
                       const std::function<void(std::string_view)>& on_activate) {
  GtkWidget* widget = gtk_menu_item_new_with_mnemonic(gtk_mnemonic(item.label).c_str());
  if (item.accelerator) {
    guint key = 0;
    GdkModifierType mods{};
    gtk_accelerator_parse(item.accelerator->gtk_name.c_str(), &key, &mods);
    if (key != 0) gtk_widget_add_accelerator(widget, "activate", accelerators, key, mods, GTK_ACCEL_VISIBLE);
  }
  gtk_widget_set_sensitive(widget, item.enabled);
  g_signal_connect_data(widget, "activate", G_CALLBACK(on_item_activate),
                        new Activation{on_activate, item.id}, free_activation, GConnectFlags{});
  return widget;
}

GtkWidget* standard_item(StandardItem item, GtkAccelGroup* accelerators,
                         const std::function<void(StandardItem)>& on_standard) {
  const StandardEntry& entry = standard_entry(item);
  GtkWidget* widget = gtk_menu_item_new_with_mnemonic(gtk_mnemonic(entry.label).c_str());
  if (entry.shortcut_key != 0) {
    // Shown, not installed: an accelerator would take the key from the web view.
    gtk_accel_label_set_accel(GTK_ACCEL_LABEL(gtk_bin_get_child(GTK_BIN(widget))), entry.shortcut_key,
                              GDK_CONTROL_MASK);
  }
  if (entry.hidden_key != 0) {
    gtk_widget_add_accelerator(widget, "activate", accelerators, entry.hidden_key, GdkModifierType{},
                               GtkAccelFlags{});
  }
  g_signal_connect_data(widget, "activate", G_CALLBACK(on_standard_activate),
                        new StandardActivation{on_standard, item}, free_standard_activation, GConnectFlags{});
  return widget;
}

}  // namespace

std::optional<Accelerator> parse_accelerator(std::string_view text) {
  // The last part names the key; "Ctrl++" names the plus key.
  std::string_view rest = text;
  std::string key;
  if (rest.ends_with("++")) {
    key = "+";
    rest.remove_suffix(2);
  } else {
    size_t last = rest.rfind('+');
    key = std::string(last == rest.npos ? rest : rest.substr(last + 1));
    rest = last == rest.npos ? std::string_view() : rest.substr(0, last);
  }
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
  std::string gtk_key = key.size() == 1 ? platform::ascii_lower(key) : key;
  if (gtk_key == "+") gtk_key = "plus";
  Accelerator accelerator{modifiers + gtk_key};
  guint parsed_key = 0;
  GdkModifierType parsed_mods{};
  gtk_accelerator_parse(accelerator.gtk_name.c_str(), &parsed_key, &parsed_mods);
  if (parsed_key == 0) return std::nullopt;
  return accelerator;
}

MenuItem MenuItem::custom(std::string id, std::string label, std::optional<Accelerator> accelerator,
                          bool enabled) {
  MenuItem item;
  item.kind = Kind::custom;
  item.id = std::move(id);
  item.label = std::move(label);
  item.accelerator = std::move(accelerator);
  item.enabled = enabled;
  return item;
}

MenuItem MenuItem::of(StandardItem standard) {
  MenuItem item;
  item.kind = Kind::standard;
  item.standard = standard;
  return item;
}

MenuItem MenuItem::separator() { return MenuItem{}; }

GtkWidget* build_menu_bar(const Menu& menu, GtkAccelGroup* accelerators,
                          std::function<void(std::string_view id)> on_activate,
                          std::function<void(StandardItem item)> on_standard) {
  GtkWidget* bar = gtk_menu_bar_new();
  for (const auto& submenu : menu.submenus) {
    GtkWidget* top = gtk_menu_item_new_with_mnemonic(gtk_mnemonic(submenu.label).c_str());
    gtk_widget_set_sensitive(top, submenu.enabled);
    GtkWidget* items = gtk_menu_new();
    gtk_menu_set_accel_group(GTK_MENU(items), accelerators);
    for (const auto& item : submenu.items) {
      GtkWidget* widget = nullptr;
      switch (item.kind) {
        case MenuItem::Kind::custom:
          widget = custom_item(item, accelerators, on_activate);
          break;
        case MenuItem::Kind::standard:
          widget = standard_item(item.standard, accelerators, on_standard);
          break;
        case MenuItem::Kind::separator:
          widget = gtk_separator_menu_item_new();
          break;
      }
      gtk_menu_shell_append(GTK_MENU_SHELL(items), widget);
    }
    gtk_menu_item_set_submenu(GTK_MENU_ITEM(top), items);
    gtk_menu_shell_append(GTK_MENU_SHELL(bar), top);
  }
  return bar;
}

}  // namespace ombrix::gui
