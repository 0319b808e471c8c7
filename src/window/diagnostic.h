#pragma once
// A line that a window-side decision asks its caller to write to standard
// error. Decisions stay free of output so that the glue alone decides where
// lines go.

#include <string>

#include "product/diagnostic.h"

namespace ombrix::window {

struct Diagnostic {
  std::string message;
  friend bool operator==(const Diagnostic&, const Diagnostic&) = default;
};

inline void write_diagnostic(const Diagnostic& diagnostic) { product::write_diagnostic(diagnostic.message); }

}  // namespace ombrix::window
