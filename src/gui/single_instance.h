#pragma once
// One running copy per user session. The first launch takes a well-known name
// on the D-Bus session bus and serves, at an object path of the application's,
// the interface org.SingleInstance.DBus
// with one method, ExecuteCallback(as argv, s cwd), no result. A later launch
// finds the name taken, calls that method on the owner with its own command
// line and working directory, and ends without building anything.
//
// The same object serves a second interface, named like the bus name, whose
// method ExecuteCallbackWithPlatformData(as argv, s cwd, a{sv} platform_data)
// also carries the launch's activation token ("activation-token") and
// startup id ("desktop-startup-id"): a compositor lets a window come to the
// front only with the token its launcher was given, and that token arrives in
// the later launch's environment, not in the running copy's. A later launch
// calls this method first and falls back to ExecuteCallback for an owner that
// does not serve it.
//
// Thread contract: claim_single_instance() runs before the GUI loop starts,
// on the GUI thread or on a thread that has no main context of its own pushed
// (the application builder claims while the toolkit starts). GDBus
// dispatches the object's calls in the main context that was the registering
// thread's default: for both, the GUI loop's. So the later-launch handler
// runs on the GUI thread, between other events, never at the same time as
// the setup hook or a window handler.

#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "gui/activation.h"

typedef struct _GDBusConnection GDBusConnection;
typedef struct _GCancellable GCancellable;

namespace ombrix::gui {

// Where the running copy is found on the session bus: its well-known name and
// the path of the object that serves the hand-over.
struct BusAddress {
  std::string name;
  std::string object_path;
};

// Called with a later launch's command line (program path first), its
// working directory and its activation.
using LaterLaunch = std::function<void(std::vector<std::string> argv, std::string cwd, Activation activation)>;

// Owns the well-known name and the served object; gives both up when destroyed.
class SingleInstance {
 public:
  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

 private:
  friend struct SingleInstanceCalls;
  SingleInstance(GDBusConnection* connection, BusAddress address, LaterLaunch on_later_launch);

  GDBusConnection* connection_;  // owned reference
  BusAddress address_;
  GCancellable* cancel_;         // owned; stops caller checks still in flight
  unsigned registrations_[2] = {0, 0};  // the hand-over's two interfaces
  bool owns_name_ = false;
  LaterLaunch on_later_launch_;
};

// This process is a later launch and the running copy took its command line.
struct HandedOver {};
// There is no usable session bus, the bus refused the name, or the name is
// held by a connection that is not a running copy of this user's (another
// user's process, or one that does not take command lines): this process runs
// on its own and later launches do not reach it.
struct NoSingleInstance {
  std::string reason;
};
// The name is held by a running copy that did not take the command line (it
// failed or did not answer in time).
struct HandOverFailed {
  std::string error;
};

using SingleInstanceClaim =
    std::variant<std::unique_ptr<SingleInstance>, HandedOver, NoSingleInstance, HandOverFailed>;

// Takes the name, or hands `argv`, `cwd` and `activation` to the process that
// has it.
[[nodiscard]] SingleInstanceClaim claim_single_instance(const BusAddress& address,
                                                        const std::vector<std::string>& argv, const std::string& cwd,
                                                        const Activation& activation, LaterLaunch on_later_launch);

}  // namespace ombrix::gui
