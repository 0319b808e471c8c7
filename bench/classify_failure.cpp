// Classifying failure texts that the tool controls: 1, 8 and 64 MiB of the
// shapes that cost a phrase search the most (many near misses of each phrase,
// "hit your " without "limit" on its line, many short lines that each start a
// plan-limit phrase). The time per MiB stays flat as the text grows when the
// cost is linear.

#include <benchmark/benchmark.h>

#include <string>

#include "engines/classify_failure.h"

namespace {

enum Shape { kHitYourL, kHitYourLines, kNearMisses, kCapitals };

std::string text_of(Shape shape, size_t bytes) {
  static const char* const kUnits[] = {"hit your l", "hit your \n", "usage limi rate limi quota 42 40 sign i ", "HIT YOUR L"};
  std::string text;
  text.reserve(bytes + 64);
  while (text.size() < bytes) text += kUnits[shape];
  text.resize(bytes);
  return text;
}

void BM_ClassifyFailure(benchmark::State& state) {
  const auto shape = static_cast<Shape>(state.range(0));
  const std::string text = text_of(shape, static_cast<size_t>(state.range(1)) << 20);
  for (auto _ : state) benchmark::DoNotOptimize(ombrix::engines::classify_failure(text));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ClassifyFailure)
    ->ArgNames({"shape", "mib"})
    ->ArgsProduct({{kHitYourL, kHitYourLines, kNearMisses, kCapitals}, {1, 8, 64}})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
