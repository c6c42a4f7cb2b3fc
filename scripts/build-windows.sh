#!/usr/bin/env bash
# Cross-builds the Windows release on Linux with mingw-w64 into build-win/: kry-installer.exe, kry-kit.exe,
# rarx.exe, rarpack.exe, xmrender.exe and the Windows tests, every program statically linked so
# that it imports only the system's own DLLs. Then makes the release folder
# build-win/release/ruvodir/ (kry-installer.exe stripped, next to the demo ruvodir.rar and
# Ruvodir.nfo, ready to copy to a Windows machine) and build-win/release/ruvodir.zip of it.
#
#   scripts/build-windows.sh [extra cmake arguments...]
#
# Installs what it needs first (scripts/setup.sh: mingw-w64 and Wine; the demo archive and the
# window shape are made at build time by the freshly built Windows tools, run under Wine).
# KRY_SKIP_SETUP=1 skips the install step (scripts/test.sh has run it already).
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
out="$top/build-win"
[ "${KRY_SKIP_SETUP:-}" = 1 ] || bash "$top/scripts/setup.sh"

# The window shape and the demo archive are made by the freshly built tools, run under Wine in the
# build folder's own prefix. One Wine server serves the whole build (and, with
# KRY_KEEP_WINESERVER=1, the tests after it); a server that came and went between runs could be
# caught half gone by the next program.
prefix="$out/wine-prefix"
bash "$top/tests/wine/wine-prefix.sh" "$prefix"
. "$top/tests/wine/wine-env.sh" "$prefix"
wineserver -p 2>/dev/null || true
# Its services start with the first program and keep that program's output open: on /dev/null,
# not on a pipe of ninja's, which would wait for them.
wine cmd /c exit </dev/null >/dev/null 2>&1 || true
[ "${KRY_KEEP_WINESERVER:-}" = 1 ] || trap 'WINEPREFIX="$prefix" wineserver -k 2>/dev/null' EXIT

launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
cmake -S "$top" -B "$out" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$top/cmake/mingw-w64-x86_64.cmake" \
      "${launcher[@]}" "$@" >/dev/null
ninja -C "$out" -j"$(nproc)"

# Only the system's DLLs may be imported: a mingw runtime DLL (libstdc++, libgcc, libwinpthread)
# would make the .exe fail on a machine without it.
system_dlls='^(kernel32|user32|gdi32|opengl32|glu32|winmm|shell32|ole32|oleaut32|comdlg32|comctl32|advapi32|msvcrt|ws2_32|shlwapi|imm32|version|uxtheme)\.dll$'
for exe in kry-installer rarx rarpack xmrender kry-kit; do
  [ -f "$out/$exe.exe" ] || { echo "build-windows: $exe.exe was not built" >&2; exit 1; }
  while read -r dll; do
    if ! echo "$dll" | tr 'A-Z' 'a-z' | grep -Eq "$system_dlls"; then
      echo "build-windows: $exe.exe imports $dll, which is not a system DLL" >&2; exit 1
    fi
  done < <(x86_64-w64-mingw32-objdump -p "$out/$exe.exe" | sed -n 's/^\s*DLL Name: //p')
done

release="$out/release/ruvodir"
rm -rf "$out/release"
mkdir -p "$release"
x86_64-w64-mingw32-strip -o "$release/kry-installer.exe" "$out/kry-installer.exe"
cp "$out/demo/ruvodir.rar" "$out/demo/Ruvodir.nfo" "$release/"
(cd "$out/release" && cmake -E tar cf ruvodir.zip --format=zip ruvodir)

size() { stat -c %s "$1"; }
echo
echo "Windows release in $release:"
printf '  %-20s %9d bytes (stripped; build-win/kry-installer.exe with debug information: %d)\n' \
  kry-installer.exe "$(size "$release/kry-installer.exe")" "$(size "$out/kry-installer.exe")"
printf '  %-20s %9d bytes\n' ruvodir.rar "$(size "$release/ruvodir.rar")" Ruvodir.nfo "$(size "$release/Ruvodir.nfo")"
printf '  %-20s %9d bytes\n' ../ruvodir.zip "$(size "$out/release/ruvodir.zip")"
echo "Imports of kry-installer.exe:" \
  "$(x86_64-w64-mingw32-objdump -p "$out/kry-installer.exe" | sed -n 's/^\s*DLL Name: //p' | tr '\n' ' ')"
