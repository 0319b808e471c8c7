# Sourced by the benchmarks that start the program: a scratch folder ($work),
# a private Xvfb ($display) and session bus ($bus), and the processes started
# in the background ($pids, each led its own group), all ended when the script
# ends. The sourcing script sets $bench_name first, for its messages.

work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill -- "-$pid" 2>/dev/null || kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

fail() { echo "$bench_name: $*" >&2; exit 1; }

wait_for_file() {  # path, seconds
  for _ in $(seq $(( $2 * 20 ))); do [ -s "$1" ] && return 0; sleep 0.05; done
  fail "timed out waiting for $1"
}

setsid Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
pids+=($!)
wait_for_file "$work/display" 20
display=":$(head -n1 "$work/display")"

setsid dbus-daemon --session --nofork --print-address=3 3>"$work/bus" 2>/dev/null &
pids+=($!)
wait_for_file "$work/bus" 20
bus=$(head -n1 "$work/bus")

# Starts the loopback service the sourcing script wrote to $work/service.py,
# which logs to its first argument and writes the port it listens on to its
# second, and sets $origin to its address.
start_service() {
  python3 "$work/service.py" "$work/requests.log" "$work/port" &
  pids+=($!)
  wait_for_file "$work/port" 20
  origin="http://127.0.0.1:$(head -n1 "$work/port")"
}
