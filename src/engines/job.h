#pragma once
// A job claimed from the service, as the engine run consumes it.

#include <cstdint>
#include <string>
#include <vector>

namespace ombrix::engines {

struct Engine;

struct Job {
  std::string token;               // tool-server bearer token for this job
  std::vector<std::string> tools;  // tool-server tools the agent may use
  std::string turn;                // echoed unchanged in the answer
  int64_t hop = 0;                 // echoed unchanged in the answer
  const Engine* engine = nullptr;  // the catalogue row its "engine" names
  std::string instructions;
  std::string prompt;
  uint64_t timeout_seconds = 300;  // clamped to 30..600
};

}  // namespace ombrix::engines
