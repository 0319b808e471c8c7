#pragma once
// What only the person at this computer can put right: the tool a job needed is
// signed out, over its usage limit or missing, or the service refused this
// computer's pairing. The worker hears of these and hands them to whoever the
// program wired in (the desktop notifications); the service gets its failure
// kind as always.

#include <functional>
#include <optional>

#include "engines/engine.h"
#include "engines/run_outcome.h"

namespace ombrix::worker {

enum class AttentionKind { signed_out, usage_limit, engine_missing, pairing_refused };

struct Attention {
  AttentionKind kind = AttentionKind::pairing_refused;
  const engines::Engine* engine = nullptr;  // the job's catalogue row; null for pairing_refused
};

// Called on the worker thread; must not block it.
using AttentionSink = std::function<void(const Attention&)>;

// The attention a job's outcome calls for: only the three failures that the
// person must mend on this computer.
[[nodiscard]] std::optional<AttentionKind> attention_for(const engines::RunOutcome& outcome);

}  // namespace ombrix::worker
