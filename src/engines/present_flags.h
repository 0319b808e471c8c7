#pragma once
// Which command-line options a tool's help text shows.

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ombrix::engines {

// The flags (in their order, each once) that occur in `help` followed by the
// end of the text or by a character other than an ASCII letter, digit or '-':
// "--tools" is not shown by a help that only has "--tools-dir".
[[nodiscard]] std::vector<std::string> present_flags(std::string_view help, std::span<const std::string_view> flags);

}  // namespace ombrix::engines
