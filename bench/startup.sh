#!/usr/bin/env bash
# Start-up time and memory of the program, side by side with the floor program
# (bench/startup-floor.c: the least a GTK + WebKitGTK program does to show a
# local page that checks the service and hands over to /app).
#
#   bench/startup.sh [BUILD_DIR] [RUNS] [ROUNDS]     (defaults: build, 5, 4)
#
# Each run starts the program under a private Xvfb and session bus with a fresh
# HOME and measures, against a small loopback service: the time from the start
# to the service seeing GET /api/health and GET /app, and the proportional set
# size (PSS) of the whole process tree, WebKit's helper processes included,
# two seconds after GET /app. The two programs take turns, run by run. A round
# is RUNS runs of each; its medians are printed with their ratios (program /
# floor), then the best round's: the machine is shared, and the round that
# others disturbed least is the closest to what the program itself costs.
set -euo pipefail

build=${1:-build}
runs=${2:-5}
rounds=${3:-4}
program=$(realpath "$build/ombrix-desktop")
floor=$(realpath "$build/startup-floor")
settle=2

bench_name=startup.sh
source "$(dirname "$0")/private-session.sh"

# The service: logs "<epoch seconds> <path>" for every request.
cat >"$work/service.py" <<'PY'
import http.server, sys, time
log = open(sys.argv[1], "a", buffering=1)
class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        log.write("%.6f %s\n" % (time.time(), self.path))
        if self.path == "/api/health":
            body, kind, status = b'{"ok":true}', "application/json", 200
        elif self.path == "/app":
            body, kind, status = b"<!doctype html><title>ombrix</title><h1>ombrix</h1>", "text/html", 200
        else:
            body, kind, status = b"not found", "text/plain", 404
        self.send_response(status)
        self.send_header("Content-Type", kind)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)
    def log_message(self, *args):
        pass
server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
open(sys.argv[2], "w").write("%d\n" % server.server_port)
server.serve_forever()
PY
python3 "$work/service.py" "$work/requests.log" "$work/port" &
pids+=($!)
wait_for_file "$work/port" 20
origin="http://127.0.0.1:$(head -n1 "$work/port")"

# Sum of Pss over a process and all its descendants, in KiB.
tree_pss() {
  local tree
  tree=$(ps -e -o pid=,ppid= | awk -v root="$1" '
    { parent[$1] = $2 }
    END {
      keep[root] = 1; changed = 1
      while (changed) { changed = 0; for (p in parent) if (!(p in keep) && (parent[p] in keep)) { keep[p] = 1; changed = 1 } }
      for (p in keep) print p
    }')
  local total=0 pss
  for p in $tree; do
    pss=$(awk '/^Pss:/ { print $2 }' "/proc/$p/smaps_rollup" 2>/dev/null || true)
    total=$(( total + ${pss:-0} ))
  done
  echo "$total"
}

# First logged time of `path` at or after `start`.
seen_at() {
  awk -v start="$1" -v path="$2" '$1 >= start && $2 == path { print $1; exit }' "$work/requests.log"
}

measure() {  # name binary round run
  local name=$1 binary=$2 round=$3 run=$4
  local home="$work/home-$name-$round-$run"
  mkdir -p "$home"
  local start
  start=$(date +%s.%N)
  env -i PATH="$PATH" HOME="$home" XDG_RUNTIME_DIR="$work" DISPLAY="$display" \
    DBUS_SESSION_BUS_ADDRESS="$bus" NO_AT_BRIDGE=1 LANG=C.UTF-8 OMBRIX_URL="$origin" \
    setsid "$binary" >/dev/null 2>&1 &
  local pid=$!
  local app=""
  for _ in $(seq 600); do
    app=$(seen_at "$start" /app)
    [ -n "$app" ] && break
    sleep 0.05
  done
  if [ -z "$app" ]; then echo "startup.sh: $name never reached /app" >&2; kill -- "-$pid"; exit 1; fi
  local health
  health=$(seen_at "$start" /api/health)
  sleep "$settle"
  local pss
  pss=$(tree_pss "$pid")
  kill -TERM -- "-$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  sleep 0.5
  kill -KILL -- "-$pid" 2>/dev/null || true
  awk -v s="$start" -v h="$health" -v a="$app" -v m="$pss" -v n="$name" \
    'BEGIN { printf "%s %.1f %.1f %d\n", n, (h - s) * 1000, (a - s) * 1000, m }' >>"$work/results-$round"
}

median() {  # round name column
  awk -v n="$2" -v c="$3" '$1 == n { print $c }' "$work/results-$1" | sort -n |
    awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# One round's table; its ratios (round, health, app, PSS) also go to ratios.
report() {  # round
  local round=$1
  echo "round $round of $rounds: $runs runs each (medians; times from start in ms, PSS of the process tree in KiB)"
  printf "%-8s %12s %12s %12s\n" "" "health ms" "app ms" "PSS KiB"
  for name in program floor; do
    printf "%-8s %12s %12s %12s\n" "$name" "$(median "$round" $name 2)" "$(median "$round" $name 3)" \
      "$(median "$round" $name 4)"
  done
  local ratios
  ratios=$(awk -v r="$round" -v ph="$(median "$round" program 2)" -v fh="$(median "$round" floor 2)" \
    -v pa="$(median "$round" program 3)" -v fa="$(median "$round" floor 3)" \
    -v pm="$(median "$round" program 4)" -v fm="$(median "$round" floor 4)" \
    'BEGIN { printf "%d %.3f %.3f %.3f", r, ph / fh, pa / fa, pm / fm }')
  echo "$ratios" >>"$work/ratios"
  echo "$ratios" | awk '{ printf "ratio    %12s %12s %12s\n", $2, $3, $4 }'
}

for round in $(seq "$rounds"); do
  for run in $(seq "$runs"); do
    measure program "$program" "$round" "$run"
    measure floor "$floor" "$round" "$run"
  done
  report "$round"
  echo
done

# The best round is the one whose program reached /app closest to the floor.
sort -k3,3n "$work/ratios" | head -n1 |
  awk '{ printf "best of %d rounds (round %d): ratio health %.3f, app %.3f, PSS %.3f\n", n, $1, $2, $3, $4 }' \
    n="$rounds"
