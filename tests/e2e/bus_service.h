#pragma once
// A desktop service played on a test's private session bus: one object with
// one interface, served from a thread of its own under a well-known name
// until the service goes away. The handlers run on that thread.

#include <gio/gio.h>

#include <functional>
#include <memory>
#include <string>

namespace e2e {

class BusService {
 public:
  using MethodHandler = std::function<void(const std::string& sender, const std::string& method,
                                           GVariant* parameters, GDBusMethodInvocation* invocation)>;
  // A property's value (a new floating reference), or null for none.
  using PropertyHandler = std::function<GVariant*(const std::string& name)>;

  // Connects to the bus at `bus_address`, serves the first interface of
  // `introspection` at `path` and owns `name`; throws when it cannot.
  BusService(const std::string& bus_address, const std::string& name, const std::string& path,
             const std::string& introspection, MethodHandler on_call, PropertyHandler on_property = {});
  ~BusService();
  BusService(const BusService&) = delete;
  BusService& operator=(const BusService&) = delete;

  // The service's connection; calls made on it from the test's thread are fine.
  [[nodiscard]] GDBusConnection* connection() const;

  // Emits `signal` of the interface with `parameters` (a floating GVariant,
  // which this takes) to every listener, and waits until it left.
  void emit(const std::string& signal, GVariant* parameters);

  struct State;

 private:
  std::unique_ptr<State> state_;
};

}  // namespace e2e
