/*
 * Builds the script in layers: a JSON object, a property definition around it, and a test of the
 * document's location in front. JSON serialization quotes each inserted value.
 */
#include "window/injected_script.h"

#include <nlohmann/json.hpp>

#include "product/identity.h"

namespace ombrix::window {

std::string injected_object(const url::Url& origin, const std::optional<std::string>& agent_device) {
  nlohmann::json object = {
      {"agentDevice", agent_device ? nlohmann::json(*agent_device) : nlohmann::json(nullptr)},
      {"agents", true},
      {"origin", origin.origin().serialize()},
      {"platform", "linux"},
      {"version", std::string(product::kVersion)},
  };
  // The device id comes from agents.json unvalidated; replacing invalid UTF-8
  // keeps dump() from throwing on it.
  return object.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string injected_script(const url::Url& origin, const std::optional<std::string>& agent_device) {
  return "Object.defineProperty(window, '__OMBRIX_DESKTOP__', { value: Object.freeze(" +
         injected_object(origin, agent_device) + ") });";
}

std::string window_script(const url::Url& origin, const std::optional<std::string>& agent_device) {
  const std::string service = nlohmann::json(origin.origin().serialize()).dump();
  // location.protocol ends in a colon, so the scheme gets one before the comparison.
  const std::string local = nlohmann::json(std::string(product::kLocalScheme) + ":").dump();
  // The if has no braces, so it guards only the single statement from injected_script; a second
  // one there would run on every site.
  return "if (location.origin === " + service + " || location.protocol === " + local + ") " +
         injected_script(origin, agent_device);
}

}  // namespace ombrix::window
