#pragma once
// The service's fixed paths that the window side uses. The reserved ones are
// how the service's pages ask the desktop side to act: the window never loads
// them, and they are compared byte for byte with a URL's serialised path.

#include <string_view>

namespace ombrix::shell {

// Pages of the web application that deep links may open.
inline constexpr std::string_view kAppPath = "/app";
inline constexpr std::string_view kAccountPath = "/account";

// Reserved navigation paths on the service origin.
inline constexpr std::string_view kSigninPagePath = "/desktop/signin";
inline constexpr std::string_view kAuthorizePath = "/desktop/authorize";
inline constexpr std::string_view kConnectStartPath = "/api/connect/start";
inline constexpr std::string_view kPairPath = "/desktop/agents/pair";
inline constexpr std::string_view kDetectPath = "/desktop/agents/detect";

// Where a sign-in that cannot be completed sends the window.
inline constexpr std::string_view kSigninErrorPath = "/signin?error=1";

}  // namespace ombrix::shell
