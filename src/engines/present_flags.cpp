/*
 * Searches a help text for whole option names, keeping the caller's order.
 */
#include "engines/present_flags.h"

#include <algorithm>

namespace ombrix::engines {
namespace {

bool continues_an_option(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
}

bool shows(std::string_view help, std::string_view flag) {
  // An empty flag would match at the start of nearly any text.
  if (flag.empty()) return false;
  // A rejected hit does not end the search: in "--tools-dir --tools" the hit at 0 is followed by
  // '-', but the one at 12 ends the text.
  for (size_t at = help.find(flag); at != std::string_view::npos; at = help.find(flag, at + 1)) {
    const size_t end = at + flag.size();
    if (end == help.size() || !continues_an_option(help[end])) return true;
  }
  return false;
}

}  // namespace

std::vector<std::string> present_flags(std::string_view help, std::span<const std::string_view> flags) {
  std::vector<std::string> shown;
  for (std::string_view flag : flags) {
    if (std::find(shown.begin(), shown.end(), flag) != shown.end()) continue;
    if (shows(help, flag)) shown.emplace_back(flag);
  }
  return shown;
}

}  // namespace ombrix::engines
