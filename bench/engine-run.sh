#!/usr/bin/env bash
# Reading a 100 MB claude event stream that a scripted tool writes as fast as
# it can: run_engine (bench_engine_run) beside a Python loop doing json.loads on
# each line of the same stream through a pipe, in one run; their throughputs,
# the ratio (target: at least 1.5), the processor time each took (which a
# loaded machine disturbs less than the wall time) and the peak memory of the
# engine run.
# Usage: bench/engine-run.sh [build directory]   (default: build)
# ENGINE_RUN_MB sets the size of the stream in MiB (default 100).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="${1:-${BUILD:-$here/../build}}"
bench="$build/bench/bench_engine_run"
if [[ ! -x "$bench" ]]; then
  cmake --build "$build" --target bench_engine_run >/dev/null
fi

json="$("$bench" --benchmark_format=json 2>/dev/null)"
JSON="$json" python3 - <<'PY'
import json, os
runs = {b["run_name"].split("/")[0]: b for b in json.loads(os.environ["JSON"])["benchmarks"]}
ours, python = runs["BM_RunEngineOverTheStream"], runs["BM_PythonJsonLoadsOverTheStream"]
mib = 1 << 20
print(f"run_engine            {ours['bytes_per_second'] / mib:7.1f} MiB/s ({ours['real_time'] / 1000:.2f} s a run)")
print(f"Python json.loads     {python['bytes_per_second'] / mib:7.1f} MiB/s ({python['real_time'] / 1000:.2f} s a run)")
print(f"ratio                 {ours['bytes_per_second'] / python['bytes_per_second']:7.2f}x  (target >= 1.50)")
print(f"processor time a run  {ours['cpu_s_per_run']:7.2f} s against {python['cpu_s_per_run']:.2f} s "
      f"(ratio {python['cpu_s_per_run'] / ours['cpu_s_per_run']:.2f}x; tool and Python included)")
print(f"peak memory of a run  {ours['peak_rss_kb'] / 1024:7.1f} MiB resident "
      f"({ours['rss_before_kb'] / 1024:.1f} MiB before it)")
PY
