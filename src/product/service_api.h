#pragma once
// The ombrix service's HTTP interface as this program and the development
// service both speak it: the fixed paths, the work endpoints and the prefixes
// of the tokens the service issues. Every path is absolute and is resolved
// against the service origin; the reserved ones are compared byte for byte
// with a URL's serialised path.

#include <array>
#include <string>
#include <string_view>

namespace ombrix::product {

// Answers while the service is up; the splash page asks it before showing the web app.
inline constexpr std::string_view kHealthPath = "/api/health";

// Pages of the web application that deep links may open.
inline constexpr std::string_view kAppPath = "/app";
inline constexpr std::string_view kAccountPath = "/account";

// Reserved navigation paths: how the service's pages ask the window to act.
// The window never loads them (the sign-in page only with a one-time pass).
inline constexpr std::string_view kSigninPagePath = "/desktop/signin";
inline constexpr std::string_view kAuthorizePath = "/desktop/authorize";
inline constexpr std::string_view kConnectStartPath = "/api/connect/start";
inline constexpr std::string_view kPairPath = "/desktop/agents/pair";
inline constexpr std::string_view kDetectPath = "/desktop/agents/detect";

// Where a sign-in that cannot be completed sends the window.
inline constexpr std::string_view kSigninErrorPath = "/signin?error=1";

// The worker's endpoints, each a JSON POST with the device token as bearer token.
enum class WorkEndpoint { report, claim, answer, unpair };

inline constexpr std::array<WorkEndpoint, 4> kWorkEndpoints = {WorkEndpoint::report, WorkEndpoint::claim,
                                                              WorkEndpoint::answer, WorkEndpoint::unpair};

// The endpoint's name on the wire.
[[nodiscard]] constexpr std::string_view to_wire(WorkEndpoint endpoint) {
  switch (endpoint) {
    case WorkEndpoint::report: return "agent-report";
    case WorkEndpoint::claim: return "agent-claim";
    case WorkEndpoint::answer: return "agent-answer";
    case WorkEndpoint::unpair: return "agent-unpair";
  }
  return "agent-report";
}

// Every work endpoint and the tool server live under this path.
inline constexpr std::string_view kAssistPath = "/api/assist/";

// The endpoint's absolute path: kAssistPath followed by its name.
[[nodiscard]] inline std::string work_endpoint_path(WorkEndpoint endpoint) {
  return std::string(kAssistPath) + std::string(to_wire(endpoint));
}

// The tool server (Model Context Protocol over HTTP) that each job's tool is given.
inline constexpr std::string_view kToolServerPath = "/api/assist/mcp";
static_assert(kToolServerPath.starts_with(kAssistPath));

// Fixed prefixes of the tokens the service issues: the device token of a
// pairing, and the tool-server token of one job.
inline constexpr std::string_view kDeviceTokenPrefix = "omdev_";
inline constexpr std::string_view kToolServerTokenPrefix = "ommcp_";

}  // namespace ombrix::product
