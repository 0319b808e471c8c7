#pragma once
// A desktop service played on a test's private session bus: one object with
// one interface under a well-known name, served from a thread of its own
// until the service goes away. The tests' recording stand-ins for the
// notification service and the settings portal are made of it.

#include <functional>
#include <memory>
#include <string>

typedef struct _GVariant GVariant;
typedef struct _GDBusMethodInvocation GDBusMethodInvocation;

namespace e2e {

class BusService {
 public:
  // Answers one method call (on the service's thread): with
  // g_dbus_method_invocation_return_value or _return_error.
  using MethodHandler =
      std::function<void(const std::string& method, GVariant* parameters, GDBusMethodInvocation* invocation)>;

  // Connects to the bus at `bus_address`, serves `interface_xml` (one
  // interface in D-Bus introspection XML) at `path` and owns `name`; throws
  // when it cannot.
  BusService(const std::string& bus_address, const std::string& name, const std::string& path,
             const std::string& interface_xml, MethodHandler on_call);
  ~BusService();
  BusService(const BusService&) = delete;
  BusService& operator=(const BusService&) = delete;

  // Emits `signal` of the interface with `parameters` (a floating GVariant,
  // which this takes) to every listener, and waits until it left.
  void emit(const std::string& signal, GVariant* parameters);

  struct State;

 private:
  std::unique_ptr<State> state_;
};

}  // namespace e2e
