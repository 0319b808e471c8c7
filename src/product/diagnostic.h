#pragma once
// The program's only way of telling the person something: one line on standard
// error, "ombrix: " and the message. There is no log file and no level; the
// failures of the user's jobs never come here, they go to the service.

#include <cstdio>
#include <string>
#include <string_view>

#include "product/identity.h"

namespace ombrix::product {

// One call, so that lines from different threads never interleave.
inline void write_diagnostic(std::string_view message) {
  std::fprintf(stderr, "%.*s: %.*s\n", static_cast<int>(kProductName.size()), kProductName.data(),
               static_cast<int>(message.size()), message.data());
}

// `text` from outside (a file, a service, the environment) as it may be put in
// a line for a terminal: control characters are shown as '?', so that it can
// neither start a line of its own nor drive the terminal.
[[nodiscard]] inline std::string printable(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7f) c = '?';
  }
  return out;
}

// A line that a decision asks its caller to write. Decisions stay free of
// output, so that the glue alone decides where lines go.
struct Diagnostic {
  std::string message;
  friend bool operator==(const Diagnostic&, const Diagnostic&) = default;
};

inline void write_diagnostic(const Diagnostic& diagnostic) { write_diagnostic(diagnostic.message); }

}  // namespace ombrix::product
