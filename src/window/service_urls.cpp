#include "window/service_urls.h"

#include <cstdlib>
#include <string>

#include "product/diagnostic.h"
#include "product/service_api.h"

namespace ombrix::window {

namespace {

// An absolute path resolved against a parsed origin always yields a URL; a
// failure here means the origin was not one, which start-up rules out.
url::Url resolve(const url::Url& origin, const std::string& absolute_path) {
  auto parsed = url::Url::parse(absolute_path, &origin);
  if (const url::Url* resolved = url::as_url(parsed)) return *resolved;
  product::write_diagnostic("cannot resolve " + absolute_path + " against " + origin.href());
  std::abort();
}

}  // namespace

url::Url authorize_url(const url::Url& origin, std::string_view challenge) {
  const std::string query = "challenge=" + url::percent_encode(
      challenge, url::PercentEncodeSet::application_x_www_form_urlencoded);
  return resolve(origin, std::string(product::kAuthorizePath) + "?" + query);
}

url::Url signin_page_url(const url::Url& origin, std::string_view code, std::string_view verifier) {
  std::string path(product::kSigninPagePath);
  path += "#code=";
  path += code;
  path += "&verifier=";
  path += verifier;
  return resolve(origin, path);
}

url::Url signin_error_url(const url::Url& origin) {
  return resolve(origin, std::string(product::kSigninErrorPath));
}

}  // namespace ombrix::window
