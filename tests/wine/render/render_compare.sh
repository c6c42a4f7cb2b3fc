#!/usr/bin/env bash
# Renders one XM module with the Windows xmrender.exe under Wine and with the Linux xmrender, and
# checks that the two WAV files are byte for byte the same: the replay and mixer compiled by
# mingw-w64 for Windows must send the sound device exactly what the Linux build sends.
#
#   tests/wine/render_compare.sh WINE_RUN PREFIX XMRENDER_EXE LINUX_XMRENDER (MODULE | --embedded)
#
# Exit 0 when equal (or when both refuse the module with the same message), 1 when not, 77
# (skipped) when the Linux xmrender has not been built (scripts/test.sh builds it first).
set -u
run="$1" prefix="$2" exe="$3" linux="$4" module="$5"
[ -x "$linux" ] || { echo "SKIPPED: no Linux xmrender at $linux (build the Linux tree first)"; exit 77; }
work="$(mktemp -d "${TMPDIR:-/tmp}/kry-render.XXXXXX")"
trap 'rm -rf "$work"' EXIT
name="$(basename "$module")"
"$linux" "$module" "$work/linux.wav" >"$work/linux.out" 2>&1
linux_rc=$?
"$run" "$prefix" "$exe" "$module" "$work/windows.wav" >"$work/windows.out" 2>&1
windows_rc=$?
if [ "$linux_rc" -ne 0 ] || [ "$windows_rc" -ne 0 ]; then
  # A module the player refuses must be refused the same way on both.
  tr -d '\r' < "$work/windows.out" > "$work/windows.txt"
  echo "Linux (exit $linux_rc):"; cat "$work/linux.out"
  echo "Wine (exit $windows_rc):"; cat "$work/windows.txt"
  [ "$linux_rc" -eq "$windows_rc" ] && cmp -s "$work/linux.out" "$work/windows.txt" && { echo "both refuse it alike"; exit 0; }
  echo "the two builds differ"
  exit 1
fi
a="$(sha256sum < "$work/linux.wav" | cut -c1-64)"
b="$(sha256sum < "$work/windows.wav" | cut -c1-64)"
echo "$name: Linux $(stat -c %s "$work/linux.wav") bytes sha256 $a"
echo "$name: Wine  $(stat -c %s "$work/windows.wav") bytes sha256 $b"
if [ "$a" != "$b" ]; then
  cmp "$work/linux.wav" "$work/windows.wav" | head -n 1
  echo "the renders differ"
  exit 1
fi
