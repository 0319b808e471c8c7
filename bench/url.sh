#!/usr/bin/env bash
# Our URL parser beside Node's new URL(input, base), doing the same work on the
# same inputs (the WPT URL test data's inputs that parse): the base text parsed
# for every input, href read, CPU time of the whole process, the best of nine
# half-second windows after a one-second warm-up (bench_url's BM_NewUrlWptValid
# and bench/url-node.mjs). The two run in turn, ROUNDS times (default 4), the
# order swapped each round, so that a change in the machine's load meets both.
# Usage: bench/url.sh [build directory]   (default: build)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="${1:-${BUILD:-$here/../build}}"
bench="$build/bench/bench_url"
rounds="${ROUNDS:-4}"
if [[ ! -x "$bench" ]]; then
  cmake --build "$build" --target bench_url >/dev/null
fi

ours() {
  "$bench" --benchmark_filter='^BM_NewUrlWptValid(/|$)' --benchmark_repetitions=9 \
    --benchmark_format=json 2>/dev/null
}
theirs() { node "$here/url-node.mjs" 9; }

results=()
for ((round = 1; round <= rounds; ++round)); do
  if ((round % 2)); then
    o="$(ours)"; n="$(theirs)"
  else
    n="$(theirs)"; o="$(ours)"
  fi
  results+=("$(OURS="$o" NODE="$n" node -e '
    const ours = Math.max(...JSON.parse(process.env.OURS).benchmarks
      .filter((b) => b.run_type === "iteration").map((b) => b.urls_per_second));
    const node = JSON.parse(process.env.NODE);
    console.log(JSON.stringify({ ours, node: node.urls_per_second, version: node.node }));
  ')")
done

ROUNDS_JSON="$(printf '%s\n' "${results[@]}")" node -e '
  const rounds = process.env.ROUNDS_JSON.trim().split("\n").map((l) => JSON.parse(l));
  const fmt = (n) => Math.round(n).toLocaleString("en-US").padStart(11);
  rounds.forEach((r, i) => console.log(
    `round ${i + 1}   ours ${fmt(r.ours)} URLs/s   node ${fmt(r.node)} URLs/s   ` +
    `ratio ${(r.ours / r.node).toFixed(2)}x`));
  const ours = Math.max(...rounds.map((r) => r.ours));
  const node = Math.max(...rounds.map((r) => r.node));
  const ratios = rounds.map((r) => r.ours / r.node);
  console.log(`best       ours ${fmt(ours)} URLs/s   node ${fmt(node)} URLs/s   ` +
    `ratio ${(ours / node).toFixed(2)}x  (rounds ${Math.min(...ratios).toFixed(2)}x` +
    `–${Math.max(...ratios).toFixed(2)}x, node ${rounds[0].version})`);
'
