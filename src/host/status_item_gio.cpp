/*
 * Puts an icon and its menu on the session bus and turns a tray's calls into the host's actions.
 * The constructor only watches for a watcher; when the first one appears, the two objects are
 * registered and a bus name is requested, and once that name is held the item is announced under
 * it. The tray then reads properties and the menu, which are answered from the current state and
 * the entries built from it. A click comes back as an event and activates an action, while
 * update() replaces state and entries and signals what changed. The bus callbacks share one Served
 * object, which has to outlive them.
 */
#include "host/status_item.h"

#include <gio/gio.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "host/actions.h"
#include "platform/gobject_ptr.h"
#include "product/identity.h"
#include "product/trace.h"

namespace ombrix::host {

namespace {

constexpr const char* kWatcher = "org.kde.StatusNotifierWatcher";
constexpr const char* kWatcherPath = "/StatusNotifierWatcher";
constexpr const char* kItemInterface = "org.kde.StatusNotifierItem";
constexpr const char* kItemPath = "/StatusNotifierItem";
constexpr const char* kMenuInterface = "com.canonical.dbusmenu";
constexpr const char* kMenuPath = "/MenuBar";
constexpr int kCallTimeoutMs = 10'000;
// The menu's entries carry only a few properties; a host that asks for a
// whole tree gets it, since it is one level deep.
constexpr guint32 kDbusmenuVersion = 3;

// GDBus checks incoming calls against this description, so a method or property not declared here,
// or arguments of another type, do not reach the handlers below. They rely on that when they
// unpack parameters unchecked and let their last line answer the one member left. The order of the
// two interfaces matters as well: watcher_appeared() picks them by index.
constexpr const char* kIntrospection = R"XML(<node>
  <interface name="org.kde.StatusNotifierItem">
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="WindowId" type="i" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="IconPixmap" type="a(iiay)" access="read"/>
    <property name="OverlayIconName" type="s" access="read"/>
    <property name="AttentionIconName" type="s" access="read"/>
    <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <property name="Menu" type="o" access="read"/>
    <method name="ContextMenu"><arg type="i" direction="in"/><arg type="i" direction="in"/></method>
    <method name="Activate"><arg type="i" direction="in"/><arg type="i" direction="in"/></method>
    <method name="SecondaryActivate"><arg type="i" direction="in"/><arg type="i" direction="in"/></method>
    <method name="Scroll"><arg type="i" direction="in"/><arg type="s" direction="in"/></method>
    <signal name="NewTitle"/>
    <signal name="NewIcon"/>
    <signal name="NewAttentionIcon"/>
    <signal name="NewToolTip"/>
    <signal name="NewStatus"><arg type="s"/></signal>
  </interface>
  <interface name="com.canonical.dbusmenu">
    <property name="Version" type="u" access="read"/>
    <property name="TextDirection" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="IconThemePath" type="as" access="read"/>
    <method name="GetLayout">
      <arg type="i" direction="in"/><arg type="i" direction="in"/><arg type="as" direction="in"/>
      <arg type="u" direction="out"/><arg type="(ia{sv}av)" direction="out"/>
    </method>
    <method name="GetGroupProperties">
      <arg type="ai" direction="in"/><arg type="as" direction="in"/><arg type="a(ia{sv})" direction="out"/>
    </method>
    <method name="GetProperty">
      <arg type="i" direction="in"/><arg type="s" direction="in"/><arg type="v" direction="out"/>
    </method>
    <method name="Event">
      <arg type="i" direction="in"/><arg type="s" direction="in"/><arg type="v" direction="in"/>
      <arg type="u" direction="in"/>
    </method>
    <method name="EventGroup"><arg type="a(isvu)" direction="in"/><arg type="ai" direction="out"/></method>
    <method name="AboutToShow"><arg type="i" direction="in"/><arg type="b" direction="out"/></method>
    <method name="AboutToShowGroup">
      <arg type="ai" direction="in"/><arg type="ai" direction="out"/><arg type="ai" direction="out"/>
    </method>
    <signal name="ItemsPropertiesUpdated"><arg type="a(ia{sv})"/><arg type="a(ias)"/></signal>
    <signal name="LayoutUpdated"><arg type="u"/><arg type="i"/></signal>
    <signal name="ItemActivationRequested"><arg type="i"/><arg type="u"/></signal>
  </interface>
</node>)XML";

// An empty array has no child to take its type from, so the type is spelled out. The icon itself
// is given by name.
GVariant* empty_pixmaps() { return g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0); }

// An entry's properties as dbusmenu names them (defaults left out).
GVariant* entry_properties(const TrayEntry* entry) {
  GVariantBuilder properties;
  g_variant_builder_init(&properties, G_VARIANT_TYPE_VARDICT);
  // Null stands for the menu's root, id 0, which has no TrayEntry of its own.
  if (entry == nullptr) {
    g_variant_builder_add(&properties, "{sv}", "children-display", g_variant_new_string("submenu"));
  } else if (entry->separator()) {
    g_variant_builder_add(&properties, "{sv}", "type", g_variant_new_string("separator"));
  } else {
    g_variant_builder_add(&properties, "{sv}", "label", g_variant_new_string(entry->label.c_str()));
    // An entry without an action is text to read: it is greyed out, and the Event branch of call()
    // ignores clicks on it.
    if (entry->action.empty()) g_variant_builder_add(&properties, "{sv}", "enabled", g_variant_new_boolean(FALSE));
    if (entry->check) {
      g_variant_builder_add(&properties, "{sv}", "toggle-type", g_variant_new_string("checkmark"));
      g_variant_builder_add(&properties, "{sv}", "toggle-state", g_variant_new_int32(entry->checked ? 1 : 0));
    }
  }
  return g_variant_builder_end(&properties);
}

}  // namespace

// The bus callbacks get a raw pointer to this object, so it must stay at one address until
// ~StatusItem has removed them.
struct StatusItem::Served {
  Served(GDBusConnection* connection, GActionGroup* actions, TrayState state)
      : connection(G_DBUS_CONNECTION(g_object_ref(connection))), actions(actions), state(std::move(state)) {}

  GDBusConnection* connection;  // owned reference
  GActionGroup* actions;
  TrayState state;
  // Built from `state` by tray_entries(); whoever changes the one must rebuild the other.
  std::vector<TrayEntry> entries;
  // Returned with each layout and sent with LayoutUpdated, so a tray can tell whether the layout
  // it holds is out of date.
  guint32 revision = 1;
  // The item's object first, then the menu's. Zero in the first also means that no tray has been
  // served yet, which watcher_appeared() and update() test.
  guint registrations[2] = {0, 0};
  guint watcher_watch = 0;
  // GLib's id for the request to own `name`, needed to give it up; zero while nothing was
  // requested.
  guint name_owner = 0;
  std::string name;  // the item's well-known name

  // The pointer leads into `entries` and dangles once update() replaces them. Null when no entry
  // has this id, as for the root.
  const TrayEntry* entry(gint32 id) const {
    for (const auto& e : entries) {
      if (e.id == id) return &e;
    }
    return nullptr;
  }

  // The root with each entry as a direct child, and an empty child list for each of those. The @
  // in the formats hands over ready-made values, whose floating references the new tuple takes, so
  // nothing is released here.
  GVariant* layout() const {
    GVariantBuilder children;
    g_variant_builder_init(&children, G_VARIANT_TYPE("av"));
    for (const auto& e : entries) {
      g_variant_builder_add(&children, "v",
                            g_variant_new("(i@a{sv}@av)", e.id, entry_properties(&e),
                                          g_variant_new_array(G_VARIANT_TYPE_VARIANT, nullptr, 0)));
    }
    return g_variant_new("(i@a{sv}@av)", 0, entry_properties(nullptr), g_variant_builder_end(&children));
  }

  // The null destination makes it a broadcast. `parameters` may be null for a signal without
  // arguments; a floating reference is taken over.
  void emit(const char* path, const char* interface, const char* signal, GVariant* parameters) {
    g_dbus_connection_emit_signal(connection, nullptr, path, interface, signal, parameters, nullptr);
  }

  // A chosen entry: its action, or for a check entry the other state.
  void choose(const TrayEntry& e) {
    const std::string action(e.action);
    if (!e.check) return g_action_group_activate_action(actions, action.c_str(), nullptr);
    // Only a request: `checked` stays as it is until update() brings a state that says otherwise.
    // A checked entry asks for false, an unchecked one for true.
    g_action_group_change_action_state(actions, action.c_str(), g_variant_new_boolean(!e.checked));
  }

  static GVariant* property(GDBusConnection*, const gchar*, const gchar*, const gchar* interface,
                            const gchar* name, GError**, gpointer data) {
    auto* self = static_cast<Served*>(data);
    const std::string p(name);
    // Both objects share one vtable, so the interface name decides which set of properties is
    // meant.
    if (g_strcmp0(interface, kMenuInterface) == 0) {
      if (p == "Version") return g_variant_new_uint32(kDbusmenuVersion);
      if (p == "TextDirection") return g_variant_new_string("ltr");
      if (p == "Status") return g_variant_new_string("normal");
      return g_variant_new_array(G_VARIANT_TYPE_STRING, nullptr, 0);  // IconThemePath
    }
    const std::string title = tray_title(self->state);
    const std::string icon(product::kAppId);
    if (p == "Category") return g_variant_new_string("ApplicationStatus");
    if (p == "Id") return g_variant_new_string(icon.c_str());
    if (p == "Title") return g_variant_new_string(title.c_str());
    if (p == "Status") return g_variant_new_string(self->state.needs_attention ? "NeedsAttention" : "Active");
    if (p == "WindowId") return g_variant_new_int32(0);
    if (p == "IconName" || p == "AttentionIconName") return g_variant_new_string(icon.c_str());
    if (p == "IconPixmap") return empty_pixmaps();
    if (p == "OverlayIconName") return g_variant_new_string("");
    if (p == "ToolTip") {
      // The description says how the last job ended; never a word of a prompt or an answer.
      const std::string last_job = self->state.last_job.value_or("");
      return g_variant_new("(s@a(iiay)ss)", icon.c_str(), empty_pixmaps(), title.c_str(), last_job.c_str());
    }
    if (p == "ItemIsMenu") return g_variant_new_boolean(FALSE);
    return g_variant_new_object_path(kMenuPath);  // Menu
  }

  // Handles the methods of both objects. Each path must answer the invocation exactly once, since
  // returning a value or an error also gives up the reference to it.
  static void call(GDBusConnection*, const gchar*, const gchar*, const gchar* interface, const gchar* method,
                   GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
    auto* self = static_cast<Served*>(data);
    const std::string m(method);
    if (g_strcmp0(interface, kItemInterface) == 0) {
      if (m == "Activate") {
        g_action_group_activate_action(self->actions, std::string(actions::kShowWindow).c_str(), nullptr);
      }
      // The item's other methods, such as Scroll, are accepted and do nothing.
      return g_dbus_method_invocation_return_value(invocation, nullptr);
    }
    if (m == "GetLayout") {
      return g_dbus_method_invocation_return_value(invocation,
                                                   g_variant_new("(u@(ia{sv}av))", self->revision, self->layout()));
    }
    if (m == "GetGroupProperties") {
      GVariantIter* ids = nullptr;
      // The ids arrive as an iterator that has to be freed below; the null skips the list of
      // property names.
      g_variant_get(parameters, "(ai@as)", &ids, nullptr);
      GVariantBuilder out;
      g_variant_builder_init(&out, G_VARIANT_TYPE("a(ia{sv})"));
      // One answer per entry of the menu, however often or whatever else the
      // caller asks: the answer's size is the menu's, not the request's.
      std::vector<gint32> answered;
      gint32 id = 0;
      // The bound leaves room for the root besides the entries: with 5 entries the loop goes on
      // while 0 to 5 ids are answered and stops at 6.
      while (answered.size() <= self->entries.size() && g_variant_iter_next(ids, "i", &id)) {
        const TrayEntry* e = self->entry(id);
        // Id 0 has no entry either, but is let through: entry_properties(nullptr) describes the
        // root.
        if (e == nullptr && id != 0) continue;
        if (std::find(answered.begin(), answered.end(), id) != answered.end()) continue;
        answered.push_back(id);
        g_variant_builder_add(&out, "(i@a{sv})", id, entry_properties(e));
      }
      g_variant_iter_free(ids);
      return g_dbus_method_invocation_return_value(invocation, g_variant_new("(@a(ia{sv}))", g_variant_builder_end(&out)));
    }
    if (m == "GetProperty") {
      gint32 id = 0;
      const gchar* name = nullptr;
      // &s borrows the name from `parameters`, so it is not freed and must not be used after the
      // invocation is answered.
      g_variant_get(parameters, "(i&s)", &id, &name);
      const TrayEntry* e = self->entry(id);
      // Sinking the floating reference makes this scope the owner, so the dictionary is released
      // on each return below.
      platform::GVariantPtr properties(g_variant_ref_sink(entry_properties(e)));
      platform::GVariantPtr value(g_variant_lookup_value(properties.get(), name, nullptr));
      if (!value) {
        return g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.InvalidArgs",
                                                          "no such property");
      }
      // The new tuple holds a reference of its own, so `value` can drop its one on return.
      return g_dbus_method_invocation_return_value(invocation, g_variant_new("(v)", value.get()));
    }
    if (m == "Event" || m == "EventGroup") {
      // Answered first: the chosen action may end the process.
      std::vector<std::pair<gint32, std::string>> events;
      if (m == "Event") {
        gint32 id = 0;
        const gchar* kind = nullptr;
        g_variant_get(parameters, "(i&svu)", &id, &kind, nullptr, nullptr);
        // Copied into a string before the answer: `kind` points into the parameters, which may go
        // away with the invocation.
        events.emplace_back(id, kind);
        g_dbus_method_invocation_return_value(invocation, nullptr);
      } else {
        GVariantIter* group = nullptr;
        g_variant_get(parameters, "(a(isvu))", &group);
        gint32 id = 0;
        const gchar* kind = nullptr;
        while (g_variant_iter_loop(group, "(i&svu)", &id, &kind, nullptr, nullptr)) events.emplace_back(id, kind);
        g_variant_iter_free(group);
        g_dbus_method_invocation_return_value(invocation,
                                              g_variant_new("(@ai)", g_variant_new_array(G_VARIANT_TYPE_INT32, nullptr, 0)));
      }
      for (const auto& [id, kind] : events) {
        // Looked up afresh for each event, because the action of an earlier one may have led to
        // update() and new entries. An id that is gone by then is passed over, as are events other
        // than a click.
        const TrayEntry* e = self->entry(id);
        if (kind == "clicked" && e != nullptr && !e->action.empty()) {
          product::trace("status icon: " + std::string(e->action));
          const TrayEntry chosen = *e;  // the entries may change with the action
          self->choose(chosen);
        }
      }
      return;
    }
    // False tells the tray that it need not fetch the menu again before opening it: update()
    // announces new layouts by itself.
    if (m == "AboutToShow") return g_dbus_method_invocation_return_value(invocation, g_variant_new("(b)", FALSE));
    // AboutToShowGroup
    GVariant* none = g_variant_new_array(G_VARIANT_TYPE_INT32, nullptr, 0);
    g_dbus_method_invocation_return_value(invocation,
                                          g_variant_new("(@ai@ai)", none, g_variant_new_array(G_VARIANT_TYPE_INT32, nullptr, 0)));
  }

  // Runs when the bus name is acquired and again when a watcher comes back. The call does not
  // start a watcher that is not running. Its callback is given no pointer to this object, so the
  // reply may arrive after the item is destroyed.
  void register_with_watcher() {
    g_dbus_connection_call(connection, kWatcher, kWatcherPath, kWatcher, "RegisterStatusNotifierItem",
                           g_variant_new("(s)", name.c_str()), nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START,
                           kCallTimeoutMs, nullptr, +[](GObject* source, GAsyncResult* result, gpointer) {
                             GError* raw = nullptr;
                             platform::GVariantPtr reply(
                                 g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &raw));
                             platform::GErrorPtr error(raw);
                             // A tray that refuses the item shows none: nothing to say.
                             product::trace(error ? std::string("status icon: not shown: ") + error->message
                                                  : std::string("status icon: shown"));
                           },
                           nullptr);
  }

  // A tray is there (again): serve the item and tell the watcher.
  void watcher_appeared() {
    // Done once: the objects and the name are kept when a watcher goes away, so for the next one
    // announcing the item again is enough.
    if (registrations[0] == 0) {
      GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
      static const GDBusInterfaceVTable vtable = {call, property, nullptr, {}};
      // The objects are registered before the name is requested, so a tray that learns the name
      // can read them at once. The vtable has no setter, as the properties are all read-only.
      registrations[0] =
          g_dbus_connection_register_object(connection, kItemPath, node->interfaces[0], &vtable, this, nullptr, nullptr);
      registrations[1] =
          g_dbus_connection_register_object(connection, kMenuPath, node->interfaces[1], &vtable, this, nullptr, nullptr);
      g_dbus_node_info_unref(node);
      // The watcher is told the item's name, so the announcement waits for the callback that says
      // the name is held. Without queueing, a name that is already taken is not waited for.
      name_owner = g_bus_own_name_on_connection(connection, name.c_str(), G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE,
                                                +[](GDBusConnection*, const gchar*, gpointer data) {
                                                  static_cast<Served*>(data)->register_with_watcher();
                                                },
                                                nullptr, this, nullptr);
      // Not announced here: the callback above does it from the main loop.
      return;
    }
    register_with_watcher();
  }
};

// Entries and name are filled in before the watch starts, since the callback uses them. It is also
// called for a watcher that is already on the bus, so the order in which tray and host start does
// not matter.
StatusItem::StatusItem(GDBusConnection* connection, GActionGroup* actions, TrayState state)
    : served_(std::make_unique<Served>(connection, actions, std::move(state))) {
  Served& s = *served_;
  s.entries = tray_entries(s.state);
  // The process id keeps the items of different processes apart: process 4321 asks for
  // org.kde.StatusNotifierItem-4321-1.
  s.name = "org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-1";
  s.watcher_watch = g_bus_watch_name_on_connection(
      connection, kWatcher, G_BUS_NAME_WATCHER_FLAGS_NONE,
      +[](GDBusConnection*, const gchar*, const gchar*, gpointer data) {
        static_cast<Served*>(data)->watcher_appeared();
      },
      nullptr, &s, nullptr);
}

// The watch ends first, so that no tray can set anything up again; then the name and the objects
// go. An id of zero was never handed out and is skipped. The connection is released last because
// unregistering still needs it.
StatusItem::~StatusItem() {
  Served& s = *served_;
  if (s.watcher_watch != 0) g_bus_unwatch_name(s.watcher_watch);
  if (s.name_owner != 0) g_bus_unown_name(s.name_owner);
  for (guint registration : s.registrations) {
    if (registration != 0) g_dbus_connection_unregister_object(s.connection, registration);
  }
  g_object_unref(s.connection);
}

void StatusItem::update(TrayState state) {
  Served& s = *served_;
  // Compared before the new state is moved in, while both are at hand. Titles are compared as the
  // tray would show them, so a change that leaves the text alone sends no NewTitle.
  const bool title_changed = tray_title(state) != tray_title(s.state);
  // The tooltip holds the title as well as the last job, so either one changes it.
  const bool tooltip_changed = title_changed || state.last_job != s.state.last_job;
  const bool status_changed = state.needs_attention != s.state.needs_attention;
  s.state = std::move(state);
  // Rebuilt even when no tray has been seen, so that one appearing later is served the current
  // menu.
  s.entries = tray_entries(s.state);
  if (s.registrations[0] == 0) return;  // no tray: nobody listens
  // Raised before the signal, so that a tray which answers it with GetLayout gets the revision
  // just announced. The first one announced is 2.
  ++s.revision;
  // The 0 names the root as the parent whose children changed, which means the whole menu.
  s.emit(kMenuPath, kMenuInterface, "LayoutUpdated", g_variant_new("(ui)", s.revision, 0));
  if (title_changed) s.emit(kItemPath, kItemInterface, "NewTitle", nullptr);
  if (tooltip_changed) s.emit(kItemPath, kItemInterface, "NewToolTip", nullptr);
  if (status_changed) {
    // Carries the new status itself, unlike the two signals above, after which the tray has to
    // read the property again.
    s.emit(kItemPath, kItemInterface, "NewStatus",
           g_variant_new("(s)", s.state.needs_attention ? "NeedsAttention" : "Active"));
  }
}

}  // namespace ombrix::host
