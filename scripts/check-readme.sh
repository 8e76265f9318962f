#!/usr/bin/env bash
# Runs the README's console quick-start as written, so that the README cannot
# drift from the programs: the indented lines after the README's marker
# "<!-- console quick-start" are run one by one from a scratch folder that
# looks like the checkout after scripts/demo.sh (examples/, and build/demo
# pointing at a build of the programs). Two things are rewritten, no more: a
# line that ends with "&" (the simulator) gets "--port 0" so it takes a free
# port, and the examples' GWIPADDR names that port. The other lines run with
# their input from a pipe, bounded in time. Each must end with status 0 and
# show the gateway's responses; the example's log file must be written.
#
#   scripts/check-readme.sh [BUILD]   BUILD: a build folder with the programs
#                                     (default build/demo, as scripts/demo.sh leaves it)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build=$(cd "${1:-build/demo}" && pwd)

fail() {
  echo "check-readme: $*" >&2
  exit 1
}

[ -x "$build/src/udptalvane" ] && [ -x "$build/tools/udptalvane-gateway" ] ||
  fail "no udptalvane and udptalvane-gateway in $build (run scripts/demo.sh, or name a build)"

# The quick-start lines: indented, after the marker, up to the first line
# that is neither indented nor empty; their comments cut off.
mapfile -t lines < <(awk '
  /^<!-- console quick-start/ { inside = 1; next }
  inside && /^    / { sub(/^    /, ""); sub(/[ \t]+#.*$/, ""); print; seen = 1; next }
  inside && /^[ \t]*$/ { next }
  inside && seen { exit }
' README.md)
[ ${#lines[@]} -ge 2 ] || fail "README.md has no console quick-start block after its marker"

work=$(mktemp -d "${TMPDIR:-/tmp}/udptalvane-readme.XXXXXX")
gateway_pid=""
cleanup() {
  if [ -n "$gateway_pid" ]; then
    kill -TERM "$gateway_pid" 2> /dev/null || true
    wait "$gateway_pid" 2> /dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
# shellcheck source=scripts/start-gateway.sh
. "$root/scripts/start-gateway.sh"
mkdir -p "$work/build"
ln -s "$build" "$work/build/demo"
cp -r "$root/examples" "$work/examples"
cd "$work"

for line in "${lines[@]}"; do
  echo "check-readme: \$ $line"
  if [[ "$line" == *"&" ]]; then
    [ -z "$gateway_pid" ] || fail "more than one background command"
    command=${line%&}
    start_gateway . bash -c "exec $command --port 0" || fail "the simulator did not start: $(cat gateway.err)"
    for example in examples/*.txt; do
      sed -i "s/^GWIPADDR=127\.0\.0\.1,20004\r\$/GWIPADDR=127.0.0.1,$port\r/" "$example"
    done
    grep -q "^GWIPADDR=127\.0\.0\.1,$port"$'\r'"\$" examples/identify-gateway.txt ||
      fail "examples/identify-gateway.txt has no line GWIPADDR=127.0.0.1,20004"
  else
    status=0
    output=$(printf 'x' | timeout 60 bash -c "$line" 2>&1) || status=$?
    printf '%s\n' "$output"
    [ "$status" -eq 0 ] || fail "ended with status $status: $line"
    [ "$(grep -c 'Response: HartMessage Header' <<<"$output")" -ge 3 ] ||
      fail "showed fewer than three responses of the gateway: $line"
  fi
done
[ -n "$gateway_pid" ] || fail "the quick-start starts no simulator"
[ -s identify-gateway.log ] || fail "the example wrote no identify-gateway.log"
echo "check-readme: the README's console quick-start ran as written"
