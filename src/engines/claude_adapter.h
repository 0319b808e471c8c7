#pragma once
// The claude_code engine: the `claude` command-line tool. Its run gets the
// instructions and the tool server's address (with the job's token) in two
// files of the workspace and the prompt on standard input, and answers with
// stream-json events.

#include "engines/engine.h"

namespace ombrix::engines {

extern const Engine kClaudeCode;

}  // namespace ombrix::engines
