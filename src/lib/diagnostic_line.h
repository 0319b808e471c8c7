#pragma once
// Writing a Diagnostic where the window side's diagnostics go: one line on
// standard error, "ombrix: " and the message.

#include <cstdio>

#include "lib/diagnostic.h"

namespace ombrix::lib {

// One call, so that lines from different threads do not interleave.
inline void write_diagnostic(const Diagnostic& diagnostic) {
  std::fprintf(stderr, "ombrix: %s\n", diagnostic.message.c_str());
}

}  // namespace ombrix::lib
