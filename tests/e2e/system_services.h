#pragma once
// logind and NetworkManager as the program sees them, played on a test's
// private system bus (GuiHarness::start_system_bus): logind's Manager, which
// announces sleep and resume with PrepareForSleep, and NetworkManager's
// overall State and Connectivity, which GIO's network monitor reads. Both
// record what the program asked of them.

#include <cstdint>
#include <memory>
#include <string>

namespace e2e {

class Logind {
 public:
  explicit Logind(const std::string& bus_address);
  ~Logind();
  Logind(const Logind&) = delete;
  Logind& operator=(const Logind&) = delete;

  // PrepareForSleep(true), as before a suspend; (false) after the resume.
  void prepare_for_sleep(bool going);

  struct State;

 private:
  std::unique_ptr<State> state_;
};

// NetworkManager's NMState values the tests use.
inline constexpr uint32_t kNmDisconnected = 20;
inline constexpr uint32_t kNmConnectedGlobal = 70;

class NetworkManager {
 public:
  NetworkManager(const std::string& bus_address, uint32_t state);
  ~NetworkManager();
  NetworkManager(const NetworkManager&) = delete;
  NetworkManager& operator=(const NetworkManager&) = delete;

  // Changes the overall state and announces it, in the standard way and in
  // NetworkManager's own older signal, as NetworkManager does.
  void set_state(uint32_t state);
  // How many times a property was read.
  [[nodiscard]] int reads() const;

  struct State;

 private:
  std::unique_ptr<State> state_;
};

}  // namespace e2e
