#include <gtk/gtk.h>

#include "gui/menu.h"

namespace ombrix::gui {

namespace {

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

void add_key(GtkWidget* widget, const MenuKey& key, GtkAccelGroup* accelerators) {
  guint keyval = 0;
  GdkModifierType mods{};
  gtk_accelerator_parse(key.accelerator.gtk_name.c_str(), &keyval, &mods);
  if (keyval == 0) return;  // a name GTK does not know: no key
  switch (key.use) {
    case KeyUse::installed:
      gtk_widget_add_accelerator(widget, "activate", accelerators, keyval, mods, GTK_ACCEL_VISIBLE);
      break;
    case KeyUse::shown:
      gtk_accel_label_set_accel(GTK_ACCEL_LABEL(gtk_bin_get_child(GTK_BIN(widget))), keyval, mods);
      break;
    case KeyUse::hidden:
      gtk_widget_add_accelerator(widget, "activate", accelerators, keyval, mods, GtkAccelFlags{});
      break;
  }
}

GtkWidget* menu_item(const MenuItem& item, GtkAccelGroup* accelerators) {
  if (item.action.empty()) return gtk_separator_menu_item_new();
  const std::string label = gtk_mnemonic(item.label);
  // A check entry toggles itself when chosen and then follows its action's
  // state; GTK sets it only when that state changes.
  GtkWidget* widget = item.check ? gtk_check_menu_item_new_with_mnemonic(label.c_str())
                                 : gtk_menu_item_new_with_mnemonic(label.c_str());
  gtk_actionable_set_detailed_action_name(GTK_ACTIONABLE(widget), item.action.c_str());
  if (item.key) add_key(widget, *item.key, accelerators);
  return widget;
}

}  // namespace

GtkWidget* build_menu_bar(const Menu& menu, GtkAccelGroup* accelerators) {
  GtkWidget* bar = gtk_menu_bar_new();
  for (const auto& submenu : menu.submenus) {
    GtkWidget* top = gtk_menu_item_new_with_mnemonic(gtk_mnemonic(submenu.label).c_str());
    GtkWidget* items = gtk_menu_new();
    gtk_menu_set_accel_group(GTK_MENU(items), accelerators);
    for (const auto& item : submenu.items) gtk_menu_shell_append(GTK_MENU_SHELL(items), menu_item(item, accelerators));
    gtk_menu_item_set_submenu(GTK_MENU_ITEM(top), items);
    gtk_menu_shell_append(GTK_MENU_SHELL(bar), top);
  }
  return bar;
}

}  // namespace ombrix::gui
