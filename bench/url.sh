#!/usr/bin/env bash
# URL parsing throughput of our parser (bench_url) beside Node's new URL()
# (bench/url-node.mjs), on the same WPT inputs, and the ratio of the two.
# Usage: bench/url.sh [build directory]   (default: build)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="${1:-${BUILD:-$here/../build}}"
bench="$build/bench/bench_url"
if [[ ! -x "$bench" ]]; then
  cmake --build "$build" --target bench_url >/dev/null
fi

# One line per data set: ours, Node's, and the ratio. Each side is the best of
# five half-second windows, so that other load on the machine counts less.
compare() {
  local filter="$1" mode="$2" label="$3"
  local ours_json node_json
  ours_json="$("$bench" --benchmark_filter="^${filter}(/|\$)" --benchmark_min_time=0.5 \
    --benchmark_repetitions=5 --benchmark_format=json 2>/dev/null)"
  node_json="$(node "$here/url-node.mjs" "$mode" 5)"
  OURS="$ours_json" NODE="$node_json" LABEL="$label" node -e '
    const ours = Math.max(...JSON.parse(process.env.OURS).benchmarks
      .filter((b) => b.run_type === "iteration").map((b) => b.urls_per_second));
    const node = JSON.parse(process.env.NODE);
    const fmt = (n) => Math.round(n).toLocaleString("en-US").padStart(11);
    console.log(`${process.env.LABEL.padEnd(32)} ours ${fmt(ours)} URLs/s   ` +
      `node ${node.node} ${fmt(node.urls_per_second)} URLs/s   ` +
      `ratio ${(ours / node.urls_per_second).toFixed(2)}x`);
  '
}

compare BM_ParseWptInputs all "every urltestdata.json input"
compare BM_ParseWptValidInputs valid "the inputs that parse"
