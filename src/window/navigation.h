#pragma once
// The main window's navigation policy. Every navigation of the window's web
// view (link clicks, form submissions, script) is put to `decide_navigation`
// before it starts; the desktop side converts the request into its target URL
// and carries out the decision. Runs on the GUI thread.

#include <variant>

#include "platform/url.h"
#include "window/open_outside.h"
#include "window/window_context.h"

namespace ombrix::window {

// Every decision but AllowNavigation cancels the navigation silently: the
// window stays on its page and only the named action happens.
struct AllowNavigation {};
struct CancelNavigation {};
// Cancel and run `start_signin`.
struct StartSignin {};
// Cancel and check the pairing that the target URL asks for (`accept_pairing`).
struct AcceptPairing {
  url::Url pairing_url;
};
// Cancel and wake the worker so that it looks at the agent tools again.
struct WakeAgents {};

using NavigationDecision =
    std::variant<AllowNavigation, CancelNavigation, OpenOutside, StartSignin, AcceptPairing, WakeAgents>;

// Decides one navigation of the main window to `target`. The only state it
// changes is the sign-in pass, which a navigation to the sign-in page on the
// service origin uses up whether or not it was set.
[[nodiscard]] NavigationDecision decide_navigation(const url::Url& target, WindowContext& context);

}  // namespace ombrix::window
