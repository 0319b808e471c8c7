#pragma once
// The desktop portal's Settings interface (org.freedesktop.portal.Desktop at
// /org/freedesktop/portal/desktop), played on a test's private session bus
// with one setting, the colour scheme of org.freedesktop.appearance: 0 no
// preference, 1 dark, 2 light. It answers ReadOne and, as older portals do,
// Read (whose value comes wrapped in a second variant), and tells listeners
// of a change with SettingChanged.

#include <cstdint>
#include <memory>
#include <string>

namespace e2e {

class SettingsPortal {
 public:
  // `read_one` false plays a portal that predates ReadOne.
  SettingsPortal(const std::string& bus_address, uint32_t color_scheme, bool read_one = true);
  ~SettingsPortal();
  SettingsPortal(const SettingsPortal&) = delete;
  SettingsPortal& operator=(const SettingsPortal&) = delete;

  // Changes the colour scheme and announces it.
  void set_color_scheme(uint32_t color_scheme);
  // How many times the colour scheme was read.
  [[nodiscard]] int reads() const;

  struct State;

 private:
  std::unique_ptr<State> state_;
};

}  // namespace e2e
