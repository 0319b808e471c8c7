#pragma once
// One line per step of the demo, read off the requests the service answered:
// the web app loading, pairing, engine reports, jobs queued and taken, the
// agent's calls to the tool server, answers. `make demo` prints these lines
// as they happen and takes a screenshot after each.

#include <optional>
#include <string>

#include "dev_service.h"

namespace devservice {

// The step that `request` (answered with `response_body`) shows, as one line
// "<step>: <what happened>", or nothing for requests that show no step (long
// polls without a job, the page's polling, notifications).
[[nodiscard]] std::optional<std::string> describe_step(const RecordedRequest& request,
                                                       const std::string& response_body);

}  // namespace devservice
