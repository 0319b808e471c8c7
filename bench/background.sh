#!/usr/bin/env bash
# The program kept in the background against the program with its window, the
# same paired, idle program measured side by side in one run:
#
#   bench/background.sh [BUILD_DIR] [RUNS] [IDLE_SECONDS]   (defaults: build, 3, 60)
#
# Each run starts the program under a private Xvfb and session bus with a fresh
# HOME that is paired, keeps taking jobs when closed, and has a scripted claude
# that is ready, against a small loopback service that holds every claim for
# 20 seconds (an idle service, as the real one). It measures:
#   - cold start: the time from starting ombrix-desktop to the service seeing
#     GET /app, and the PSS of the whole process tree (WebKit's processes
#     included) two seconds after;
#   - the window closed: once the process has become the background host, the
#     PSS of its tree, and the CPU time (user + system) it uses over
#     IDLE_SECONDS, given per minute;
#   - reopening: the time from a later ombrix-desktop to GET /app, a window
#     that opens beside the background host.
# Then ombrix-desktop --quit ends both. Medians over the runs are printed with
# the ratios background / window and reopening / cold start.
set -euo pipefail

build=${1:-build}
runs=${2:-3}
idle=${3:-60}
program=$(realpath "$build/ombrix-desktop")
close_window=$(realpath "$(dirname "$0")/../tests/e2e/close_window.py")
settle=2
ticks=$(getconf CLK_TCK)

bench_name=background.sh
source "$(dirname "$0")/private-session.sh"

# Waits until the command succeeds, at most `seconds`.
wait_until() {  # seconds command...
  local seconds=$1; shift
  for _ in $(seq $(( seconds * 20 ))); do "$@" && return 0; sleep 0.05; done
  return 1
}

# The service: logs "<epoch seconds> <path>" for every request; reports are
# allowed, claims held 20 seconds and answered without a job.
cat >"$work/service.py" <<'PY'
import http.server, sys, time
log = open(sys.argv[1], "a", buffering=1)
class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    def answer(self, status, kind, body):
        self.send_response(status)
        self.send_header("Content-Type", kind)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)
    def do_GET(self):
        log.write("%.6f %s\n" % (time.time(), self.path))
        if self.path == "/api/health":
            self.answer(200, "application/json", b'{"ok":true}')
        elif self.path == "/app":
            self.answer(200, "text/html", b"<!doctype html><title>ombrix</title><h1>ombrix</h1>")
        else:
            self.answer(404, "text/plain", b"not found")
    def do_POST(self):
        log.write("%.6f %s\n" % (time.time(), self.path))
        self.rfile.read(int(self.headers.get("Content-Length", "0")))
        if self.path == "/api/assist/agent-claim":
            time.sleep(20)
            self.answer(200, "application/json", b"{}")
        elif self.path == "/api/assist/agent-report":
            self.answer(200, "application/json", b'{"allowed":true}')
        else:
            self.answer(200, "application/json", b"{}")
    def log_message(self, *args):
        pass
class Server(http.server.ThreadingHTTPServer):
    # A claim the program dropped when it quit or closed its window is no
    # fault of the measurement.
    def handle_error(self, request, client_address):
        pass
server = Server(("127.0.0.1", 0), Handler)
server.daemon_threads = True
open(sys.argv[2], "w").write("%d\n" % server.server_port)
server.serve_forever()
PY
start_service

# Sum of Pss over a process and all its descendants, in KiB.
tree() {
  ps -e -o pid=,ppid= | awk -v root="$1" '
    { parent[$1] = $2 }
    END {
      keep[root] = 1; changed = 1
      while (changed) { changed = 0; for (p in parent) if (!(p in keep) && (parent[p] in keep)) { keep[p] = 1; changed = 1 } }
      for (p in keep) print p
    }'
}
tree_pss() {
  local total=0 pss
  for p in $(tree "$1"); do
    pss=$(awk '/^Pss:/ { print $2 }' "/proc/$p/smaps_rollup" 2>/dev/null || true)
    total=$(( total + ${pss:-0} ))
  done
  echo "$total"
}
# CPU time (user + system) of the tree so far, in clock ticks.
tree_ticks() {
  local total=0 t
  for p in $(tree "$1"); do
    t=$(awk '{ sub(/^.*\) /, ""); print $12 + $13 }' "/proc/$p/stat" 2>/dev/null || true)
    total=$(( total + ${t:-0} ))
  done
  echo "$total"
}

# First logged time of `path` at or after `start`.
seen_at() {
  awk -v start="$1" -v path="$2" '$1 >= start && $2 == path { print $1; exit }' "$work/requests.log"
}
app_after() {  # start
  local app=""
  for _ in $(seq 1200); do
    app=$(seen_at "$1" /app)
    [ -n "$app" ] && { echo "$app"; return 0; }
    sleep 0.05
  done
  fail "the program never reached /app"
}

# The program's environment for the HOME of a run; the command follows.
run_env() {  # home
  echo env -i PATH="$PATH" HOME="$1" XDG_RUNTIME_DIR="$work" DISPLAY="$display" SHELL="$1/login-shell" \
    DBUS_SESSION_BUS_ADDRESS="$bus" NO_AT_BRIDGE=1 LANG=C.UTF-8 OMBRIX_URL="$origin"
}

is_background_host() {  # pid
  [ "$(readlink "/proc/$1/exe")" = "$program" ] && ! ps --ppid "$1" -o comm= | grep -q '^WebKit'
}

measure() {  # run
  local home="$work/home-$1"
  mkdir -p "$home/tools" "$home/.local/share/app.ombrix.desktop" "$home/.config/app.ombrix.desktop"
  printf '%s' '{"device":"7","token":"omdev_bbbbbbbbbbbbbbbbbbbbbbbb"}' >"$home/.local/share/app.ombrix.desktop/agents.json"
  printf '[agent-host]\nkeep-taking-jobs=true\n' >"$home/.config/app.ombrix.desktop/settings.ini"
  cat >"$home/tools/claude" <<'SH'
#!/bin/sh
case "$*" in
  --version) echo '2.1.31' ;;
  --help) echo '--output-format --mcp-config --strict-mcp-config --tools --allowedTools' ;;
  'auth status') echo '{"loggedIn":true,"authMethod":"claude.ai"}' ;;
esac
SH
  printf '#!/bin/sh\nprintf "__OMBRIX_PATH__%%s__OMBRIX_PATH__" "%s:/usr/bin:/bin"\n' "$home/tools" >"$home/login-shell"
  chmod +x "$home/tools/claude" "$home/login-shell"

  local start app pid
  start=$(date +%s.%N)
  # setsid replaces itself by the program: $! is the program's pid.
  $(run_env "$home") setsid "$program" >/dev/null 2>"$work/stderr-$1" &
  pid=$!
  pids+=("$pid")
  app=$(app_after "$start")
  sleep "$settle"
  local window_pss
  window_pss=$(tree_pss "$pid")

  local xid
  xid=$(DISPLAY="$display" xdotool search --onlyvisible --pid "$pid" | head -n1)
  [ -n "$xid" ] || fail "no window of the program"
  DISPLAY="$display" python3 "$close_window" "$xid"
  wait_until 60 is_background_host "$pid" || fail "the closed window's process did not become the background host"
  sleep "$settle"
  local background_pss t0 t1
  background_pss=$(tree_pss "$pid")
  t0=$(tree_ticks "$pid")
  sleep "$idle"
  t1=$(tree_ticks "$pid")

  local again reopened
  again=$(date +%s.%N)
  $(run_env "$home") setsid "$program" >/dev/null 2>>"$work/stderr-$1" &
  pids+=($!)
  reopened=$(app_after "$again")
  timeout 60 $(run_env "$home") "$program" --quit >/dev/null 2>&1 || fail "--quit did not end the program"
  wait "$pid" 2>/dev/null || true

  awk -v s="$start" -v a="$app" -v w="$window_pss" -v b="$background_pss" -v c=$(( t1 - t0 )) -v hz="$ticks" \
    -v i="$idle" -v r0="$again" -v r1="$reopened" \
    'BEGIN { printf "%.1f %d %d %.4f %.1f\n", (a - s) * 1000, w, b, c / hz * 60 / i, (r1 - r0) * 1000 }' \
    >>"$work/results"
}

for run in $(seq "$runs"); do measure "$run"; done

median() {  # column
  awk -v c="$1" '{ print $c }' "$work/results" | sort -g |
    awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

cold=$(median 1) window=$(median 2) background=$(median 3) cpu=$(median 4) reopen=$(median 5)
echo "runs: $runs, idle: ${idle} s (medians)"
printf "%-34s %10d KiB (%.1f MiB)\n" "window on the web app, tree PSS" "$window" "$(awk -v k="$window" 'BEGIN { print k / 1024 }')"
printf "%-34s %10d KiB (%.1f MiB)\n" "background, tree PSS" "$background" "$(awk -v k="$background" 'BEGIN { print k / 1024 }')"
printf "%-34s %10.3f\n" "ratio background / window" "$(awk -v b="$background" -v w="$window" 'BEGIN { print b / w }')"
printf "%-34s %10.4f s\n" "background CPU per idle minute" "$cpu"
printf "%-34s %10.1f ms\n" "cold start to /app" "$cold"
printf "%-34s %10.1f ms\n" "reopening to /app" "$reopen"
printf "%-34s %10.3f\n" "ratio reopening / cold start" "$(awk -v r="$reopen" -v c="$cold" 'BEGIN { print r / c }')"
