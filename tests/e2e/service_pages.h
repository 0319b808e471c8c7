#pragma once
// GUI-test support: the development service's scenario pages, which ask the
// window to go somewhere as the web app would.

#include <cctype>
#include <string>
#include <vector>

namespace e2e {

inline std::string query_value(const std::string& text) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

// A scenario page of the service that asks the window for each target in turn.
inline std::string page_for(const std::string& page, const std::vector<std::string>& targets) {
  std::string path = "/test/desktop/" + page;
  for (size_t i = 0; i < targets.size(); ++i) path += (i == 0 ? "?to=" : "&to=") + query_value(targets[i]);
  return path;
}

}  // namespace e2e
