#!/usr/bin/env bash
# Builds everything and runs every test: unit and corpus tests, GL and GUI tests in a private X
# session, the unit tests again under AddressSanitizer + UndefinedBehaviorSanitizer, the player
# thread's, the RAR kit sessions' and the install worker's tests under ThreadSanitizer, short
# libFuzzer runs, and the Windows build (mingw-w64) with its unit, corpus and window tests under
# Wine. Installs what it needs first.
#
#   scripts/test.sh [STEP...]     steps: unit corpus gl gui asan tsan fuzz wine (default: all)
#
# Ends with one line "N passed, N failed, N skipped". A test that cannot run (no display, no
# corpus, a missing peer program) is counted as skipped and named, never as passed. With CI=true a
# skipped gl, gui or corpus test counts as failed too: there they skip only when the test machine
# is broken (no working display, no fixtures), and a run that checked nothing must not be green.
set -uo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
cd "$top"
jobs="$(nproc)"
werror=OFF
ci=0
[ "${CI:-}" = true ] && { werror=ON; ci=1; }

steps=("$@")
for s in "${steps[@]}"; do
  case "$s" in
    unit|corpus|gl|gui|asan|tsan|fuzz|wine) ;;
    *) echo "test.sh: unknown step '$s' (steps: unit corpus gl gui asan tsan fuzz wine)" >&2; exit 2 ;;
  esac
done
want() { [ ${#steps[@]} -eq 0 ] || [[ " ${steps[*]} " == *" $1 "* ]]; }

bash scripts/setup.sh || exit 1

passed=0
failed=0
skipped=0
failures=()
skips=()
# run_ctest DIR STRICT CTEST-ARGS...: runs ctest in a build folder and adds its counts to the
# totals. ctest marks a test Skipped by the test's skip return code or skip expression (GoogleTest's
# "[  SKIPPED ]"); with STRICT=strict and CI=true each skip is also a failure.
run_ctest() {
  local dir="$1" strict="$2"; shift 2
  local log
  log="$(mktemp)"
  (cd "$dir" && ${RUNNER:-} ctest --output-on-failure "$@") 2>&1 | tee "$log"
  local line
  line="$(grep -E 'tests passed, [0-9]+ tests failed out of [0-9]+' "$log" | tail -n 1)"
  if [ -n "$line" ]; then
    local total bad skip
    total="$(echo "$line" | sed -E 's/.*out of ([0-9]+).*/\1/')"
    bad="$(echo "$line" | sed -E 's/.*tests passed, ([0-9]+) tests failed.*/\1/')"
    # ctest lists what did not run after the summary: "  12 - name (Skipped)" or "(Disabled)".
    local names
    names="$(sed -n '/^The following tests did not run:/,/^[^[:space:]]/p' "$log" \
             | sed -n -E 's/^[[:space:]]+[0-9]+ - (.*) \((Skipped|Disabled)\)$/\1/p')"
    skip=0
    [ -n "$names" ] && skip="$(echo "$names" | wc -l)"
    passed=$((passed + total - bad - skip))
    failed=$((failed + bad))
    skipped=$((skipped + skip))
    [ "$bad" -gt 0 ] && failures+=("$dir $*")
    local name
    while IFS= read -r name; do
      [ -n "$name" ] || continue
      skips+=("$dir: $name")
      if [ "$strict" = strict ] && [ "$ci" = 1 ]; then
        failed=$((failed + 1))
        failures+=("$dir: $name (skipped in CI)")
      fi
    done <<< "$names"
  elif grep -q 'No tests were found' "$log"; then
    if [ "$strict" = strict ] && [ "$ci" = 1 ]; then
      failed=$((failed + 1)); failures+=("$dir $* (no tests found in CI)")
    fi
  else
    failed=$((failed + 1))
    failures+=("$dir $* (ctest did not run)")
  fi
  rm -f "$log"
}

step() { echo; echo "=== $*"; }

step "Build (build/)"
if ! cmake -S . -B build -G Ninja -DKRY_WERROR=$werror >/dev/null || ! ninja -C build -j"$jobs"; then
  echo "0 passed, 1 failed, 0 skipped"; exit 1
fi

if want unit; then
  step "Unit tests"
  run_ctest build lenient -j"$jobs" -L unit
fi

if want corpus; then
  step "Corpus tests"
  run_ctest build strict -j"$jobs" -L corpus
fi

if want gl; then
  step "GL tests (one private X session)"
  RUNNER="$top/scripts/x-session.sh" run_ctest build strict -L gl
fi

if want gui; then
  step "GUI tests (each starts its own X session)"
  run_ctest build strict -L gui --timeout 600
fi

if want asan; then
  step "Sanitizer build (ASan + UBSan), unit tests"
  if cmake -S . -B build-asan -G Ninja -DKRY_NO_UI=ON -DKRY_SANITIZE=ON -DKRY_WERROR=$werror >/dev/null \
     && ninja -C build-asan -j"$jobs"; then
    ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 run_ctest build-asan lenient -j"$jobs" -L unit
  else
    failed=$((failed + 1)); failures+=("sanitizer build")
  fi
fi

if want tsan; then
  step "ThreadSanitizer build, player thread, RAR kit session and install worker tests"
  if cmake -S . -B build-tsan -G Ninja -DKRY_NO_UI=ON -DKRY_TSAN=ON -DKRY_WERROR=$werror >/dev/null \
     && ninja -C build-tsan -j"$jobs" unit_music_thread rar_unit_tests unit_install; then
    run_ctest build-tsan lenient -R 'PlayerThread|RarSessionThreads|InstallWorker' -L unit
  else
    failed=$((failed + 1)); failures+=("thread sanitizer build")
  fi
fi

if want fuzz; then
  step "Fuzz build (clang + libFuzzer), short runs"
  # Only the fuzz targets (named fuzz_*) are built with clang; the rest is covered above.
  if CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DKRY_NO_UI=ON -DKRY_FUZZ=ON >/dev/null \
     && fuzzers="$(ninja -C build-fuzz -t targets all | sed -n 's/^\(fuzz_[A-Za-z0-9_]*\): phony.*/\1/p' | sort -u)" \
     && [ -n "$fuzzers" ] && ninja -C build-fuzz -j"$jobs" $fuzzers; then
    run_ctest build-fuzz lenient -L fuzz
  else
    failed=$((failed + 1)); failures+=("fuzz build")
  fi
fi

if want wine; then
  step "Windows build (build-win/, mingw-w64) and its tests under Wine"
  # Every Wine test is strict: under Wine nothing may be skipped in CI. The Wine prefix lives in
  # build-win/wine-prefix (made once, reused); its server is stopped at the end of the step.
  wine_start=$(date +%s)
  if KRY_SKIP_SETUP=1 KRY_KEEP_WINESERVER=1 bash scripts/build-windows.sh -DKRY_WERROR=$werror; then
    wine_built=$(date +%s)
    run_ctest build-win strict -j"$jobs" -L 'unit|corpus' --timeout 600
    # The window tests need a Wine server started on their test display, not the display-less one
    # the build and the tests above kept running.
    WINEPREFIX="$top/build-win/wine-prefix" wineserver -k 2>/dev/null
    run_ctest build-win strict -L wine --timeout 900
    WINEPREFIX="$top/build-win/wine-prefix" wineserver -k 2>/dev/null
    echo "Windows step: build $((wine_built - wine_start)) s, tests under Wine $(( $(date +%s) - wine_built )) s"
  else
    failed=$((failed + 1)); failures+=("Windows build")
  fi
fi

echo
if [ ${#skips[@]} -gt 0 ]; then
  echo "Skipped tests:"; printf '  %s\n' "${skips[@]}"
fi
if [ ${#failures[@]} -gt 0 ]; then
  echo "Failed groups:"; printf '  %s\n' "${failures[@]}"
fi
echo "$passed passed, $failed failed, $skipped skipped"
[ "$failed" -eq 0 ]
