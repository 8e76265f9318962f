#!/usr/bin/env bash
# Builds the Debian package, checks what it holds and what it depends on, and
# runs the programs from an unpacked copy of it.
#
# Needs cmake, ninja-build, a C++ compiler and dpkg (dpkg-deb). With dpkg-dev
# installed the run-time dependencies are read from the programs
# (dpkg-shlibdeps); without it they are the list in cmake/Packaging.cmake.
set -euo pipefail
cd "$(dirname "$0")/.."

build=build/package

fail() {
  echo "check-package: $*" >&2
  exit 1
}

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DUDPT_TESTS=OFF -DUDPT_BENCH=OFF
cmake --build "$build"
rm -f "$build"/udptalvane_*.deb
(cd "$build" && cpack -G DEB)

debs=("$build"/udptalvane_*.deb)
if [ ${#debs[@]} -ne 1 ] || [ ! -f "${debs[0]}" ]; then
  fail "expected one udptalvane_*.deb in $build"
fi
deb=${debs[0]}
echo "check-package: built $deb"

# What the package holds.
contents=$(dpkg-deb -c "$deb" | awk '{print $NF}' | sed 's|^\./|/|')
expect() {
  grep -Eq "^$1\$" <<<"$contents" || fail "missing from the package: $1"
}
expect /usr/bin/udptalvane
expect /usr/bin/udptalvane-gateway
expect '/usr/share/man/man1/udptalvane\.1(\.gz)?'
expect '/usr/share/man/man1/udptalvane-gateway\.1(\.gz)?'
expect '/usr/share/man/man5/udptalvane-requests\.5(\.gz)?'
expect '/usr/share/doc/udptalvane/examples/[^/]+\.txt'
window=no
if grep -q '^/usr/share/applications/udptalvane\.desktop$' <<<"$contents"; then
  window=yes
  for size in 16 32 48 64 128 256; do
    expect "/usr/share/icons/hicolor/${size}x${size}/apps/udptalvane\\.png"
  done
  expect /usr/share/icons/hicolor/scalable/apps/udptalvane\\.svg
else
  echo "check-package: no desktop entry (a build without the window)"
fi

# Its control data.
info=$(dpkg-deb -I "$deb")
field() {
  sed -n "s/^ $1: //p" <<<"$info"
}
[ "$(field Package)" = udptalvane ] || fail "Package is not udptalvane"
[ "$(field Version)" = 1.0.0 ] || fail "Version is '$(field Version)', not 1.0.0"
depends=$(field Depends)
[ -n "$depends" ] || fail "no Depends field"
grep -q 'libc6' <<<"$depends" || fail "Depends lacks libc6: $depends"
grep -q 'libstdc++6' <<<"$depends" || fail "Depends lacks libstdc++6: $depends"
if [ "$window" = yes ]; then
  grep -q 'libqt6widgets6' <<<"$depends" || fail "Depends lacks libqt6widgets6: $depends"
fi
echo "check-package: Depends: $depends"

# The programs, from an unpacked copy.
root=$(mktemp -d)
gateway_pid=""
cleanup() {
  if [ -n "$gateway_pid" ]; then kill "$gateway_pid" 2>/dev/null || true; fi
  rm -rf "$root"
}
trap cleanup EXIT
dpkg-deb -x "$deb" "$root"

"$root/usr/bin/udptalvane-gateway" --help | grep -q '^Usage: udptalvane-gateway' ||
  fail "udptalvane-gateway --help does not print its usage"

# --version is required. Standard input from /dev/null: a program that does
# not know the option yet prints the usage text and its prompt and ends at once
# instead of waiting for a key, and the check fails.
version=$(timeout 20 "$root/usr/bin/udptalvane" --version </dev/null 2>&1 || true)
grep -q 'UdpTalvane 1\.0' <<<"$version" ||
  fail "udptalvane --version does not print 'UdpTalvane 1.0'; it printed: $version"

# One console run against the packaged gateway on a free port.
"$root/usr/bin/udptalvane-gateway" --port 0 >"$root/gateway.out" &
gateway_pid=$!
port=""
for _ in $(seq 1 50); do
  port=$(sed -n 's/^udptalvane-gateway listening on 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$root/gateway.out")
  [ -n "$port" ] && break
  sleep 0.1
done
[ -n "$port" ] || fail "the packaged udptalvane-gateway did not start"
printf 'GWIPADDR=127.0.0.1,%s\r\n02 80 00 00\r\n' "$port" >"$root/run.txt"
status=0
run=$(cd "$root" && timeout 60 "$root/usr/bin/udptalvane" -f run.txt </dev/null 2>&1) || status=$?
[ "$status" -eq 0 ] || fail "udptalvane -f run.txt ended with status $status: $run"
[ "$(grep -c 'Response: HartMessage Header' <<<"$run")" -ge 2 ] ||
  fail "udptalvane -f run.txt did not show the session and the request with their responses: $run"

echo "package check passed"
