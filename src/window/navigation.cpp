#include "window/navigation.h"

#include "product/identity.h"
#include "product/service_api.h"

namespace ombrix::window {

namespace {

// The reserved paths count only on the service origin; the comparison is on
// the serialised path, so a trailing slash, another case or a percent-encoded
// letter is an ordinary page.
NavigationDecision decide_service_path(const url::Url& target, WindowContext& context) {
  const std::string path = target.pathname();
  if (path == product::kSigninPagePath) {
    // One swap: a pass set once lets exactly one navigation through, however
    // the deep-link thread's store interleaves with it.
    if (context.use_signin_pass()) return AllowNavigation{};
    return CancelNavigation{};
  }
  if (path == product::kAuthorizePath) return StartSignin{};
  if (path == product::kConnectStartPath) return OpenOutside{target.href()};
  if (path == product::kPairPath) return AcceptPairing{target};
  if (path == product::kDetectPath) return WakeAgents{};
  return AllowNavigation{};
}

}  // namespace

NavigationDecision decide_navigation(const url::Url& target, WindowContext& context) {
  const std::string& scheme = target.scheme();
  if (scheme == "tel" || scheme == "mailto") return OpenOutside{target.href()};
  if (scheme == "about") {
    if (target.pathname() == "blank") return AllowNavigation{};
    return CancelNavigation{};
  }
  if (scheme == product::kLocalScheme) return AllowNavigation{};
  // file, data, blob, javascript, ftp, ws, our own deep links and the rest.
  if (scheme != "http" && scheme != "https") return CancelNavigation{};

  // The local pages in their http(s) form, on any port.
  if (target.hostname() == product::kLocalPagesAltHost) return AllowNavigation{};
  // Other sites, and http on the service's https host, load in the window.
  if (!target.origin().same_origin(context.origin().origin())) return AllowNavigation{};
  return decide_service_path(target, context);
}

}  // namespace ombrix::window
