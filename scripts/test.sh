#!/usr/bin/env bash
# Builds everything and runs every test: unit and corpus tests, GL and GUI tests in a private X
# session, the unit tests again under AddressSanitizer + UndefinedBehaviorSanitizer, the player
# thread's tests under ThreadSanitizer, and short libFuzzer runs. Installs what it needs first.
# Ends with one line "N passed, N failed".
set -uo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
cd "$top"
jobs="$(nproc)"
werror=OFF
[ "${CI:-}" = true ] && werror=ON

bash scripts/setup.sh || exit 1

passed=0
failed=0
failures=()
# Runs ctest with the given arguments in a build folder and adds its counts to the totals.
run_ctest() {
  local dir="$1"; shift
  local log
  log="$(mktemp)"
  (cd "$dir" && ${RUNNER:-} ctest --output-on-failure "$@") 2>&1 | tee "$log"
  local line
  line="$(grep -E 'tests passed, [0-9]+ tests failed out of [0-9]+' "$log" | tail -n 1)"
  if [ -n "$line" ]; then
    local total bad
    total="$(echo "$line" | sed -E 's/.*out of ([0-9]+).*/\1/')"
    bad="$(echo "$line" | sed -E 's/.*tests passed, ([0-9]+) tests failed.*/\1/')"
    passed=$((passed + total - bad))
    failed=$((failed + bad))
    [ "$bad" -gt 0 ] && failures+=("$dir $*")
  elif grep -q 'No tests were found' "$log"; then
    :
  else
    failed=$((failed + 1))
    failures+=("$dir $* (ctest did not run)")
  fi
  rm -f "$log"
}

step() { echo; echo "=== $*"; }

step "Build (build/)"
if ! cmake -S . -B build -G Ninja -DKRY_WERROR=$werror >/dev/null || ! ninja -C build -j"$jobs"; then
  echo "0 passed, 1 failed"; exit 1
fi

step "Unit and corpus tests"
run_ctest build -j"$jobs" -L 'unit|corpus'

step "GL tests (one private X session)"
RUNNER="$top/scripts/x-session.sh" run_ctest build -L gl

step "GUI tests (each starts its own X session)"
run_ctest build -L gui --timeout 600

step "Sanitizer build (ASan + UBSan), unit tests"
if cmake -S . -B build-asan -G Ninja -DKRY_NO_UI=ON -DKRY_SANITIZE=ON -DKRY_WERROR=$werror >/dev/null \
   && ninja -C build-asan -j"$jobs"; then
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 run_ctest build-asan -j"$jobs" -L unit
else
  failed=$((failed + 1)); failures+=("sanitizer build")
fi

step "ThreadSanitizer build, player thread tests"
if cmake -S . -B build-tsan -G Ninja -DKRY_NO_UI=ON -DKRY_TSAN=ON -DKRY_WERROR=$werror >/dev/null \
   && ninja -C build-tsan -j"$jobs" unit_music_thread; then
  run_ctest build-tsan -R 'PlayerThread' -L unit
else
  failed=$((failed + 1)); failures+=("thread sanitizer build")
fi

step "Fuzz build (clang + libFuzzer), short runs"
# Only the fuzz targets (named fuzz_*) are built with clang; the rest is covered above.
if CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DKRY_NO_UI=ON -DKRY_FUZZ=ON >/dev/null \
   && fuzzers="$(ninja -C build-fuzz -t targets all | sed -n 's/^\(fuzz_[A-Za-z0-9_]*\): phony.*/\1/p' | sort -u)" \
   && [ -n "$fuzzers" ] && ninja -C build-fuzz -j"$jobs" $fuzzers; then
  run_ctest build-fuzz -L fuzz
else
  failed=$((failed + 1)); failures+=("fuzz build")
fi

echo
if [ ${#failures[@]} -gt 0 ]; then
  echo "Failed groups:"; printf '  %s\n' "${failures[@]}"
fi
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
