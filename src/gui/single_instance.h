#pragma once
// One running copy per user session. The first launch takes a well-known name
// on the D-Bus session bus and serves, at an object path of the application's,
// the interface org.SingleInstance.DBus
// with one method, ExecuteCallback(as argv, s cwd), no result. A later launch
// finds the name taken, calls that method on the owner with its own command
// line and working directory, and ends without building anything.
//
// Thread contract: claim_single_instance() runs on the GUI thread before the
// loop starts. The object is registered from there, and GDBus dispatches its
// calls in the main context that was the thread's default at registration:
// the GUI loop's. So the later-launch handler runs on the GUI thread, between
// other events, never at the same time as the setup hook or a window handler.

#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

typedef struct _GDBusConnection GDBusConnection;
typedef struct _GCancellable GCancellable;

namespace ombrix::gui {

// Where the running copy is found on the session bus: its well-known name and
// the path of the object that serves the hand-over.
struct BusAddress {
  std::string name;
  std::string object_path;
};

// Called with a later launch's command line (program path first) and its
// working directory.
using LaterLaunch = std::function<void(std::vector<std::string> argv, std::string cwd)>;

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
  unsigned registration_ = 0;
  bool owns_name_ = false;
  LaterLaunch on_later_launch_;
};

// This process is a later launch and the running copy took its command line.
struct HandedOver {};
// There is no usable session bus (or the bus refused the name): this process
// runs on its own and later launches do not reach it.
struct NoSingleInstance {
  std::string reason;
};
// The name is taken but the owner could not be given the command line.
struct HandOverFailed {
  std::string error;
};

using SingleInstanceClaim =
    std::variant<std::unique_ptr<SingleInstance>, HandedOver, NoSingleInstance, HandOverFailed>;

// Takes the name, or hands `argv` and `cwd` to the process that has it.
[[nodiscard]] SingleInstanceClaim claim_single_instance(const BusAddress& address,
                                                        const std::vector<std::string>& argv, const std::string& cwd,
                                                        LaterLaunch on_later_launch);

}  // namespace ombrix::gui
