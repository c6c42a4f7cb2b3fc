#!/usr/bin/env bash
# Runs a Windows program of the cross build under Wine: the emulator CMake uses for tests, test
# discovery and build-time tools (see cmake/mingw-w64-x86_64.cmake).
#
#   tests/wine/wine-run.sh PREFIX PROGRAM.exe [ARGS...]
#
# Creates the prefix on first use (tests/wine/wine-prefix.sh). The program's exit code is returned;
# a failing one is also named on standard error, since a program that crashed under Wine leaves no
# other trace (its buffered output is lost and Wine's own messages are off). KRY_WINEDEBUG, when
# set, replaces the quiet WINEDEBUG for a run that needs Wine's diagnostics.
# A caller that wants the prefix's server gone at the end runs `WINEPREFIX=PREFIX wineserver -k`.
set -eu
here="$(cd "$(dirname "$0")" && pwd)"
prefix="$1"; shift
[ -e "$prefix/.kry-ready" ] || bash "$here/wine-prefix.sh" "$prefix"
. "$here/wine-env.sh" "$prefix"
# One server for a whole test run: it stays up for a minute after the last program ends, so each
# run skips Wine's start-up of its services (3-4 s) and takes a fraction of a second. With a
# server already running this does nothing.
# Wine's services (explorer, plugplay, ...) outlive the program that started them and keep its
# standard output open; started here on /dev/null, they never hold a caller's pipe (ctest, ninja)
# open after the program has ended.
if wineserver -p60 2>/dev/null; then
  wine cmd /c exit </dev/null >/dev/null 2>&1 || true
fi
rc=0
wine "$@" || rc=$?
if [ "$rc" -ne 0 ]; then
  echo "wine-run.sh: $(basename "$1") exited with code $rc at $(date +%T)" >&2
fi
exit "$rc"
