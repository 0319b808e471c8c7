#pragma once
// The codex engine: the `codex` command-line tool. Its run gets every setting
// as a command-line override, the job's token in its environment and the
// instructions and prompt on standard input, and answers with JSON events.

#include "engines/engine.h"

namespace ombrix::engines {

extern const Engine kCodex;

}  // namespace ombrix::engines
