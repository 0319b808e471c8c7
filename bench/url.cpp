// URL parsing throughput on the inputs of the WPT URL test data.
// bench/url.sh runs BM_NewUrlWptValid beside bench/url-node.mjs (Node's new URL()).
// Rates are per second of CPU time (Google Benchmark's default), which other
// load on the machine disturbs less than wall-clock time; url-node.mjs does the same.

#include <benchmark/benchmark.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/url.h"

namespace {

using ombrix::url::as_url;
using ombrix::url::Url;

struct Entry {
  std::string input;
  std::optional<std::string> base;
  bool failure = false;
};

const std::vector<Entry>& wpt_entries() {
  static const std::vector<Entry> entries = [] {
    std::ifstream file(std::string(OMBRIX_TESTDATA_DIR) + "/wpt-url/urltestdata.json",
                       std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    const auto data = nlohmann::json::parse(text.str(), nullptr, false);
    std::vector<Entry> out;
    if (data.is_discarded()) return out;
    for (const auto& entry : data) {
      if (!entry.is_object()) continue;
      Entry e{entry["input"].get<std::string>(), std::nullopt, entry.value("failure", false)};
      if (entry["base"].is_string()) e.base = entry["base"].get<std::string>();
      out.push_back(std::move(e));
    }
    return out;
  }();
  return entries;
}

// What new URL(input, base) does in Node, as bench/url-node.mjs runs it over
// the same inputs: the base text is parsed for every input that has one, then
// the input against it, and the result's href is read. Only the entries that
// parse take part (in Node each failure would cost a thrown exception).
// Counted in CPU time of the whole process, as process.cpuUsage() counts Node's.
void BM_NewUrlWptValid(benchmark::State& state) {
  std::vector<Entry> entries;
  for (const Entry& e : wpt_entries()) {
    if (!e.failure) entries.push_back(e);
  }
  if (entries.empty()) {
    state.SkipWithError("cannot read testdata/wpt-url/urltestdata.json");
    return;
  }
  size_t sink = 0;
  auto read_href = [&sink](const ombrix::url::ParseResult& result) {
    const Url* url = as_url(result);
    sink += url ? url->href().size() : 1;
  };
  int64_t parsed = 0;
  for (auto _ : state) {
    for (const Entry& e : entries) {
      if (!e.base) {
        read_href(Url::parse(e.input));
        continue;
      }
      const auto base = Url::parse(*e.base);
      if (const Url* base_url = as_url(base)) {
        read_href(Url::parse(e.input, base_url));
      } else {
        sink += 1;
      }
    }
    parsed += static_cast<int64_t>(entries.size());
  }
  benchmark::DoNotOptimize(sink);
  state.counters["urls_per_second"] =
      benchmark::Counter(static_cast<double>(parsed), benchmark::Counter::kIsRate);
}
// Half-second windows after a one-second warm-up, as url-node.mjs measures.
BENCHMARK(BM_NewUrlWptValid)->MeasureProcessCPUTime()->MinWarmUpTime(1.0)->MinTime(0.5);

// The parser alone: bases parsed once beforehand.
void BM_ParseWptInputsPreparsedBases(benchmark::State& state) {
  const auto& entries = wpt_entries();
  std::vector<std::optional<ombrix::url::ParseResult>> bases;
  for (const Entry& e : entries) {
    bases.push_back(e.base ? std::optional(Url::parse(*e.base)) : std::nullopt);
  }
  int64_t parsed = 0;
  for (auto _ : state) {
    for (size_t i = 0; i < entries.size(); ++i) {
      const Url* base = bases[i] ? as_url(*bases[i]) : nullptr;
      if (bases[i] && !base) continue;
      auto result = Url::parse(entries[i].input, base);
      benchmark::DoNotOptimize(result);
    }
    parsed += static_cast<int64_t>(entries.size());
  }
  state.counters["urls_per_second"] =
      benchmark::Counter(static_cast<double>(parsed), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ParseWptInputsPreparsedBases);

// A typical service URL, for the common case on its own.
void BM_ParseServiceUrl(benchmark::State& state) {
  for (auto _ : state) {
    auto result = Url::parse("https://ombrix.app/desktop/agents/pair?token=omdev_abc&device=42");
    benchmark::DoNotOptimize(result);
  }
  state.counters["urls_per_second"] = benchmark::Counter(
      static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ParseServiceUrl);

}  // namespace

BENCHMARK_MAIN();
