#!/usr/bin/env bash
# Builds the two Debian packages (udptalvane: the console program and the
# simulator; udptalvane-window: the window's module, desktop entry, icons and
# AppStream metadata), checks what they hold and depend on, runs lintian on
# each, desktop-file-validate on the desktop entry and appstreamcli on the
# metadata, and runs the programs from unpacked copies: the console package
# alone for a short session, then both for window mode.
#
# Needs cmake, ninja-build, a C++ compiler, dpkg-dev, file, lintian,
# desktop-file-utils and appstream (scripts/setup.sh installs them).
set -euo pipefail
cd "$(dirname "$0")/.."

build=build/package
version=1.0.0

fail() {
  echo "check-package: $*" >&2
  exit 1
}

for tool in dpkg-deb dpkg-buildflags lintian desktop-file-validate appstreamcli; do
  command -v "$tool" >/dev/null || fail "$tool is missing (scripts/setup.sh installs it)"
done

# Built as Debian builds its packages: its hardening flags, every one of them.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DUDPT_TESTS=OFF -DUDPT_BENCH=OFF \
  -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)" \
  -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" \
  -DCMAKE_MODULE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)"
cmake --build "$build"
rm -f "$build"/*.deb
(cd "$build" && cpack -G DEB)

arch=$(dpkg --print-architecture)
console_deb="$build/udptalvane_${version}_${arch}.deb"
window_deb="$build/udptalvane-window_${version}_${arch}.deb"
[ -f "$console_deb" ] || fail "missing $console_deb"
[ -f "$window_deb" ] || fail "missing $window_deb (a build without the window?)"
echo "check-package: built $console_deb and $window_deb"

# What each package holds.
contents_of() {
  dpkg-deb -c "$1" | awk '{print $NF}' | sed 's|^\./|/|'
}
console_contents=$(contents_of "$console_deb")
window_contents=$(contents_of "$window_deb")
expect() { # contents pattern
  grep -Eq "^$2\$" <<<"$1" || fail "missing from the package: $2"
}
refuse() { # contents pattern
  if grep -Eq "^$2\$" <<<"$1"; then fail "should not be in the package: $2"; fi
}
for path in /usr/bin/udptalvane /usr/bin/udptalvane-gateway /usr/bin/udptalvane-collector \
    '/usr/share/man/man1/udptalvane\.1\.gz' '/usr/share/man/man1/udptalvane-gateway\.1\.gz' \
    '/usr/share/man/man1/udptalvane-collector\.1\.gz' /usr/lib/systemd/system/udptalvane-collector.service \
    /usr/share/doc/udptalvane/examples/collector.toml \
    '/usr/share/man/man5/udptalvane-requests\.5\.gz' '/usr/share/doc/udptalvane/examples/[^/]+\.txt' \
    /usr/share/doc/udptalvane/copyright '/usr/share/doc/udptalvane/changelog\.gz'; do
  expect "$console_contents" "$path"
done
refuse "$console_contents" '/usr/share/(applications|icons|metainfo)/.*'
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
# The one library of the console package: the module a secured run (TLS,
# DTLS) loads; nothing else under /usr/lib but the collector's unit.
expect "$console_contents" "/usr/lib/$multiarch/udptalvane/udptalvane-secure\\.so"
refuse "$(grep -v "/usr/lib/$multiarch/udptalvane/udptalvane-secure\.so\$" <<<"$console_contents" |
          grep -v -E "^/usr/lib/systemd/(system/(udptalvane-collector\.service)?)?\$" |
          grep -v -E "^/usr/lib/($multiarch/(udptalvane/)?)?\$")" '/usr/lib/.*'
module=/usr/lib/$multiarch/udptalvane/udptalvane-window.so
for path in "$module" '/usr/share/applications/udptalvane\.desktop' \
    '/usr/share/metainfo/org\.example\.udptalvane\.metainfo\.xml' \
    /usr/share/doc/udptalvane-window/copyright '/usr/share/doc/udptalvane-window/changelog\.gz'; do
  expect "$window_contents" "$path"
done
for size in 16 32 48 64 128 256; do
  expect "$window_contents" "/usr/share/icons/hicolor/${size}x${size}/apps/udptalvane\\.png"
done
expect "$window_contents" '/usr/share/icons/hicolor/scalable/apps/udptalvane\.svg'
refuse "$window_contents" '/usr/bin/.*'

# Their control data.
field() { # deb field
  dpkg-deb -f "$1" "$2"
}
[ "$(field "$console_deb" Package)" = udptalvane ] || fail "the console package is not named udptalvane"
[ "$(field "$window_deb" Package)" = udptalvane-window ] || fail "the window package is not named udptalvane-window"
console_depends=$(field "$console_deb" Depends)
window_depends=$(field "$window_deb" Depends)
for library in libc6 libstdc++6; do
  grep -q "$library" <<<"$console_depends" || fail "udptalvane's Depends lacks $library: $console_depends"
done
# Capture files are written by the program itself.
if grep -q 'libpcap' <<<"$console_depends"; then fail "udptalvane depends on libpcap: $console_depends"; fi
if grep -qi 'qt' <<<"$console_depends"; then fail "udptalvane depends on Qt: $console_depends"; fi
grep -q "udptalvane (= $version)" <<<"$window_depends" ||
  fail "udptalvane-window does not depend on udptalvane (= $version): $window_depends"
grep -q libqt6widgets6 <<<"$window_depends" || fail "udptalvane-window's Depends lacks libqt6widgets6: $window_depends"
echo "check-package: udptalvane Depends: $console_depends"
echo "check-package: udptalvane-window Depends: $window_depends"

# lintian: no error and no warning on either package (informational notes
# are shown, and allowed).
for deb in "$console_deb" "$window_deb"; do
  echo "check-package: lintian $(basename "$deb")"
  lintian --fail-on error,warning --info "$deb" 2> >(grep -v 'running with root privileges' >&2) ||
    fail "lintian reports errors or warnings for $deb"
done

root=$(mktemp -d)
gateway_pid=""
cleanup() {
  if [ -n "$gateway_pid" ]; then kill "$gateway_pid" 2>/dev/null || true; fi
  rm -rf "$root"
}
trap cleanup EXIT

# The desktop entry and the metadata, as packaged.
dpkg-deb -x "$window_deb" "$root/window"
desktop-file-validate "$root/window/usr/share/applications/udptalvane.desktop" ||
  fail "desktop-file-validate finds faults in the desktop entry"
appstreamcli validate --no-net "$root/window/usr/share/metainfo/org.example.udptalvane.metainfo.xml" ||
  fail "appstreamcli finds faults in the AppStream metadata"

# The console package alone.
console="$root/console"
dpkg-deb -x "$console_deb" "$console"
if readelf -d "$console/usr/bin/udptalvane" | grep -qi 'qt'; then
  fail "udptalvane links Qt: $(readelf -d "$console/usr/bin/udptalvane" | grep NEEDED)"
fi
# Read whole before it is looked at: grep -q leaves at the first match, and a
# longer text would then meet a closed pipe.
gateway_usage=$("$console/usr/bin/udptalvane-gateway" --help)
grep -q '^Usage: udptalvane-gateway' <<<"$gateway_usage" ||
  fail "udptalvane-gateway --help does not print its usage"
gateway_version=$("$console/usr/bin/udptalvane-gateway" --version)
grep -q "^udptalvane-gateway (UdpTalvane) 1\\.0\$" <<<"$gateway_version" ||
  fail "udptalvane-gateway --version does not print its version"
# Standard input from /dev/null: a program that does not know the option
# prints the usage text and its prompt and ends at once instead of waiting for
# a key, and the check fails.
version_text=$(timeout 20 "$console/usr/bin/udptalvane" --version </dev/null 2>&1 || true)
grep -q 'UdpTalvane 1\.0' <<<"$version_text" ||
  fail "udptalvane --version does not print 'UdpTalvane 1.0'; it printed: $version_text"

# The collector: its example configuration is taken, and its unit passes
# systemd-analyze verify (its programs and man page found in the unpacked
# package).
"$console/usr/bin/udptalvane-collector" --check "$console/usr/share/doc/udptalvane/examples/collector.toml" ||
  fail "udptalvane-collector refuses its example configuration"
unit="$root/udptalvane-collector.service"
sed "s|/usr/bin/|$console/usr/bin/|g" "$console/usr/lib/systemd/system/udptalvane-collector.service" >"$unit"
MANPATH="$console/usr/share/man:" systemd-analyze verify "$unit" ||
  fail "systemd-analyze verify finds faults in udptalvane-collector.service"
echo "check-package: the collector's unit passes systemd-analyze verify"

# shellcheck source=scripts/start-gateway.sh
. scripts/start-gateway.sh
start_gateway "$root" "$console/usr/bin/udptalvane-gateway" --port 0 ||
  fail "the packaged udptalvane-gateway did not start: $(cat "$root/gateway.err")"
printf 'GWIPADDR=127.0.0.1,%s\r\n02,80,00,00\r\n' "$port" >"$root/run.txt"
status=0
run=$(cd "$root" && timeout 60 "$console/usr/bin/udptalvane" -f run.txt </dev/null 2>&1) || status=$?
[ "$status" -eq 0 ] || fail "udptalvane -f run.txt ended with status $status: $run"
[ "$(grep -c 'Response: HartMessage Header' <<<"$run")" -ge 2 ] ||
  fail "udptalvane -f run.txt did not show the session and the request with their responses: $run"
echo "check-package: the console package alone ran a session"

# Window mode: without the window package it says what is missing; with it
# the module is found (and, with no display here, says that instead).
no_display() {
  timeout 20 env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$@" </dev/null 2>&1
}
status=0
said=$(no_display "$console/usr/bin/udptalvane") || status=$?
[ "$status" -eq 1 ] || fail "window mode without its module ended with $status, not 1: $said"
grep -q 'its module cannot be loaded' <<<"$said" || fail "window mode without its module said: $said"
dpkg-deb -x "$window_deb" "$console"
status=0
said=$(no_display "$console/usr/bin/udptalvane") || status=$?
[ "$status" -eq 1 ] || fail "window mode without a display ended with $status, not 1: $said"
grep -q '^UdpTalvane: no display' <<<"$said" || fail "window mode with its module installed said: $said"
echo "check-package: window mode finds its module in $module"

echo "package check passed"
