// The navigation policy's glue: WebKit's decide-policy for navigation actions
// becomes a decide_navigation call, and the decision is carried out here.
//
// WebKit reports link clicks, form submissions, script navigations and each
// server redirect of the view as navigation actions, and it reports those of
// frames inside a page in the same way: WebKitGTK 4.1 does not say which frame
// a navigation action is for. The policy is therefore applied to frames too.
// For a frame that is the cautious reading: a frame may show another site (the
// embedding page's own content-security policy decides which), but it never
// loads a reserved path of the service, a local file or a script URL either.

#include "window/navigation_gtk.h"

#include <webkit2/webkit2.h>

#include <chrono>
#include <memory>
#include <variant>

#include "gui/web_window.h"
#include "platform/random_bytes.h"
#include "product/diagnostic.h"
#include "window/callback_guard.h"
#include "window/navigation.h"
#include "window/open_outside_gtk.h"
#include "window/pairing.h"
#include "window/signin.h"
#include "host/agent_link.h"

namespace ombrix::window {

namespace {

class NavigationPolicy {
 public:
  NavigationPolicy(std::shared_ptr<WindowContext> context, std::shared_ptr<host::AgentLink> agents)
      : context_(std::move(context)), agents_(std::move(agents)) {}

  // Whether the navigation to `uri` may go ahead; `user_gesture` tells whether
  // a click or key of the user started it.
  bool allows(const char* uri, bool user_gesture) {
    const url::ParseResult parsed = url::Url::parse(uri != nullptr ? uri : "");
    const url::Url* target = url::as_url(parsed);
    // What our parser refuses is not one of the URLs the policy is about.
    if (target == nullptr) return true;
    user_gesture_ = user_gesture;
    return std::visit([this](const auto& decision) { return carry_out(decision); },
                      decide_navigation(*target, *context_));
  }

 private:
  bool carry_out(const AllowNavigation&) { return true; }
  bool carry_out(const CancelNavigation&) { return false; }
  bool carry_out(const OpenOutside& request) {
    if (may_open_outside_now()) open_outside(request);
    return false;
  }
  // Starting a sign-in opens the browser, so it asks what opening outside asks.
  bool carry_out(const StartSignin&) {
    if (!may_open_outside_now()) return false;
    auto started = start_signin(*context_, platform::random_bytes, std::chrono::steady_clock::now());
    if (const auto* request = std::get_if<OpenOutside>(&started)) {
      open_outside(*request);
    } else {
      product::write_diagnostic(std::get<product::Diagnostic>(started));
    }
    return false;
  }
  bool carry_out(const AcceptPairing& asked) {
    auto accepted = accept_pairing(asked.pairing_url, *context_);
    if (auto* pairing = std::get_if<worker::Pairing>(&accepted)) {
      agents_->pair(std::move(pairing->token), std::move(pairing->device));
    } else {
      product::write_diagnostic(std::get<product::Diagnostic>(accepted));
    }
    return false;
  }
  bool carry_out(const WakeAgents&) {
    agents_->detect();
    return false;
  }

  bool may_open_outside_now() const {
    return may_open_outside(user_gesture_, context_->current_page(), context_->origin());
  }

  std::shared_ptr<WindowContext> context_;
  std::shared_ptr<host::AgentLink> agents_;
  bool user_gesture_ = false;  // of the navigation being decided
};

gboolean decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                       gpointer data) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
  auto* policy = static_cast<NavigationPolicy*>(data);
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  // Should the policy itself fail, the window stays where it is.
  const bool gesture = webkit_navigation_action_is_user_gesture(action) != FALSE;
  if (guard_callback("the navigation policy", false, [&] { return policy->allows(uri, gesture); })) {
    webkit_policy_decision_use(decision);
  } else {
    webkit_policy_decision_ignore(decision);
  }
  return TRUE;
}

void free_policy(gpointer data, GClosure*) { delete static_cast<NavigationPolicy*>(data); }

}  // namespace

void attach_navigation_policy(gui::WebWindow& window, std::shared_ptr<WindowContext> context,
                              std::shared_ptr<host::AgentLink> agents) {
  auto* policy = new NavigationPolicy(std::move(context), std::move(agents));
  // The policy goes when the view does.
  g_signal_connect_data(window.web_view(), "decide-policy", G_CALLBACK(decide_policy), policy, free_policy,
                        GConnectFlags{});
}

}  // namespace ombrix::window
