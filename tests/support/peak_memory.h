#pragma once
// Test support: how much the process's peak resident memory grew while a
// piece of code ran. The kernel's high-water mark is reset at construction.

#include <fstream>
#include <string>

namespace ombrix::testing {

class PeakMemory {
 public:
  PeakMemory() {
    std::ofstream("/proc/self/clear_refs") << "5";
    start_ = read_kib("VmHWM:");
  }

  // Under the sanitizers every allocation is padded and freed memory is kept
  // in quarantine, so a bound measured there says nothing about the program.
  [[nodiscard]] static bool meaningful() {
#if defined(__SANITIZE_ADDRESS__)
    return false;
#else
    return true;
#endif
  }

  [[nodiscard]] long growth_bytes() const { return (read_kib("VmHWM:") - start_) * 1024; }

 private:
  static long read_kib(const std::string& field) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
      if (line.starts_with(field)) return std::stol(line.substr(field.size()));
    }
    return 0;
  }

  long start_ = 0;
};

}  // namespace ombrix::testing
