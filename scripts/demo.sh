#!/usr/bin/env bash
# The main job, end to end: builds the program and the gateway simulator,
# starts the simulator on a free loopback port, and plays the two example
# request-command files in console mode against it: first the identity of the
# gateway and of one device, then a loop of reads that is stopped with Q after
# a few seconds. Shows the log files the runs wrote, then stops the simulator
# and removes its temporary files. Every wait is bounded.
#
# With --window it starts the simulator on 127.0.0.1:20004 (the window's
# default port; another free port when that one is taken) and opens the
# window instead; closing the window stops the simulator.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

window=no
case "${1:-}" in
  "") ;;
  --window) window=yes ;;
  *)
    echo "Usage: scripts/demo.sh [--window]" >&2
    exit 2
    ;;
esac

build=build/demo
echo "== building udptalvane (with its window's module) and udptalvane-gateway in $build"
cmake -S . -B "$build" -G Ninja > /dev/null
cmake --build "$build" --target udptalvane udptalvane-gateway
program="$root/$build/src/udptalvane"
gateway="$root/$build/tools/udptalvane-gateway"

work=$(mktemp -d "${TMPDIR:-/tmp}/udptalvane-demo.XXXXXX")
gateway_pid=""
cleanup() {
  cd "$root"
  if [ -n "$gateway_pid" ] && kill -0 "$gateway_pid" 2> /dev/null; then
    kill -TERM "$gateway_pid" 2> /dev/null || true
    wait "$gateway_pid" 2> /dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

# The simulator on 127.0.0.1 and the port given (0: a free one).
# shellcheck source=scripts/start-gateway.sh
. "$root/scripts/start-gateway.sh"
start_demo_gateway() {
  start_gateway "$work" "$gateway" --address 127.0.0.1 --port "$1" || return 1
  head -n 1 "$work/gateway.out"
}

if [ "$window" = yes ]; then
  echo "== starting the gateway simulator on 127.0.0.1:20004"
  if ! start_demo_gateway 20004; then
    echo "demo: port 20004 is taken ($(cat "$work/gateway.err")); a free port instead"
    start_demo_gateway 0 || { cat "$work/gateway.err" >&2; exit 1; }
  fi
  echo "== opening the window: Connect to 127.0.0.1, port $port, then Get Device List"
  status=0
  "$program" || status=$?
  echo "== the window ended with status $status; stopping the gateway simulator"
  exit "$status"
fi

echo "== starting the gateway simulator on 127.0.0.1 (a free port)"
if ! start_demo_gateway 0; then
  echo "demo: the gateway simulator did not start:" >&2
  cat "$work/gateway.err" >&2
  exit 1
fi

# A copy of an example request file that names the simulator's port; the
# CR LF line ends stay as they are.
copy_example() {
  local name=$1
  sed "s/^GWIPADDR=127\.0\.0\.1,20004\r\$/GWIPADDR=127.0.0.1,$port\r/" "$root/examples/$name" > "$work/$name"
  if ! grep -q "^GWIPADDR=127\.0\.0\.1,$port"$'\r'"\$" "$work/$name"; then
    echo "demo: examples/$name has no line GWIPADDR=127.0.0.1,20004" >&2
    exit 1
  fi
}

cd "$work"

echo
echo "== udptalvane -f identify-gateway.txt (one pass; a key ends it)"
copy_example identify-gateway.txt
(sleep 1; printf x) | timeout 60 "$program" -f identify-gateway.txt
echo
echo
echo "== udptalvane -f loop-read-pv.txt (a loop; Q after 3 s, then a key)"
copy_example loop-read-pv.txt
(sleep 3; printf q; sleep 1; printf x) | timeout 60 "$program" -f loop-read-pv.txt
echo
echo
for log in identify-gateway.log loop-read-pv.log; do
  echo "== the log file $log"
  tr -d '\r' < "$log"
done

echo "== stopping the gateway simulator"
kill -TERM "$gateway_pid"
wait "$gateway_pid" || true
gateway_pid=""
echo "== demo done"
