#!/usr/bin/env bash
# Creates (once) the Wine prefix the Windows build's tests and build-time tools run in.
#
#   tests/wine/wine-prefix.sh PREFIX
#
# A prefix is made the first time and reused afterwards (a fresh one takes 10-20 s and ~700 MB);
# the file PREFIX/.kry-ready marks a finished one, and a lock lets parallel callers wait for the
# first to finish instead of building it twice. What a prefix gets besides Wine's defaults:
#   - no Mono or Gecko download prompts (mscoree and mshtml are switched off for the set-up);
#   - font replacements, so "Verdana" and "Courier New" resolve to outline faces of the same kind
#     (DejaVu Sans, Liberation Mono) instead of the one substitute face a fresh prefix uses;
#   - the graphics drivers "x11,null": the X11 driver on a display, the null driver without one.
# Prints nothing on success; the exported environment for running programs comes from
# tests/wine/wine-env.sh.
set -euo pipefail
prefix="${1:?usage: wine-prefix.sh PREFIX}"
here="$(cd "$(dirname "$0")" && pwd)"
mkdir -p "$(dirname "$prefix")"
prefix="$(cd "$(dirname "$prefix")" && pwd)/$(basename "$prefix")"
[ -e "$prefix/.kry-ready" ] && exit 0

exec 9>"$prefix.lock"
flock 9
[ -e "$prefix/.kry-ready" ] && exit 0

# shellcheck source=wine-env.sh
. "$here/wine-env.sh" "$prefix"
export WINEDLLOVERRIDES="mscoree,mshtml="

wineboot --init >/dev/null 2>&1
reg() { wine reg add 'HKCU\Software\Wine\Fonts\Replacements' /v "$1" /t REG_SZ /d "$2" /f >/dev/null 2>&1; }
reg "Verdana" "DejaVu Sans"
reg "Courier New" "Liberation Mono"
# Without an X display (unit tests, build-time tools) Wine falls back to its null graphics driver
# instead of waiting for a desktop that cannot start.
wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /t REG_SZ /d 'x11,null' /f >/dev/null 2>&1
wineserver -w
touch "$prefix/.kry-ready"
