/*
 * Ends the process with one diagnostic line, or yields the service origin: the environment value
 * passes through resolve_origin, and a refusal goes to die.
 */
#include "program/startup.h"

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "platform/utf8.h"
#include "product/diagnostic.h"
#include "product/identity.h"
#include "program/origin.h"

namespace ombrix::program {

namespace {

std::optional<std::string_view> origin_variable() {
  const char* value = std::getenv(std::string(product::kOriginVariable).c_str());
  // A value that is not UTF-8 counts as unset, so resolve_origin falls back to the default origin.
  if (value == nullptr || !platform::is_valid_utf8(value)) return std::nullopt;
  return std::string_view(value);
}

}  // namespace

void die(int status, const std::string& message) {
  product::write_diagnostic(message);
  std::fflush(stderr);
  std::exit(status);
}

url::Url origin_or_exit() {
  auto resolved = resolve_origin(origin_variable());
  if (auto* error = std::get_if<std::string>(&resolved)) die(kRefusedOriginStatus, *error);
  // Holds a Url here, because die does not return.
  return std::get<url::Url>(std::move(resolved));
}

}  // namespace ombrix::program
