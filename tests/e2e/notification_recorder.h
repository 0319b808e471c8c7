#pragma once
// The desktop's notification service (org.freedesktop.Notifications), played
// on a test's private session bus: it records every notification it is asked
// to show and can say that the person chose one. It serves from a thread of its
// own until it goes away.

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace e2e {

struct RecordedNotification {
  unsigned id = 0;
  std::string app_name;
  std::string summary;
  std::string body;
  std::vector<std::string> actions;  // key, label, key, label…
};

class NotificationRecorder {
 public:
  // Connects to the bus at `bus_address` and owns the service's name; throws
  // when it cannot.
  explicit NotificationRecorder(const std::string& bus_address);
  ~NotificationRecorder();
  NotificationRecorder(const NotificationRecorder&) = delete;
  NotificationRecorder& operator=(const NotificationRecorder&) = delete;

  [[nodiscard]] std::vector<RecordedNotification> notifications() const;
  // Waits until at least `count` notifications have arrived.
  bool wait_for(size_t count, std::chrono::milliseconds timeout) const;
  // Tells the bus that the person chose `action_key` ("default": the
  // notification itself) of notification `id`.
  void choose(unsigned id, const std::string& action_key);

  struct State;

 private:
  std::unique_ptr<State> state_;
};

}  // namespace e2e
