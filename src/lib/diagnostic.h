#pragma once
// A line that a window-side decision asks its caller to write to standard
// error, as "ombrix: ", the message and a newline. Decisions stay free of output
// so that the glue alone decides where lines go.

#include <string>

namespace ombrix::lib {

struct Diagnostic {
  std::string message;
  friend bool operator==(const Diagnostic&, const Diagnostic&) = default;
};

}  // namespace ombrix::lib
