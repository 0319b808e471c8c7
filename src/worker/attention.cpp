/*
 * Picks out the job failures that call for the person; an answer, a timeout or engine_failed
 * yields nothing, and pairing_refused never comes from here.
 */
#include "worker/attention.h"

namespace ombrix::worker {

std::optional<AttentionKind> attention_for(const engines::RunOutcome& outcome) {
  const auto* failure = std::get_if<engines::FailureKind>(&outcome);
  if (failure == nullptr) return std::nullopt;
  switch (*failure) {
    case engines::FailureKind::signed_out: return AttentionKind::signed_out;
    case engines::FailureKind::usage_limit: return AttentionKind::usage_limit;
    case engines::FailureKind::engine_missing: return AttentionKind::engine_missing;
    case engines::FailureKind::engine_failed:
    case engines::FailureKind::timeout: return std::nullopt;
  }
  // Reached only by a value that matches no case.
  return std::nullopt;
}

}  // namespace ombrix::worker
