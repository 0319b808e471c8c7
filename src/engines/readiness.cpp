/*
 * Weighs a tool's probe answers in a fixed order, so that a status carries one reason even when
 * several checks fail: version first, then options, then sign-in.
 */
#include "engines/readiness.h"

#include "engines/present_flags.h"
#include "engines/tool_version.h"

namespace ombrix::engines {
namespace {

// With a minimum of 0.150.0, 0.149.9 is older, while 0.150.0 and 1.0.0 are not.
bool older_than(const Version& version, const Version& minimum) {
  return version.major < minimum.major || (version.major == minimum.major && version.minor < minimum.minor);
}

AuthKind auth_of(SignIn sign_in) {
  switch (sign_in) {
    case SignIn::subscription: return AuthKind::subscription;
    case SignIn::api_key: return AuthKind::api_key;
    case SignIn::signed_out:
    case SignIn::undetermined: return AuthKind::none;
  }
  return AuthKind::none;
}

}  // namespace

EngineStatus decide_status(const Engine& engine, std::string path, const std::optional<std::string>& version_text,
                           std::string_view help_text, SignIn sign_in) {
  EngineStatus status;
  status.engine = &engine;
  status.path = std::move(path);
  std::optional<Version> version = version_text ? parse_version(*version_text) : std::nullopt;
  // This early return leaves the version, the optional flags and the sign-in kind at their
  // defaults.
  if (!version) {
    status.reason = EngineReason::broken;
    return status;
  }

  // present_flags returns each flag once, so comparing sizes needs a required list without
  // repeats.
  if (older_than(*version, engine.minimum) ||
      present_flags(help_text, engine.required_flags).size() < engine.required_flags.size()) {
    status.reason = EngineReason::too_old;
  } else if (sign_in == SignIn::signed_out) {
    status.reason = EngineReason::signed_out;
  }
  status.version = version;
  status.optional_flags = present_flags(help_text, std::span(&engine.optional_flag, 1));
  status.auth = auth_of(sign_in);
  return status;
}

}  // namespace ombrix::engines
