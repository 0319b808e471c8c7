#include "worker/search_path.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <vector>

#include "platform/process_probe.h"

namespace ombrix::worker {
namespace {

namespace fs = std::filesystem;

// printf rather than echo: echo differs between shells and may read escapes.
constexpr std::string_view kMarker = "__OMBRIX_PATH__";
constexpr std::string_view kPathScript = "printf '__OMBRIX_PATH__%s__OMBRIX_PATH__' \"$PATH\"";

// Where installers of the agent tools (and of node, which runs them) put executables.
constexpr std::string_view kUserToolDirectories[] = {
    ".local/bin", ".claude/local", ".npm-global/bin", ".bun/bin", ".volta/bin", ".cargo/bin",
};
constexpr std::string_view kSystemDirectories[] = {"/usr/local/bin", "/usr/bin", "/bin"};

std::optional<std::string> getenv_text(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

// What the shell printed between the first two markers; start-up files may
// print greetings or warnings around them.
std::optional<std::string> between_markers(std::string_view text) {
  const size_t first = text.find(kMarker);
  if (first == std::string_view::npos) return std::nullopt;
  const size_t start = first + kMarker.size();
  const size_t second = text.find(kMarker, start);
  if (second == std::string_view::npos) return std::nullopt;
  return std::string(text.substr(start, second - start));
}

void append_split(std::vector<std::string>& entries, std::string_view list) {
  for (size_t start = 0;;) {
    const size_t colon = list.find(':', start);
    entries.emplace_back(list.substr(start, colon == std::string_view::npos ? colon : colon - start));
    if (colon == std::string_view::npos) return;
    start = colon + 1;
  }
}

// The bin directories of nvm's installed node versions, greatest version name
// first (byte order, as nvm's own directory names compare).
void append_nvm_versions(std::vector<std::string>& entries, const fs::path& home) {
  std::error_code ec;
  fs::directory_iterator versions(home / ".nvm/versions/node", ec);
  if (ec) return;
  std::vector<std::string> names;
  for (; versions != fs::directory_iterator(); versions.increment(ec)) {
    if (ec) break;
    names.push_back(versions->path().filename().string());
  }
  std::sort(names.begin(), names.end(), std::greater<>());
  for (const std::string& name : names) entries.push_back((home / ".nvm/versions/node" / name / "bin").string());
}

// A form of the path in which /usr/bin, /usr/bin/ and /usr//bin agree: its
// components without empty ones and without "." after the first.
std::string comparable(std::string_view path) {
  std::string key = path.starts_with('/') ? "/" : "";
  bool first = true;
  for (size_t start = 0; start <= path.size();) {
    size_t slash = path.find('/', start);
    if (slash == std::string_view::npos) slash = path.size();
    const std::string_view part = path.substr(start, slash - start);
    if (!part.empty() && (part != "." || (first && key.empty()))) {
      if (!first) key += '/';
      key += part;
      first = false;
    }
    start = slash + 1;
  }
  return key;
}

}  // namespace

std::optional<std::string> login_shell_path(std::chrono::milliseconds limit) {
  platform::Command shell;
  shell.program = getenv_text("SHELL").value_or("/bin/sh");
  shell.args = {"-ilc", std::string(kPathScript)};
  // Our own environment unchanged, and our process group: an interactive shell
  // expects to be where it was started. Tied to this thread like the tools.
  shell.die_with_parent = true;
  std::optional<platform::ProbeResult> answer = platform::run_probe(std::move(shell), limit);
  if (!answer) return std::nullopt;
  return between_markers(answer->output);
}

std::string assemble_search_path(const SearchPathSources& sources) {
  std::vector<std::string> entries;
  if (sources.login_shell_path) append_split(entries, *sources.login_shell_path);
  if (sources.path) append_split(entries, *sources.path);
  if (sources.home) {
    const fs::path home(*sources.home);
    for (std::string_view dir : kUserToolDirectories) entries.push_back((home / dir).string());
    append_nvm_versions(entries, home);
  }
  for (std::string_view dir : kSystemDirectories) entries.emplace_back(dir);

  std::vector<std::string> seen;
  std::string joined;
  for (const std::string& entry : entries) {
    // A relative entry names a different directory in the job's workspace than
    // where the scan looked, so a tool found through it could never be run.
    if (!entry.starts_with('/')) continue;
    std::string key = comparable(entry);
    if (std::find(seen.begin(), seen.end(), key) != seen.end()) continue;
    seen.push_back(std::move(key));
    if (entry.find(':') != std::string::npos) return {};
    if (!joined.empty()) joined += ':';
    joined += entry;
  }
  return joined;
}

std::string build_search_path() {
  return assemble_search_path({login_shell_path(), getenv_text("PATH"), getenv_text("HOME")});
}

}  // namespace ombrix::worker
