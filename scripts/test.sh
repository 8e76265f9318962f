#!/usr/bin/env bash
# Builds and runs every test: g++ (warnings are errors), clang with
# AddressSanitizer and UndefinedBehaviorSanitizer, a ThreadSanitizer build of
# the threaded tests, a short run of every fuzz target, a run of the README's
# console quick-start as written, and a check of the Debian packages.
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=$(nproc)
export QT_QPA_PLATFORM=offscreen

# Runs ctest and adds its counts to the totals (a failure ends the script):
# the tests that ran and passed, and those that skipped themselves (ctest
# counts those among the passed and lists them as "(Skipped)").
passed=0
skipped=0
run_ctest() {
  local log
  log=$(mktemp)
  ctest "$@" 2>&1 | tee "$log"
  local count skips
  count=$(grep -oE 'tests failed out of [0-9]+' "$log" | grep -oE '[0-9]+$' || true)
  skips=$(grep -cE '^[[:space:]]*[0-9]+ - .* \(Skipped\)$' "$log" || true)
  passed=$((passed + ${count:-0} - ${skips:-0}))
  skipped=$((skipped + ${skips:-0}))
  rm -f "$log"
}

echo "== g++ build"
cmake -S . -B build/gcc -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=g++ -DUDPT_WERROR=ON
cmake --build build/gcc -j "$jobs"
run_ctest --test-dir build/gcc -j "$jobs" --output-on-failure

echo "== clang build with AddressSanitizer and UndefinedBehaviorSanitizer"
cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_CXX_COMPILER=clang++ -DUDPT_WERROR=ON -DUDPT_SANITIZE=ON -DUDPT_BENCH=OFF
cmake --build build/asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  run_ctest --test-dir build/asan -j "$jobs" --output-on-failure

echo "== clang build with ThreadSanitizer (threaded tests)"
cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_CXX_COMPILER=clang++ -DUDPT_WERROR=ON -DUDPT_TSAN=ON -DUDPT_BENCH=OFF -DUDPT_WINDOW=OFF
cmake --build build/tsan -j "$jobs"
TSAN_OPTIONS=halt_on_error=1 run_ctest --test-dir build/tsan -j "$jobs" --output-on-failure -L '^(log|client|session|outputs|app|tools|e2e)$'

echo "== fuzz targets (clang, libFuzzer, sanitizers)"
cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_CXX_COMPILER=clang++ -DUDPT_WERROR=ON -DUDPT_SANITIZE=ON -DUDPT_FUZZ=ON \
  -DUDPT_TESTS=OFF -DUDPT_BENCH=OFF -DUDPT_WINDOW=OFF
cmake --build build/fuzz -j "$jobs"
for target in build/fuzz/fuzz/fuzz_*; do
  [ -x "$target" ] || continue
  name=$(basename "$target")
  corpus="build/fuzz/corpus/$name"
  mkdir -p "$corpus"
  seeds="fuzz/corpus/$name"
  [ -d "$seeds" ] || seeds=""
  echo "-- $name"
  "$target" -max_total_time=10 -timeout=5 -rss_limit_mb=2048 -print_final_stats=0 "$corpus" $seeds 2>&1 | tail -n 2
done

echo "== the README's console quick-start, as written"
scripts/check-readme.sh build/gcc

echo "== the Debian packages"
scripts/check-package.sh

echo "== all tests passed"
echo "summary: $passed passed, 0 failed, $skipped skipped"
