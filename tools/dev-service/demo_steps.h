#pragma once
// One line per step of the demo, "<step>: <what happened>": the web app
// loading, pairing, engine reports, jobs queued and taken, the agent's calls
// to the tool server, answers. `make demo` prints these lines as they happen
// and takes a screenshot after each.

#include <optional>
#include <string>

#include "dev_service.h"

namespace devservice {

// The step that `request` shows, or nothing for requests that show none (long
// polls without a job, the page's polling, notifications). Only a claim's
// `response_body` is read: the server compresses other answers for clients
// that accept it before they are observed.
[[nodiscard]] std::optional<std::string> describe_step(const RecordedRequest& request,
                                                       const std::string& response_body);

// The web app's own steps, which the demo area announces before they take
// effect (a job could otherwise be claimed before its queueing is told).
[[nodiscard]] std::string pairing_step(const std::string& device);
[[nodiscard]] std::string job_step(const std::string& turn, const std::string& engine, const std::string& prompt);

}  // namespace devservice
