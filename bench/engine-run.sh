#!/usr/bin/env bash
# Reading 100 MB claude and codex event streams that a scripted tool writes as
# fast as it can: run_engine (bench_engine_run) beside a Python loop doing
# json.loads on each line of the same stream through a pipe, in one run with
# the repetitions of all four interleaved; the best of N of each, the ratio of
# the best times (target: at least 3) and the processor time of the best runs
# (which a loaded machine disturbs less than the wall time). Then the peak
# memory of a run whose tool writes a GiB of events, and of one whose tool
# writes a GiB without a line feed, above the resident memory just before the
# run (each in a process of its own; target: under 100 MiB).
# Usage: bench/engine-run.sh [build directory]   (default: build)
# ENGINE_RUN_MB sets the size of the streams in MiB (default 100),
# ENGINE_RUN_BIG_MB that of the memory runs (default 1024), ENGINE_RUN_N the
# number of repetitions (default 5).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="${1:-${BUILD:-$here/../build}}"
bench="$build/bench/bench_engine_run"
if [[ ! -x "$bench" ]]; then
  cmake --build "$build" --target bench_engine_run >/dev/null
fi
n="${ENGINE_RUN_N:-5}"

speed="$("$bench" --benchmark_filter='BM_RunEngine|BM_PythonJsonLoads' --benchmark_repetitions="$n" \
  --benchmark_enable_random_interleaving=true --benchmark_format=json 2>/dev/null)"
events="$("$bench" --benchmark_filter='BM_PeakMemory/one_line:0/' --benchmark_format=json 2>/dev/null)"
line="$("$bench" --benchmark_filter='BM_PeakMemory/one_line:1/' --benchmark_format=json 2>/dev/null)"
SPEED="$speed" EVENTS="$events" LINE="$line" N="$n" python3 - <<'PY'
import json, os
best = {}
for b in json.loads(os.environ["SPEED"])["benchmarks"]:
    if b.get("run_type") != "iteration" or b.get("error_occurred"):
        continue
    name = b["run_name"]
    if name not in best or b["real_time"] < best[name]["real_time"]:
        best[name] = b
mib = 1 << 20
n = os.environ["N"]
for label, arg in (("claude", "0"), ("codex", "1")):
    ours, python = best[f"BM_RunEngine/codex:{arg}/iterations:1/real_time"], best[f"BM_PythonJsonLoads/codex:{arg}/iterations:1/real_time"]
    print(f"{label} stream, best of {n}:")
    print(f"  run_engine          {ours['bytes_per_second'] / mib:7.1f} MiB/s ({ours['real_time'] / 1000:.2f} s a run)")
    print(f"  Python json.loads   {python['bytes_per_second'] / mib:7.1f} MiB/s ({python['real_time'] / 1000:.2f} s a run)")
    print(f"  ratio               {python['real_time'] / ours['real_time']:7.2f}x  (target >= 3.00)")
    print(f"  processor time      {ours['cpu_s_per_run']:7.2f} s against {python['cpu_s_per_run']:.2f} s "
          f"(ratio {python['cpu_s_per_run'] / ours['cpu_s_per_run']:.2f}x; tool and Python included)")
for label, env in (("a GiB of events", "EVENTS"), ("a GiB without a line feed", "LINE")):
    b = json.loads(os.environ[env])["benchmarks"][0]
    if b.get("error_occurred"):
        print(f"peak memory, {label}: {b.get('error_message')}")
        continue
    above = (b["peak_rss_kb"] - b["rss_before_kb"]) / 1024
    print(f"peak memory, {label:26s} {above:6.1f} MiB above the {b['rss_before_kb'] / 1024:.1f} MiB before it "
          f"({b['real_time'] / 1000:.1f} s; target < 100 MiB)")
PY
