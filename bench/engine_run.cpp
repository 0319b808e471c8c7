// Reading a large claude event stream: run_engine over a scripted tool that
// writes the stream as fast as it can, beside a Python loop that does
// json.loads on each line of the same stream fed through a pipe by the same
// tool. bench/engine-run.sh prints the throughputs, their ratio and the peak
// memory of the run.
// ENGINE_RUN_MB sets the size of the stream (default 100).

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "engines/claude_adapter.h"
#include "platform/process_spawn.h"
#include "platform/signals.h"
#include "worker/engine_run.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* kPythonLoop =
    "import json, sys\n"
    "for line in sys.stdin.buffer:\n"
    "    json.loads(line)\n";

// Words of the texts, with escapes and characters outside ASCII among them.
constexpr const char* kWords[] = {
    "the",  "service", "answer", "search", "result", "\\\"quoted\\\"", "line\\nbreak", "caf\u00e9",
    "\u6f22\u5b57", "\U0001F600", "tool", "query", "a", "of", "engine", "stream", "tab\\there", "data",
};

// The JSON text of a string of `words` random words (already escaped).
std::string text(std::mt19937& random, int words) {
  std::string out;
  std::uniform_int_distribution<size_t> pick(0, std::size(kWords) - 1);
  for (int i = 0; i < words; ++i) {
    if (i > 0) out += ' ';
    out += kWords[pick(random)];
  }
  return out;
}

// One turn of a claude stream: text, a tool call, its result, more text.
void write_turn(std::ofstream& out, std::mt19937& random, int n) {
  const std::string id = "toolu_" + std::to_string(n);
  const std::string usage = R"("usage":{"input_tokens":1843,"cache_read_input_tokens":12000,"output_tokens":97})";
  const std::string message = R"({"type":"assistant","message":{"id":"msg_)" + std::to_string(n) +
                              R"(","type":"message","role":"assistant","model":"claude-sonnet","content":)";
  out << message << R"([{"type":"text","text":")" << text(random, 40) << R"("}],"stop_reason":null,)" << usage
      << R"(},"parent_tool_use_id":null,"session_id":"5f0c8a"})" << '\n';
  out << message << R"([{"type":"tool_use","id":")" << id << R"(","name":"mcp__ombrix__search","input":{"query":")"
      << text(random, 6) << R"(","limit":10}}],"stop_reason":"tool_use",)" << usage
      << R"(},"parent_tool_use_id":null,"session_id":"5f0c8a"})" << '\n';
  out << R"({"type":"user","message":{"role":"user","content":[{"tool_use_id":")" << id
      << R"(","type":"tool_result","content":[{"type":"text","text":")" << text(random, 300)
      << R"("}]}]},"parent_tool_use_id":null,"session_id":"5f0c8a"})" << '\n';
  out << message << R"([{"type":"text","text":")" << text(random, 80) << R"("}],"stop_reason":"end_turn",)" << usage
      << R"(},"parent_tool_use_id":null,"session_id":"5f0c8a"})" << '\n';
}

class Stream {
 public:
  Stream() {
    ombrix::platform::ignore_sigpipe();
    std::string pattern = (fs::temp_directory_path() / "ombrix-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    dir_ = pattern;
    fs::create_directories(dir_ / "workspace" / "work");

    const char* mb = getenv("ENGINE_RUN_MB");
    const uintmax_t target = (mb != nullptr ? std::stoull(mb) : 100) << 20;
    std::ofstream out(dir_ / "stream.jsonl", std::ios::binary);
    out << R"({"type":"system","subtype":"init","cwd":"/tmp/work","session_id":"5f0c8a","tools":["mcp__ombrix__search"],"mcp_servers":[{"name":"ombrix","status":"connected"}],"model":"claude-sonnet"})"
        << '\n';
    std::mt19937 random(7);
    for (int n = 0; out.tellp() < static_cast<std::streamoff>(target); ++n) write_turn(out, random, n);
    out << R"({"type":"result","subtype":"success","is_error":false,"duration_ms":81234,"num_turns":16,"result":"done","session_id":"5f0c8a"})"
        << '\n';
    out.close();
    size_ = fs::file_size(dir_ / "stream.jsonl");

    write_script("tool", "exec cat " + (dir_ / "stream.jsonl").string());
    // The system's Python, not whatever wrapper comes first on the caller's PATH.
    write_script("python-loop", "PATH=/usr/bin:/bin\n" + (dir_ / "tool").string() + " | python3 -c '" + kPythonLoop + "'");
  }
  ~Stream() {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  [[nodiscard]] uintmax_t size() const { return size_; }
  [[nodiscard]] std::string script(const char* name) const { return (dir_ / name).string(); }
  [[nodiscard]] fs::path workspace() const { return dir_ / "workspace"; }

 private:
  void write_script(const char* name, const std::string& body) const {
    std::ofstream(dir_ / name) << "#!/bin/sh\n" << body << "\n";
    fs::permissions(dir_ / name, fs::perms::owner_all);
  }

  fs::path dir_;
  uintmax_t size_ = 0;
};

const Stream& stream() {
  static const Stream instance;
  return instance;
}

// Peak resident memory of this process since the last reset, in kB.
long peak_rss_kb() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

void reset_peak_rss() { std::ofstream("/proc/self/clear_refs") << "5"; }

// Processor time of this process and its reaped children (the tool, Python), in
// seconds: unlike the wall time it hardly depends on what else the machine runs.
double cpu_seconds() {
  auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
  rusage self{}, children{};
  getrusage(RUSAGE_SELF, &self);
  getrusage(RUSAGE_CHILDREN, &children);
  return seconds(self.ru_utime) + seconds(self.ru_stime) + seconds(children.ru_utime) + seconds(children.ru_stime);
}

void BM_RunEngineOverTheStream(benchmark::State& state) {
  const Stream& s = stream();
  const ombrix::url::Url origin = std::get<ombrix::url::Url>(ombrix::url::Url::parse("http://127.0.0.1:9/"));
  ombrix::engines::Job job;
  job.token = "ommcp_bench";
  job.engine = &ombrix::engines::kClaudeCode;
  job.timeout_seconds = 600;
  ombrix::engines::EngineStatus status;
  status.path = s.script("tool");
  reset_peak_rss();
  const long before = peak_rss_kb();
  const double cpu_start = cpu_seconds();
  for (auto _ : state) {
    const auto outcome = ombrix::worker::run_engine(origin, job, status, "/usr/bin:/bin", s.workspace());
    if (outcome != ombrix::engines::RunOutcome(std::string("done"))) state.SkipWithError("the run gave no answer");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * s.size()));
  state.counters["cpu_s_per_run"] = (cpu_seconds() - cpu_start) / static_cast<double>(state.iterations());
  state.counters["peak_rss_kb"] = static_cast<double>(peak_rss_kb());
  state.counters["rss_before_kb"] = static_cast<double>(before);
}
BENCHMARK(BM_RunEngineOverTheStream)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_PythonJsonLoadsOverTheStream(benchmark::State& state) {
  const Stream& s = stream();
  ombrix::platform::Command command;
  command.program = s.script("python-loop");
  const double cpu_start = cpu_seconds();
  for (auto _ : state) {
    auto started = ombrix::platform::spawn(command);
    auto* spawned = std::get_if<ombrix::platform::Spawned>(&started);
    if (spawned == nullptr) {
      state.SkipWithError("could not start the Python loop");
      break;
    }
    while (std::holds_alternative<ombrix::platform::StillRunning>(spawned->child.wait_for(1s))) {
    }
    const auto exit = spawned->child.kill_and_reap();
    if (!exit || !exit->success()) state.SkipWithError("the Python loop failed");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * s.size()));
  state.counters["cpu_s_per_run"] = (cpu_seconds() - cpu_start) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_PythonJsonLoadsOverTheStream)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
