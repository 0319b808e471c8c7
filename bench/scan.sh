#!/usr/bin/env bash
# Time of one engine scan of two instantly answering scripted tools (bench_scan,
# six probe runs) beside a shell script that runs the same six commands one
# after the other, and the ratio of the two (target: at most 1.2).
# Usage: bench/scan.sh [build directory]   (default: build)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="${1:-${BUILD:-$here/../build}}"
bench="$build/bench/bench_scan"
if [[ ! -x "$bench" ]]; then
  cmake --build "$build" --target bench_scan >/dev/null
fi

# Repetitions of the two interleave at random, so a change in the machine's
# load falls on both sides alike.
json="$("$bench" --benchmark_repetitions=6 --benchmark_min_time=0.3 \
  --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true \
  --benchmark_format=json 2>/dev/null)"
JSON="$json" python3 - <<'PY'
import json, os
medians = {b["run_name"]: b["real_time"] for b in json.loads(os.environ["JSON"])["benchmarks"]
           if b.get("aggregate_name") == "median"}
scan, shell = medians["BM_ScanEngines"], medians["BM_ShellRunsTheSixProbes"]
print(f"scan of two tools   {scan:7.2f} ms (median of 6)")
print(f"shell, six commands {shell:7.2f} ms (median of 6)")
print(f"ratio               {scan / shell:7.2f}x  (target <= 1.20)")
PY
