#pragma once
// The status icon, where the desktop has a tray: a StatusNotifierItem
// (org.kde.StatusNotifierItem at /StatusNotifierItem) with its menu over
// com.canonical.dbusmenu (at /MenuBar), registered with the
// org.kde.StatusNotifierWatcher whenever one is on the session bus. Without a
// watcher there is nothing: no icon, no error, nothing printed. Choosing the
// icon shows the window; each menu entry activates the host's action (a
// check entry asks for the other state). Our own over GDBus, since the
// library that does this links GTK, which the display-free host must not.
// Thread contract: the main context's thread.

#include <memory>

#include "host/tray_menu.h"

typedef struct _GDBusConnection GDBusConnection;
typedef struct _GActionGroup GActionGroup;

namespace ombrix::host {

class StatusItem {
 public:
  // Watches `connection` for a tray; `actions` outlives the item.
  StatusItem(GDBusConnection* connection, GActionGroup* actions, TrayState state);
  ~StatusItem();
  StatusItem(const StatusItem&) = delete;
  StatusItem& operator=(const StatusItem&) = delete;

  // What the icon shows from now on.
  void update(TrayState state);

  struct Served;

 private:
  std::unique_ptr<Served> served_;
};

}  // namespace ombrix::host
