// One engine scan of two instantly answering scripted tools (six probe runs),
// beside a shell script that runs the same six commands one after the other
// and keeps their output. bench/scan.sh prints the ratio of the two.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "engines/scan.h"
#include "platform/process_spawn.h"
#include "platform/signals.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Only the first argument is looked at, so "auth status" is answered by the auth branch. Any other
// argument prints nothing and still exits with 0.
constexpr const char* kClaude = R"sh(#!/bin/sh
case "$1" in
  --version) echo "2.1.31 (Claude Code)" ;;
  --help) echo "--output-format --mcp-config --strict-mcp-config --tools --allowedTools --no-session-persistence" ;;
  auth) echo '{"loggedIn":true,"authMethod":"claude.ai"}' ;;
esac
)sh";

// The login answer goes to stderr, so a caller that reads only stdout would not see it. The help
// text is given for exec, the first word of "exec --help".
constexpr const char* kCodex = R"sh(#!/bin/sh
case "$1" in
  --version) echo "codex-cli 0.151.0" ;;
  exec) echo "--json --skip-git-repo-check --sandbox --ignore-user-config --ephemeral" ;;
  login) echo "Logged in using ChatGPT" >&2 ;;
esac
)sh";

// The same six commands, each with both streams captured as the scan does.
constexpr const char* kSixProbes = R"sh(#!/bin/sh
bin="$1"
v1=$("$bin/claude" --version 2>&1)
h1=$("$bin/claude" --help 2>&1)
s1=$("$bin/claude" auth status 2>&1)
v2=$("$bin/codex" --version 2>&1)
h2=$("$bin/codex" exec --help 2>&1)
s2=$("$bin/codex" login status 2>&1)
)sh";

// Owns a temporary folder with the two scripted tools under bin and the comparison script beside
// it, and deletes it when destroyed.
class Tools {
 public:
  Tools() {
    ombrix::platform::ignore_sigpipe();
    std::string pattern = (fs::temp_directory_path() / "ombrix-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    dir_ = pattern;
    write("bin/claude", kClaude);
    write("bin/codex", kCodex);
    write("six-probes.sh", kSixProbes);
  }
  ~Tools() {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  [[nodiscard]] std::string bin() const { return (dir_ / "bin").string(); }
  // The scripted tools' folder comes first, so that a lookup in PATH order meets them before a
  // claude or codex installed in the system folders.
  [[nodiscard]] std::string search_path() const { return bin() + ":/usr/bin:/bin"; }
  [[nodiscard]] std::string six_probes() const { return (dir_ / "six-probes.sh").string(); }

 private:
  // Creates the parent folder first, since "bin/claude" needs bin to exist. The stream is closed
  // at the end of its statement, before the mode is set and the file can be run.
  void write(const fs::path& name, const char* body) const {
    fs::create_directories((dir_ / name).parent_path());
    std::ofstream(dir_ / name) << body;
    fs::permissions(dir_ / name, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
  }

  fs::path dir_;
};

// The folder is made on the first call and removed at program exit. Both benchmarks make that call
// before their loops, so writing the scripts is not timed.
const Tools& tools() {
  static const Tools instance;
  return instance;
}

void BM_ScanEngines(benchmark::State& state) {
  const std::string search_path = tools().search_path();
  for (auto _ : state) {
    auto statuses = ombrix::engines::scan_engines(search_path);
    // A scan whose probes failed could finish sooner and look like a better time, so both tools
    // must come out ready.
    if (!statuses[0].ready() || !statuses[1].ready()) state.SkipWithError("a scripted tool was not ready");
    benchmark::DoNotOptimize(statuses);
  }
}
BENCHMARK(BM_ScanEngines)->Unit(benchmark::kMillisecond);

void BM_ShellRunsTheSixProbes(benchmark::State& state) {
  ombrix::platform::Command command;
  command.program = "/bin/sh";
  // sh takes the first argument as the script to run and passes the second to it as $1, which the
  // script keeps as bin.
  command.args = {tools().six_probes(), tools().bin()};
  for (auto _ : state) {
    auto started = ombrix::platform::spawn(command);
    auto* spawned = std::get_if<ombrix::platform::Spawned>(&started);
    if (spawned == nullptr) {
      state.SkipWithError("could not start /bin/sh");
      break;
    }
    while (std::holds_alternative<ombrix::platform::StillRunning>(spawned->child.wait_for(1s))) {
    }
    // Collects the shell before the next iteration starts another, so the runs follow one another
    // and ended children do not pile up.
    spawned->child.kill_and_reap();
  }
}
BENCHMARK(BM_ShellRunsTheSixProbes)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
