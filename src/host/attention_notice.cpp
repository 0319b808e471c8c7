/*
 * Turns an Attention into the id, title and body of a desktop notice, and limits how often one may
 * appear. Texts are translated patterns whose named gaps are filled afterwards, so a translation
 * can move the gaps. Building a notice does not consult the limiter, so a caller that wants the
 * limit has to ask admit first.
 */
#include "host/attention_notice.h"

#include "platform/translation.h"
#include "product/identity.h"

namespace ombrix::host {

namespace {

std::string_view kind_id(worker::AttentionKind kind) {
  switch (kind) {
    case worker::AttentionKind::signed_out: return "signed-out";
    case worker::AttentionKind::usage_limit: return "usage-limit";
    case worker::AttentionKind::engine_missing: return "engine-missing";
    case worker::AttentionKind::pairing_refused: return "pairing-refused";
  }
  // Reached only by a value outside the enumerators, as the switch has no default.
  return "pairing-refused";
}

}  // namespace

Notice attention_notice(const worker::Attention& attention) {
  // Without an engine a translated general phrase fills the gap. The string must outlive say,
  // since gaps holds only a view of it.
  const std::string tool(attention.engine ? attention.engine->command : std::string_view(_("the agent tool")));
  const std::pair<std::string_view, std::string_view> gaps[] = {
      {"tool", tool}, {"product", product::kProductName}, {"program", product::kPackageName}};
  const auto say = [&gaps](const char* pattern) {
    return platform::fill(pattern, {gaps[0], gaps[1], gaps[2]});
  };
  Notice notice;
  notice.id = std::string(kind_id(attention.kind));
  // The suffix keeps notices of one kind for two engines from replacing each other.
  if (attention.engine) notice.id += "-" + std::string(attention.engine->id);
  switch (attention.kind) {
    case worker::AttentionKind::signed_out:
      notice.title = say(_("{tool} is signed out"));
      notice.body = say(_("{tool} is signed out on this computer. Run `{tool}` once in a terminal to sign in."));
      break;
    case worker::AttentionKind::usage_limit:
      notice.title = say(_("{tool} has reached its usage limit"));
      notice.body = say(
          _("{tool} has reached its usage limit on this computer, so {product} jobs for it fail. Wait until the "
            "limit resets, or raise it with the tool's provider."));
      break;
    case worker::AttentionKind::engine_missing:
      notice.title = say(_("{tool} was not found"));
      notice.body = say(
          _("{tool} was not found on this computer. Install it, or make it reachable from your login shell's "
            "PATH; `{program} --status` shows where it was looked for."));
      break;
    case worker::AttentionKind::pairing_refused:
      notice.title = say(_("{product} no longer accepts this computer"));
      notice.body = say(
          _("{product} refused this computer's pairing, so it takes no jobs here. Open {product} and pair this "
            "computer again."));
      break;
  }
  return notice;
}

Notice keeps_taking_jobs_notice() {
  const auto say = [](const char* pattern) {
    return platform::fill(pattern, {{"product", product::kProductName}, {"program", product::kPackageName}});
  };
  return Notice{"keeps-taking-jobs", say(_("{product} keeps taking jobs")),
                say(_("Its window is closed, but {product} goes on taking jobs on this computer. To stop it, choose "
                      "Quit (Ctrl+Q) in the {product} menu or its status icon, or run `{program} --quit`."))};
}

bool NoticeLimiter::admit(const worker::Attention& attention, std::chrono::steady_clock::time_point now) {
  // The key keeps a view of the engine id, not a copy, so the text behind it must outlive the
  // limiter. No engine counts as an empty id.
  const auto key = std::make_pair(attention.kind, attention.engine ? attention.engine->id : std::string_view());
  auto it = shown_.find(key);
  // A refusal leaves the stored time alone, so repeats do not extend the wait: shown at 10:00,
  // refused at 10:59, admitted again at 11:00.
  if (it != shown_.end() && now - it->second < kNoticeInterval) return false;
  shown_[key] = now;
  return true;
}

}  // namespace ombrix::host
