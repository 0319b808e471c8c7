#!/usr/bin/env bash
# Start-up time and memory of the program, side by side with the floor program
# (bench/startup-floor.c: the least a GTK + WebKitGTK program does to show a
# local page that checks the service and hands over to /app) and, where
# `chromium` is installed, with the browser in app mode doing the same work
# (--app=<service>/splash, a page that checks /api/health and replaces itself
# with /app).
#
#   bench/startup.sh [BUILD_DIR] [RUNS]     (defaults: build, 15)
#   TRACES=N bench/startup.sh build 0       (only N traced starts of each)
#   BENCH_BROWSER= bench/startup.sh          (without the browser)
#
# Each start runs under a private Xvfb and session bus with a fresh HOME,
# against a small loopback service, and measures from the moment the program
# is executed: when the service sees GET /api/health and GET /app, and when
# /app has loaded (its load event asks the service for /app-loaded); then,
# two seconds later, the proportional set size (PSS) of the whole session of
# processes the start made (WebKit's and the browser's helpers included).
# The sides take turns, start by start, in an order that rotates, so that
# whatever else loads the machine falls on all of them alike; the medians of
# RUNS starts each and their ratios are printed. Then one more start of the
# program and of the floor with the debug trace on, its points in ms from
# the exec, side by side.
set -euo pipefail

build=${1:-build}
runs=${2:-15}
program=$(realpath "$build/ombrix-desktop")
floor=$(realpath "$build/startup-floor")
settle=2
browser=${BENCH_BROWSER-$(command -v chromium || true)}

bench_name=startup.sh
source "$(dirname "$0")/private-session.sh"

# The service: logs "<monotonic seconds> <path>" for every request.
cat >"$work/service.py" <<'PY'
import http.server, sys, time
log = open(sys.argv[1], "a", buffering=1)
# For the browser: what the floor's own page does.
SPLASH = b"""<!doctype html><title>splash</title><p>Connecting</p><script>
fetch('/api/health', {mode: 'no-cors', cache: 'no-store'}).then(() => location.replace('/app'));
</script>"""
APP = b"""<!doctype html><title>ombrix</title><h1>ombrix</h1><script>
addEventListener('load', () => fetch('/app-loaded', {cache: 'no-store'}));
</script>"""
class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    def do_GET(self):
        log.write("%.6f %s\n" % (time.monotonic(), self.path))
        if self.path == "/api/health":
            body, kind, status = b'{"ok":true}', "application/json", 200
        elif self.path == "/app":
            body, kind, status = APP, "text/html", 200
        elif self.path == "/splash":
            body, kind, status = SPLASH, "text/html", 200
        elif self.path == "/app-loaded":
            body, kind, status = b"", "text/plain", 200
        else:
            body, kind, status = b"not found", "text/plain", 404
        self.send_response(status)
        self.send_header("Content-Type", kind)
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Cache-Control", "no-store")
        self.end_headers()
        self.wfile.write(body)
    def log_message(self, *args):
        pass
class Server(http.server.ThreadingHTTPServer):
    def handle_error(self, request, client_address):
        pass  # a side ended with a connection open
server = Server(("127.0.0.1", 0), Handler)
open(sys.argv[2], "w").write("%d\n" % server.server_port)
server.serve_forever()
PY
start_service

# Executes the rest of its command line in a session of its own, after
# writing the monotonic clock's reading (in seconds) to $1: the zero of every
# time measured for that start.
cat >"$work/start.py" <<'PY'
import os, sys, time
os.setsid()
with open(sys.argv[1], "w") as f:
    f.write("%.6f\n" % time.monotonic())
os.execvp(sys.argv[2], sys.argv[2:])
PY

# Sum of Pss over every process of session `sid`, in KiB.
session_pss() {
  local total=0 pss p
  for p in $(ps -e -o pid=,sid= | awk -v sid="$1" '$2 == sid { print $1 }'); do
    pss=$(awk '/^Pss:/ { print $2 }' "/proc/$p/smaps_rollup" 2>/dev/null || true)
    total=$(( total + ${pss:-0} ))
  done
  echo "$total"
}

# First logged time of `path` at or after `start`.
seen_at() {
  awk -v start="$1" -v path="$2" '$1 >= start && $2 == path { print $1; exit }' "$work/requests.log"
}

# The command line of one side; $1 is the side, $2 its fresh home.
side_command() {
  case $1 in
    program) echo "$program" ;;
    floor) echo "$floor" ;;
    browser)
      # As root the browser refuses to run with its sandbox.
      local sandbox=""
      [ "$(id -u)" = 0 ] && sandbox=--no-sandbox
      echo "$browser $sandbox --no-first-run --disable-background-networking --disable-component-update" \
        "--disable-sync --user-data-dir=$2/browser --app=$origin/splash"
      ;;
  esac
}

# Starts one side with a fresh home and waits for /app to load; leaves the
# start's zero in $work/zero and its session id in $started. Extra
# environment (the trace switch) comes as further arguments.
start_side() {  # side home [VAR=value…]
  local name=$1 home=$2
  shift 2
  mkdir -p "$home"
  rm -f "$work/zero"
  # shellcheck disable=SC2046
  env -i PATH="$PATH" HOME="$home" XDG_RUNTIME_DIR="$work" DISPLAY="$display" \
    DBUS_SESSION_BUS_ADDRESS="$bus" NO_AT_BRIDGE=1 LANG=C.UTF-8 OMBRIX_URL="$origin" "$@" \
    python3 "$work/start.py" "$work/zero" $(side_command "$name" "$home") >"$home/out" 2>&1 &
  started=$!
  wait_for_file "$work/zero" 20
  zero=$(head -n1 "$work/zero")
  loaded=""
  for _ in $(seq 600); do
    loaded=$(seen_at "$zero" /app-loaded)
    [ -n "$loaded" ] && return 0
    sleep 0.05
  done
  echo "startup.sh: $name never loaded /app" >&2
  kill -KILL -- "-$started" 2>/dev/null || true
  exit 1
}

stop_side() {
  kill -TERM -- "-$started" 2>/dev/null || true
  wait "$started" 2>/dev/null || true
  for _ in $(seq 40); do
    [ -z "$(ps -e -o sid= | awk -v sid="$started" '$1 == sid')" ] && return 0
    sleep 0.05
  done
  kill -KILL -- "-$started" 2>/dev/null || true
}

measure() {  # side run
  local name=$1 run=$2
  start_side "$name" "$work/home-$name-$run"
  local health app
  health=$(seen_at "$zero" /api/health)
  app=$(seen_at "$zero" /app)
  sleep "$settle"
  local pss
  pss=$(session_pss "$started")
  stop_side
  awk -v z="$zero" -v h="$health" -v a="$app" -v l="$loaded" -v m="$pss" -v n="$name" \
    'BEGIN { printf "%s %.1f %.1f %.1f %d\n", n, (h - z) * 1000, (a - z) * 1000, (l - z) * 1000, m }' \
    >>"$work/results"
}

median() {  # side column
  awk -v n="$1" -v c="$2" '$1 == n { print $c }' "$work/results" | sort -n |
    awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

traces=${TRACES:-1}
sides=(program floor)
[ -n "$browser" ] && sides+=(browser)
[ -z "$browser" ] && echo "(no chromium: program and floor only)"
echo "load before: $(uptime)"
for run in $(seq "$runs"); do
  # Rotated, so that no side always comes first after another's exit.
  for i in $(seq 0 $(( ${#sides[@]} - 1 ))); do
    measure "${sides[$(( (run + i) % ${#sides[@]} ))]}" "$run"
  done
done
echo "load after:  $(uptime)"
echo

if [ "$runs" -gt 0 ]; then
echo "$runs starts each (medians; ms from exec, PSS of the start's processes in KiB)"
printf "%-10s %10s %10s %12s %10s\n" "" "health" "/app" "/app loaded" "PSS KiB"
for name in "${sides[@]}"; do
  printf "%-10s %10s %10s %12s %10s\n" "$name" "$(median $name 2)" "$(median $name 3)" "$(median $name 4)" \
    "$(median $name 5)"
done
for other in "${sides[@]:1}"; do
  awk -v o="$other" \
    -v ph="$(median program 2)" -v pa="$(median program 3)" -v pl="$(median program 4)" -v pm="$(median program 5)" \
    -v oh="$(median "$other" 2)" -v oa="$(median "$other" 3)" -v ol="$(median "$other" 4)" \
    -v om="$(median "$other" 5)" \
    'BEGIN { printf "%-10s %10.3f %10.3f %12.3f %10.3f\n", "÷ " o, ph / oh, pa / oa, pl / ol, pm / om }'
done
echo
fi

# One traced start of each: the trace's points and the service's requests,
# in ms from the exec.
traced() {  # side
  start_side "$1" "$work/home-$1-traced" G_MESSAGES_DEBUG=ombrix
  sleep 0.5
  stop_side
  {
    sed -n 's/.*start-up: \(.*\) at \([0-9.]*\) ms$/\2 \1/p' "$work/home-$1-traced/out" |
      awk -v z="$zero" '{ t = $1; $1 = ""; printf "%8.1f %s\n", t - z * 1000, substr($0, 2) }'
    awk -v z="$zero" '$1 >= z { printf "%8.1f service: GET %s\n", ($1 - z) * 1000, $2 }' "$work/requests.log" |
      head -n 3
  } | sort -n
}
for i in $(seq "$traces"); do
  traced program >"$work/trace-program"
  traced floor >"$work/trace-floor"
  echo "traced start $i (ms from exec): program, floor"
  pr -m -t -w 100 "$work/trace-program" "$work/trace-floor"
  echo
done
