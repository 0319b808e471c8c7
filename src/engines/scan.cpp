/*
 * Turns each engine of the catalogue into one status. An engine is first looked up along the
 * search path; if no file is found, its status is settled without starting anything. Otherwise the
 * found file is run for its version, help and sign-in state, and decide_status weighs the answers
 * together. Engines are handled in turn and share no state, so their probe times add up.
 */
#include "engines/scan.h"

#include <sys/stat.h>

#include <string>

#include "engines/catalogue.h"
#include "engines/readiness.h"
#include "engines/tool_command.h"
#include "platform/process_probe.h"

namespace ombrix::engines {
namespace {

bool is_executable_file(const std::filesystem::path& candidate) {
  struct stat info {};
  // stat follows symbolic links, so a link to a program counts, while S_ISREG turns away
  // directories, which usually carry execute bits too.
  return stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) && (info.st_mode & 0111) != 0;
}

std::optional<platform::ProbeResult> probe(const std::string& path, std::string_view search_path,
                                           const ToolEnvironment& extra, std::span<const std::string_view> args,
                                           std::chrono::milliseconds limit) {
  platform::Command command = make_tool_command(path, search_path, extra);
  command.args.assign(args.begin(), args.end());
  return platform::run_probe(std::move(command), limit);
}

EngineStatus scan_one(const Engine& engine, std::string_view search_path, const ToolEnvironment& extra,
                      std::chrono::milliseconds limit) {
  std::optional<std::filesystem::path> found = locate_engine(engine, search_path);
  if (!found) {
    EngineStatus missing;
    // The status points at the engine instead of copying it, so the engine must outlive it.
    missing.engine = &engine;
    missing.reason = EngineReason::not_found;
    return missing;
  }
  const std::string path = found->string();
  constexpr std::string_view kVersionArgs[] = {"--version"};

  std::optional<platform::ProbeResult> version = probe(path, search_path, extra, kVersionArgs, limit);
  std::optional<platform::ProbeResult> help = probe(path, search_path, extra, engine.help_args, limit);
  std::optional<platform::ProbeResult> sign_in = probe(path, search_path, extra, engine.sign_in_args, limit);

  // A version probe without a result stays distinct from one that printed nothing; for the help
  // text both become an empty string.
  const std::optional<std::string> version_text = version ? std::optional(version->output) : std::nullopt;
  return decide_status(engine, path, version_text, help ? help->output : std::string(),
                       engine.read_sign_in(sign_in));
}

}  // namespace

std::optional<std::filesystem::path> locate_engine(const Engine& engine, std::string_view search_path) {
  const std::string_view command = engine.command;
  for (size_t start = 0;;) {
    const size_t colon = search_path.find(':', start);
    // "/a::/b" yields "/a", "" and "/b"; without a further colon, npos as the length takes the
    // rest.
    const std::string_view dir =
        search_path.substr(start, colon == std::string_view::npos ? colon : colon - start);
    // An empty directory leaves the bare name, found relative to the working directory.
    std::filesystem::path candidate = std::filesystem::path(dir) / command;
    if (is_executable_file(candidate)) return candidate;
    if (colon == std::string_view::npos) return std::nullopt;
    start = colon + 1;
  }
}

std::vector<EngineStatus> scan_engines(std::string_view search_path, std::chrono::milliseconds probe_limit,
                                       const ToolEnvironment& extra) {
  std::vector<EngineStatus> statuses;
  for (const Engine* engine : catalogue()) statuses.push_back(scan_one(*engine, search_path, extra, probe_limit));
  return statuses;
}

}  // namespace ombrix::engines
