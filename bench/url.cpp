// URL parsing throughput: every input of the WPT URL test data, parsed in a
// loop. bench/url.sh runs this beside bench/url-node.mjs (Node's new URL()).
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

// The same work as new URL(input, base) in Node: the base text is parsed each
// time too. With `valid_only`, the entries that should fail are left out (in
// Node each failure costs a thrown exception).
void parse_wpt_inputs(benchmark::State& state, bool valid_only) {
  std::vector<Entry> entries;
  for (const Entry& e : wpt_entries()) {
    if (!(valid_only && e.failure)) entries.push_back(e);
  }
  if (entries.empty()) {
    state.SkipWithError("cannot read testdata/wpt-url/urltestdata.json");
    return;
  }
  int64_t parsed = 0;
  for (auto _ : state) {
    for (const Entry& e : entries) {
      if (e.base) {
        const auto base = Url::parse(*e.base);
        if (const Url* base_url = as_url(base)) {
          auto result = Url::parse(e.input, base_url);
          benchmark::DoNotOptimize(result);
        }
      } else {
        auto result = Url::parse(e.input);
        benchmark::DoNotOptimize(result);
      }
    }
    parsed += static_cast<int64_t>(entries.size());
  }
  state.counters["urls_per_second"] =
      benchmark::Counter(static_cast<double>(parsed), benchmark::Counter::kIsRate);
}

void BM_ParseWptInputs(benchmark::State& state) { parse_wpt_inputs(state, false); }
BENCHMARK(BM_ParseWptInputs);

void BM_ParseWptValidInputs(benchmark::State& state) { parse_wpt_inputs(state, true); }
BENCHMARK(BM_ParseWptValidInputs);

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
