// Reading large claude and codex event streams: run_engine over a scripted
// tool that writes the stream as fast as it can, beside a Python loop that does
// json.loads on each line of the same stream fed through a pipe by the same
// tool; and the peak memory of runs whose tool writes a GiB of events, or a GiB
// without a line feed. bench/engine-run.sh prints the figures.
// ENGINE_RUN_MB sets the size of the streams (default 100), ENGINE_RUN_BIG_MB
// that of the memory runs (default 1024).

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "engines/claude_adapter.h"
#include "engines/codex_adapter.h"
#include "engines/failure_kind.h"
#include "platform/process_spawn.h"
#include "platform/signals.h"
#include "worker/engine_run.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The script puts this program between single quotes on a shell command line, so it must not
// contain a single quote. A line that is not JSON raises an exception, python3 exits with a
// non-zero status, and BM_PythonJsonLoads reports the run as failed.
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
  // Both bounds of this distribution are inclusive, hence the size minus one.
  std::uniform_int_distribution<size_t> pick(0, std::size(kWords) - 1);
  for (int i = 0; i < words; ++i) {
    if (i > 0) out += ' ';
    out += kWords[pick(random)];
  }
  return out;
}

// One turn of a claude stream: text, a tool call, its result, more text.
void write_turn(std::ofstream& out, std::mt19937& random, int n) {
  // The call and its result below carry the same id, so turn 5 has "toolu_5" in both events.
  const std::string id = "toolu_" + std::to_string(n);
  const std::string usage = R"("usage":{"input_tokens":1843,"cache_read_input_tokens":12000,"output_tokens":97})";
  // An opening shared by the three assistant events of the turn. It stops right after "content":,
  // so each use must supply the content array and then close both the message and the event.
  const std::string message = R"({"type":"assistant","message":{"id":"msg_)" + std::to_string(n) +
                              R"(","type":"message","role":"assistant","model":"claude-sonnet","content":)";
  out << message << R"([{"type":"text","text":")" << text(random, 40) << R"("}],"stop_reason":null,)" << usage
      << R"(},"parent_tool_use_id":null,"session_id":"5f0c8a"})" << '\n';
  out << message << R"([{"type":"tool_use","id":")" << id << R"(","name":"mcp__ombrix__search","input":{"query":")"
      << text(random, 6) << R"(","limit":10}}],"stop_reason":"tool_use",)" << usage
      << R"(},"parent_tool_use_id":null,"session_id":"5f0c8a"})" << '\n';
  // The tool result holds most of the turn: 300 of its 426 random words (40 + 6 + 300 + 80).
  out << R"({"type":"user","message":{"role":"user","content":[{"tool_use_id":")" << id
      << R"(","type":"tool_result","content":[{"type":"text","text":")" << text(random, 300)
      << R"("}]}]},"parent_tool_use_id":null,"session_id":"5f0c8a"})" << '\n';
  out << message << R"([{"type":"text","text":")" << text(random, 80) << R"("}],"stop_reason":"end_turn",)" << usage
      << R"(},"parent_tool_use_id":null,"session_id":"5f0c8a"})" << '\n';
}

// One turn of a codex stream: reasoning, a tool call with its result, the answer.
void write_codex_turn(std::ofstream& out, std::mt19937& random, int n) {
  // Turn 3 gives item_3_0 for the reasoning, item_3_1 for the tool call and item_3_2 for the
  // answer. The started and completed events of the call share item_3_1.
  const std::string id = std::to_string(n);
  out << R"({"type":"turn.started"})" << '\n';
  out << R"({"type":"item.completed","item":{"id":"item_)" << id << R"(_0","type":"reasoning","text":"**Searching** )"
      << text(random, 40) << R"("}})" << '\n';
  out << R"({"type":"item.started","item":{"id":"item_)" << id
      << R"(_1","type":"mcp_tool_call","server":"ombrix","tool":"search","arguments":{"query":")" << text(random, 6)
      << R"(","limit":10},"result":null,"error":null,"status":"in_progress"}})" << '\n';
  // This chain draws random words twice. The operands of << are evaluated left to right since
  // C++17, so the query is drawn before the result and the same seed gives the same stream.
  out << R"({"type":"item.completed","item":{"id":"item_)" << id
      << R"(_1","type":"mcp_tool_call","server":"ombrix","tool":"search","arguments":{"query":")" << text(random, 6)
      << R"(","limit":10},"result":{"content":[{"type":"text","text":")" << text(random, 300)
      << R"("}],"structured_content":null},"error":null,"status":"completed"}})" << '\n';
  out << R"({"type":"item.completed","item":{"id":"item_)" << id << R"(_2","type":"agent_message","text":")"
      << text(random, 80) << R"("}})" << '\n';
  out << R"({"type":"turn.completed","usage":{"input_tokens":24210,"cached_input_tokens":19072,"output_tokens":388}})"
      << '\n';
}

// The values are also the benchmark arguments: Arg(kCodex) comes back through state.range(0) and
// is cast to Kind. The argument is named "codex", so codex:0 in the output is the claude stream
// and codex:1 the codex one.
enum Kind { kClaude = 0, kCodex = 1 };

// Returns a reference because bench_job() stores the engine's address in the job.
const ombrix::engines::Engine& engine_of(Kind kind) {
  return kind == kClaude ? ombrix::engines::kClaudeCode : ombrix::engines::kCodex;
}

// Reads a size in MiB and returns bytes: 100 becomes 100 << 20 = 104,857,600. The default applies
// only when the variable is unset; text that does not begin with a number makes std::stoull throw.
uintmax_t mib_from(const char* variable, uintmax_t otherwise) {
  const char* value = getenv(variable);
  return (value != nullptr ? std::stoull(value) : otherwise) << 20;
}

// Owns a temporary folder with one generated stream, the script that plays it back (tool), the
// Python pipeline around that script, and the workspace handed to run_engine. The paths it returns
// are good only while the object lives, since the destructor deletes the folder.
class Stream {
 public:
  explicit Stream(Kind kind) {
    ombrix::platform::ignore_sigpipe();
    std::string pattern = (fs::temp_directory_path() / "ombrix-bench-XXXXXX").string();
    // mkdtemp replaces the X's in place, so it needs the string's own writable buffer; dir_ must
    // be taken from the pattern after this call.
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    dir_ = pattern;
    fs::create_directories(dir_ / "workspace" / "work");

    const uintmax_t target = mib_from("ENGINE_RUN_MB", 100);
    std::ofstream out(dir_ / "stream.jsonl", std::ios::binary);
    // The fixed seed keeps the stream the same from one run to the next, so that figures can be
    // compared.
    std::mt19937 random(7);
    if (kind == kClaude) {
      out << R"({"type":"system","subtype":"init","cwd":"/tmp/work","session_id":"5f0c8a","tools":["mcp__ombrix__search"],"mcp_servers":[{"name":"ombrix","status":"connected"}],"model":"claude-sonnet"})"
          << '\n';
      // The size is checked between turns, so no turn is cut short and the file ends somewhat
      // above the target. size_ therefore comes from the finished file and not from the target.
      for (int n = 0; out.tellp() < static_cast<std::streamoff>(target); ++n) write_turn(out, random, n);
      out << R"({"type":"result","subtype":"success","is_error":false,"duration_ms":81234,"num_turns":16,"result":"done","session_id":"5f0c8a"})"
          << '\n';
    } else {
      out << R"({"type":"thread.started","thread_id":"0199a213-81c0-7800-8aa1-bbab2a035a53"})" << '\n';
      for (int n = 0; out.tellp() < static_cast<std::streamoff>(target); ++n) write_codex_turn(out, random, n);
      // The turns above end with agent messages too, but the answer BM_RunEngine expects is this
      // last one, "done", the same text as in the claude result event.
      out << R"({"type":"item.completed","item":{"id":"item_last","type":"agent_message","text":"done"}})" << '\n'
          << R"({"type":"turn.completed","usage":{"input_tokens":1,"cached_input_tokens":0,"output_tokens":1}})"
          << '\n';
    }
    // Closing flushes the buffered tail; without it file_size could come out short.
    out.close();
    size_ = fs::file_size(dir_ / "stream.jsonl");

    // exec lets cat take the shell's place, so no extra process stands between the file and the
    // reader. The path goes in unquoted, so the temporary folder's path must have no spaces or
    // shell characters.
    write_script("tool", "exec cat " + (dir_ / "stream.jsonl").string());
    // The system's Python, not whatever wrapper comes first on the caller's PATH.
    write_script("python-loop", "PATH=/usr/bin:/bin\n" + (dir_ / "tool").string() + " | python3 -c '" + kPythonLoop + "'");
  }
  // The error_code overload keeps a failed removal from throwing out of the destructor, which
  // would end the program.
  ~Stream() {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  [[nodiscard]] uintmax_t size() const { return size_; }
  [[nodiscard]] std::string script(const char* name) const { return (dir_ / name).string(); }
  [[nodiscard]] fs::path workspace() const { return dir_ / "workspace"; }

 private:
  // The unnamed ofstream is closed at the end of its statement, so the script is complete before
  // it is made executable. Linux refuses to execute a file that is still open for writing.
  void write_script(const char* name, const std::string& body) const {
    std::ofstream(dir_ / name) << "#!/bin/sh\n" << body << "\n";
    fs::permissions(dir_ / name, fs::perms::owner_all);
  }

  fs::path dir_;
  uintmax_t size_ = 0;
};

// Both statics are initialised on the first call, whichever kind is asked for, so that call writes
// both streams: 200 MiB by default. The benchmarks call it ahead of their timed loops, which keeps
// this work out of the figures.
const Stream& stream(Kind kind) {
  static const Stream claude(kClaude);
  static const Stream codex(kCodex);
  return kind == kClaude ? claude : codex;
}

// Peak resident memory of this process since the last reset, in kB.
long peak_rss_kb() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    // The line reads like "VmHWM:   20480 kB": substr(6) drops the field name, and stol skips the
    // blanks and stops before the unit.
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

// Writing 5 makes Linux set the high-water mark back to the present resident size. The mark
// otherwise only rises, and a later run would show the peak of an earlier one.
void reset_peak_rss() { std::ofstream("/proc/self/clear_refs") << "5"; }

long rss_kb() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

// Processor time of this process and its reaped children (the tool, Python), in
// seconds: unlike the wall time it hardly depends on what else the machine runs.
double cpu_seconds() {
  auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
  rusage self{}, children{};
  getrusage(RUSAGE_SELF, &self);
  // Counts only children that have ended and been waited for, with those they waited for in turn.
  // A child must be reaped before the second reading, or its time is missing from the difference.
  getrusage(RUSAGE_CHILDREN, &children);
  return seconds(self.ru_utime) + seconds(self.ru_stime) + seconds(children.ru_utime) + seconds(children.ru_stime);
}

ombrix::engines::Job bench_job(Kind kind) {
  ombrix::engines::Job job;
  job.token = "ommcp_bench";
  job.engine = &engine_of(kind);
  job.timeout_seconds = 600;
  return job;
}

const ombrix::url::Url& origin() {
  static const ombrix::url::Url url = std::get<ombrix::url::Url>(ombrix::url::Url::parse("http://127.0.0.1:9/"));
  return url;
}

// Runs the real run_engine with the scripted tool in place of the command-line program. The answer
// is compared with "done", so a run that stops early is reported as an error and not as a fast
// time.
void BM_RunEngine(benchmark::State& state) {
  const Kind kind = static_cast<Kind>(state.range(0));
  const Stream& s = stream(kind);
  ombrix::engines::EngineStatus status;
  status.path = s.script("tool");
  const double cpu_start = cpu_seconds();
  for (auto _ : state) {
    const auto outcome = ombrix::worker::run_engine(origin(), bench_job(kind), status, "/usr/bin:/bin", s.workspace());
    if (outcome != ombrix::engines::RunOutcome(std::string("done"))) state.SkipWithError("the run gave no answer");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * s.size()));
  state.counters["cpu_s_per_run"] = (cpu_seconds() - cpu_start) / static_cast<double>(state.iterations());
}
// The rate is based on wall time because the tool works in another process, whose processor time
// the library does not count by default. One iteration is one pass over the whole stream.
BENCHMARK(BM_RunEngine)->ArgName("codex")->Arg(kClaude)->Arg(kCodex)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void BM_PythonJsonLoads(benchmark::State& state) {
  const Stream& s = stream(static_cast<Kind>(state.range(0)));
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
    // The waiting happens in the condition: each call waits up to a second, and the loop goes
    // round while the child is still running.
    while (std::holds_alternative<ombrix::platform::StillRunning>(spawned->child.wait_for(1s))) {
    }
    // Gives the exit status, which for the pipeline is that of python3, its last command. It comes
    // before cpu_seconds() below, which sees only reaped children.
    const auto exit = spawned->child.kill_and_reap();
    if (!exit || !exit->success()) state.SkipWithError("the Python loop failed");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * s.size()));
  state.counters["cpu_s_per_run"] = (cpu_seconds() - cpu_start) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_PythonJsonLoads)->ArgName("codex")->Arg(kClaude)->Arg(kCodex)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// A tool that writes ENGINE_RUN_BIG_MB of claude assistant events (each one
// parsed) and then its result, or as many bytes without a line feed; the peak
// resident memory of the run above the resident memory just before it.
void BM_PeakMemory(benchmark::State& state) {
  const bool one_line = state.range(0) == 1;
  // Made once and shared by both variants; each then writes its own script to the same path.
  static const fs::path dir = [] {
    std::string pattern = (fs::temp_directory_path() / "ombrix-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    fs::create_directories(fs::path(pattern) / "workspace" / "work");
    return fs::path(pattern);
  }();
  const uintmax_t bytes = mib_from("ENGINE_RUN_BIG_MB", 1024);
  const std::string event =
      R"({"type":"assistant","message":{"id":"msg_1","type":"message","role":"assistant","model":"claude-sonnet","content":[{"type":"text","text":"an answer of a few words, caf\u00e9 and \"quotes\""}],"stop_reason":null},"session_id":"5f0c8a"})";
  // The added 1 is the line feed that yes puts after each event: with 255-byte events, 1 MiB would
  // be 1,048,576 / 256 = 4,096 lines. The other variant turns zero bytes into x and ends with
  // neither a line feed nor a result.
  const std::string body =
      one_line ? "head -c " + std::to_string(bytes) + " /dev/zero | tr '\\0' x\n"
               : "yes '" + event + "' | head -n " + std::to_string(bytes / (event.size() + 1)) + "\n" +
                     R"(echo '{"type":"result","subtype":"success","is_error":false,"result":"done"}')";
  const fs::path tool = dir / "tool";
  std::ofstream(tool) << "#!/bin/sh\n" << body << "\n";
  fs::permissions(tool, fs::perms::owner_all);
  ombrix::engines::EngineStatus status;
  status.path = tool.string();
  for (auto _ : state) {
    // The base is read and the mark reset right before the run, so that memory used by earlier
    // benchmarks does not count as part of this peak.
    const long before = rss_kb();
    reset_peak_rss();
    const auto outcome =
        ombrix::worker::run_engine(origin(), bench_job(kClaude), status, "/usr/bin:/bin", dir / "workspace");
    // The endless line holds no result event, so the expected outcome there is a failure of kind
    // engine_failed; the event stream must still give its answer.
    const auto expected = one_line ? ombrix::engines::RunOutcome(ombrix::engines::FailureKind::engine_failed)
                                   : ombrix::engines::RunOutcome(std::string("done"));
    if (outcome != expected) state.SkipWithError("unexpected outcome");
    // Both figures are reported and the rise is their difference: 20,000 before and a peak of
    // 26,000 mean 6,000 kB. They cover this process only, not the tool.
    state.counters["rss_before_kb"] = static_cast<double>(before);
    state.counters["peak_rss_kb"] = static_cast<double>(peak_rss_kb());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_PeakMemory)->ArgName("one_line")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
