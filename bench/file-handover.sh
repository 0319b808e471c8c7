#!/usr/bin/env bash
# Time and memory of the program to hand a pasted file to the web app, against
# the file's size.
#
#   bench/file-handover.sh [BUILD_DIR] [RUNS] [MIB]     (defaults: build, 5, 100)
#
# Each run starts the program under a private Xvfb and session bus with a fresh
# HOME against a small loopback service whose page reports each paste's files
# (POST /report), lets it settle, puts a file of MIB MiB of random bytes on the
# clipboard as a file manager copies it (the tests' helper, transfer-source),
# resets the kernel's peak-memory mark of the program's process and presses
# Ctrl+V. It measures the time from the key to the page's paste event holding
# the whole file as a File (its bytes fetched into a Blob), and how far the
# program's peak
# resident memory (VmHWM) rose above its resident memory before the paste;
# WebKit's web process, which holds the page's copy of the file, is shown
# beside it. Medians over the runs, and the rise as a multiple of the file.
set -euo pipefail

build=${1:-build}
runs=${2:-5}
mib=${3:-100}
program=$(realpath "$build/ombrix-desktop")
source_tool=$(realpath "$build/tests/transfer-source")
settle=2

bench_name=file-handover.sh
source "$(dirname "$0")/private-session.sh"

# The service: the web app's page reports the files a paste carries, once
# their bytes are read; "<epoch seconds> <json>" a line.
cat >"$work/service.py" <<'PY'
import http.server, sys, time
log = open(sys.argv[1], "a", buffering=1)
PAGE = b"""<!doctype html><title>ombrix</title>
<div id="field" contenteditable="true">paste here</div>
<script>
document.addEventListener('paste', async (event) => {
  const files = [...event.clipboardData.files];
  if (files.length === 0) return;
  event.preventDefault();
  fetch('/report', { method: 'POST', body: JSON.stringify({ read: files[0].size }) });
});
addEventListener('load', () => document.getElementById('field').focus());
</script>"""
class Handler(http.server.BaseHTTPRequestHandler):
    def answer(self, status, kind, body):
        self.send_response(status)
        self.send_header("Content-Type", kind)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)
    def do_GET(self):
        if self.path == "/api/health":
            return self.answer(200, "application/json", b'{"ok":true}')
        if self.path == "/app":
            log.write("%.6f app\n" % time.time())
            return self.answer(200, "text/html", PAGE)
        self.answer(404, "text/plain", b"not found")
    def do_POST(self):
        body = self.rfile.read(int(self.headers.get("Content-Length", "0")))
        log.write("%.6f %s\n" % (time.time(), body.decode()))
        self.answer(204, "text/plain", b"")
    def log_message(self, *args):
        pass
server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
open(sys.argv[2], "w").write("%d\n" % server.server_port)
server.serve_forever()
PY
start_service

file="$work/handed.bin"
head -c "$((mib << 20))" /dev/urandom >"$file"
size=$(stat -c %s "$file")

kib() { awk -v f="$1:" '$1 == f { print $2 }' "/proc/$2/status"; }

# The web process of the program (WebKit's WebKitWebProcess under it).
web_process() {
  ps -e -o pid=,ppid=,comm= | awk -v root="$1" '
    { parent[$1] = $2; name[$1] = $3 }
    END { for (p in name) { q = p; while (q in parent && q != root && q > 1) q = parent[q]
          if (q == root && name[p] ~ /WebProces/) print p } }' | head -n1
}

measure() {  # run
  local run=$1 home="$work/home-$run"
  mkdir -p "$home"
  local lines_before
  lines_before=$(wc -l <"$work/requests.log")
  env -i PATH="$PATH" HOME="$home" XDG_RUNTIME_DIR="$work" DISPLAY="$display" \
    DBUS_SESSION_BUS_ADDRESS="$bus" NO_AT_BRIDGE=1 LANG=C.UTF-8 OMBRIX_URL="$origin" \
    setsid "$program" >/dev/null 2>"$work/program-$run.err" &
  local pid=$!
  for _ in $(seq 600); do
    tail -n +"$((lines_before + 1))" "$work/requests.log" | grep -q ' app$' && break
    sleep 0.05
  done
  sleep "$settle"
  env DISPLAY="$display" DBUS_SESSION_BUS_ADDRESS="$bus" NO_AT_BRIDGE=1 \
    setsid "$source_tool" files "$file" >"$work/source-$run" 2>/dev/null &
  local source_pid=$!
  wait_for_file "$work/source-$run" 20
  local window
  window=$(DISPLAY="$display" xdotool search --onlyvisible --pid "$pid" | head -n1)
  [ -n "$window" ] || fail "no window of the program"
  local web
  web=$(web_process "$pid")
  echo 5 >"/proc/$pid/clear_refs"
  [ -n "$web" ] && echo 5 >"/proc/$web/clear_refs"
  local rss_before web_before
  rss_before=$(kib VmRSS "$pid")
  web_before=$( [ -n "$web" ] && kib VmRSS "$web" || echo 0)
  lines_before=$(wc -l <"$work/requests.log")
  local start
  start=$(date +%s.%N)
  DISPLAY="$display" xdotool windowfocus --sync "$window" key --clearmodifiers ctrl+v
  local reported=""
  for _ in $(seq 1200); do
    reported=$(tail -n +"$((lines_before + 1))" "$work/requests.log" | grep '"read"' | head -n1 || true)
    [ -n "$reported" ] && break
    sleep 0.01
  done
  [ -n "$reported" ] || fail "the page never reported the file (run $run)"
  local peak web_peak
  peak=$(kib VmHWM "$pid")
  web_peak=$( [ -n "$web" ] && kib VmHWM "$web" || echo 0)
  echo "$reported" | awk -v s="$start" -v before="$rss_before" -v peak="$peak" -v wb="$web_before" \
    -v wp="$web_peak" -v size="$size" '{
      split($0, parts, "\"read\":"); read = parts[2] + 0
      if (read != size) { print "read " read " of " size > "/dev/stderr"; exit 1 }
      printf "%.1f %d %d\n", ($1 - s) * 1000, (peak - before) * 1024, (wp - wb) * 1024 }' >>"$work/results"
  kill -- "-$source_pid" 2>/dev/null || true
  kill -TERM -- "-$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  kill -KILL -- "-$pid" 2>/dev/null || true
}

for run in $(seq "$runs"); do measure "$run"; done

median() {  # column
  awk -v c="$1" '{ print $c }' "$work/results" | sort -n |
    awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

echo "handing a file of $size bytes ($mib MiB) to the page: medians of $runs runs"
printf "%-34s %14s\n" "time from Ctrl+V to the page's File" "$(median 1) ms"
awk -v rise="$(median 2)" -v web="$(median 3)" -v size="$size" 'BEGIN {
  printf "%-34s %14d bytes  (%.3f x the file)\n", "program: peak rise above its RSS", rise, rise / size
  printf "%-34s %14d bytes  (%.3f x the file)\n", "web process: peak rise (its copy)", web, web / size }'
