# Sourced by the scripts that run the gateway simulator: start_gateway FOLDER
# COMMAND... runs COMMAND (the simulator with its options) in the background,
# its output in FOLDER/gateway.out and FOLDER/gateway.err, and waits (at most
# 5 s) for its line "udptalvane-gateway listening on 127.0.0.1:PORT" (with
# "DTLS " before the address for a DTLS simulator). Sets
# gateway_pid and port; when the simulator does not start, returns 1 with
# gateway_pid and port empty.
start_gateway() {
  local folder=$1
  shift
  # The files exist before the simulator starts: its own redirections are
  # made in the background, maybe after the first look below.
  : > "$folder/gateway.out"
  : > "$folder/gateway.err"
  "$@" >> "$folder/gateway.out" 2>> "$folder/gateway.err" &
  gateway_pid=$!
  port=""
  for _ in $(seq 1 50); do
    port=$(sed -n 's/^udptalvane-gateway listening on \(DTLS \)\{0,1\}127\.0\.0\.1:\([0-9][0-9]*\)$/\2/p' "$folder/gateway.out")
    [ -n "$port" ] && return 0
    kill -0 "$gateway_pid" 2> /dev/null || break
    sleep 0.1
  done
  kill "$gateway_pid" 2> /dev/null || true
  wait "$gateway_pid" 2> /dev/null || true
  gateway_pid=""
  port=""
  return 1
}
