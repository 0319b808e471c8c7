#include "window/deep_links.h"

#include <nlohmann/json.hpp>

#include "product/identity.h"
#include "product/service_api.h"
#include "window/signin.h"

namespace ombrix::window {

namespace {

std::optional<std::string> first_query_value(const url::Url& link, std::string_view name) {
  if (!link.query()) return std::nullopt;
  for (auto& [key, value] : url::parse_form_urlencoded(*link.query())) {
    if (key == name) return std::move(value);
  }
  return std::nullopt;
}

bool starts_with_page(std::string_view text, std::string_view page) {
  if (!text.starts_with(page)) return false;
  return text.size() == page.size() || text[page.size()] == '/' || text[page.size()] == '?';
}

// Only the web application's own pages: /app or /account, alone or followed
// by '/' or '?' (so not /apple or /accounts).
bool web_app_page(std::string_view text) {
  return starts_with_page(text, product::kAppPath) || starts_with_page(text, product::kAccountPath);
}

// C0 and C1 controls and DEL, in their UTF-8 form.
bool holds_control(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x20 || byte == 0x7f) return true;
    if (byte == 0xc2 && i + 1 < text.size()) {
      const auto next = static_cast<unsigned char>(text[i + 1]);
      if (next >= 0x80 && next <= 0x9f) return true;
    }
  }
  return false;
}

// The decoded `to` value of an open link, checked before it is resolved.
bool allowed_open_target(std::string_view to) {
  return to.starts_with('/') && !to.starts_with("//") &&
         to.find_first_of("\\#") == std::string_view::npos &&
         to.find("..") == std::string_view::npos && !holds_control(to) && web_app_page(to);
}

std::optional<url::Url> open_target(const url::Url& link, const url::Url& origin) {
  const std::optional<std::string> to = first_query_value(link, "to");
  if (!to || !allowed_open_target(*to)) return std::nullopt;
  auto parsed = url::Url::parse(*to, &origin);
  const url::Url* target = url::as_url(parsed);
  // The parser also takes percent-encoded dots ("%2e%2e") as a step up, which
  // the check on the text cannot see; the resolved path must still be a page
  // of the web application, or a link could reach the reserved paths.
  if (!target || !web_app_page(target->pathname())) return std::nullopt;
  return *target;
}

}  // namespace

std::vector<url::Url> handle_links(std::span<const url::Url> links, WindowContext& context,
                                   std::chrono::steady_clock::time_point now) {
  std::vector<url::Url> navigations;
  for (const url::Url& link : links) {
    if (link.scheme() != product::kDeepLinkScheme) continue;
    // Hosts of this scheme keep their case: "Open" is not "open".
    const std::string host = link.hostname();
    std::optional<url::Url> destination;
    if (host == "auth") {
      if (const auto code = first_query_value(link, "code")) destination = finish_signin(*code, context, now);
    } else if (host == "open") {
      destination = open_target(link, context.origin());
    }
    if (destination) navigations.push_back(std::move(*destination));
  }
  return navigations;
}

std::optional<url::Url> launch_link(std::span<const std::string> argv) {
  if (argv.size() != 2) return std::nullopt;
  auto parsed = url::Url::parse(argv[1]);
  const url::Url* link = url::as_url(parsed);
  if (!link || link->scheme() != product::kDeepLinkScheme) return std::nullopt;
  return *link;
}

std::vector<url::Url> links_from_payload(std::string_view payload) {
  const auto doc = nlohmann::json::parse(payload, nullptr, false);
  if (doc.is_discarded() || !doc.is_array()) return {};
  std::vector<url::Url> links;
  for (const auto& item : doc) {
    if (!item.is_string()) return {};
    auto parsed = url::Url::parse(item.get_ref<const std::string&>());
    const url::Url* link = url::as_url(parsed);
    if (!link) return {};
    links.push_back(*link);
  }
  return links;
}

}  // namespace ombrix::window
