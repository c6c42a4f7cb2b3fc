#!/usr/bin/env bash
# Packs the release kit for release makers into build-kit/:
#   kry-kit-linux.tar.gz    kry-kit/ with kry-kit (Linux), both stubs and KIT-README.txt
#   kry-kit-windows.zip     kry-kit/ with kry-kit.exe, both stubs and KIT-README.txt
# so a maker on either system builds installers for both. The stubs are the installers as built
# (kry-installer from build/, kry-installer.exe from build-win/), stripped; kry-kit finds them beside
# itself. The packages are reproducible: fixed times and owners, names in order.
#
#   scripts/build-kit.sh [extra cmake arguments...]
#
# Builds both systems first (scripts/build.sh, scripts/build-windows.sh, which installs what it
# needs); KRY_SKIP_BUILD=1 packs what build/ and build-win/ hold already.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
if [ "${KRY_SKIP_BUILD:-}" != 1 ]; then
  bash "$top/scripts/build.sh" "$@"
  bash "$top/scripts/build-windows.sh" "$@"
fi
for f in "$top/build/kry-kit" "$top/build/kry-installer" "$top/build-win/kry-kit.exe" "$top/build-win/kry-installer.exe"; do
  [ -f "$f" ] || { echo "build-kit: $f is missing (build both systems first)" >&2; exit 1; }
done

out="$top/build-kit"
stage="$out/stage"
rm -rf "$out"
mkdir -p "$stage/linux/kry-kit" "$stage/windows/kry-kit"
for system in linux windows; do
  strip -o "$stage/$system/kry-kit/kry-installer" "$top/build/kry-installer"
  x86_64-w64-mingw32-strip -o "$stage/$system/kry-kit/kry-installer.exe" "$top/build-win/kry-installer.exe"
  cat > "$stage/$system/kry-kit/KIT-README.txt" <<'TEXT'
kry-kit: make an installer for your own release

  kry-kit new myrelease                   a starting release folder: release.ini, art, tune, NFO
  kry-kit check myrelease                 every check, one line per finding; fix what it names
  kry-kit preview myrelease               try the installer with your data
  kry-kit build myrelease -o out          out/<name>-windows.zip and out/<name>-linux.tar.gz
  kry-kit info out/.../<name>.exe         what an installer carries

Keep kry-installer and kry-installer.exe beside kry-kit: they are the installers your release's
data is appended to. The Linux installer needs SDL2, GTK 3, GLU, FreeType and fontconfig (every
desktop Linux has them); the Windows one needs nothing but Windows 7 or later.

The passphrase only keeps out casual unpacking: anyone who has the installer can get it out.
TEXT
done
strip -o "$stage/linux/kry-kit/kry-kit" "$top/build/kry-kit"
x86_64-w64-mingw32-strip -o "$stage/windows/kry-kit/kry-kit.exe" "$top/build-win/kry-kit.exe"
# The PE strip writes the time of day into the COFF header (and a check sum over it); put back the
# linker's time and sum the file again, so packing the same build twice gives the same bytes.
same_pe_time() {
  python3 - "$1" "$2" <<'PY'
import array, struct, sys
linked, stripped = sys.argv[1], sys.argv[2]
def stamp_at(data):
    return struct.unpack_from("<I", data, 0x3C)[0] + 8
src = open(linked, "rb").read()
dst = bytearray(open(stripped, "rb").read())
dst[stamp_at(dst):stamp_at(dst) + 4] = src[stamp_at(src):stamp_at(src) + 4]
at = stamp_at(dst) - 8 + 24 + 64                     # the optional header's CheckSum
dst[at:at + 4] = b"\0\0\0\0"
words = array.array("H", bytes(dst) + (b"\0" if len(dst) % 2 else b""))
total = sum(words)
while total >> 16:
    total = (total & 0xFFFF) + (total >> 16)
struct.pack_into("<I", dst, at, total + len(dst))
open(stripped, "wb").write(dst)
PY
}
for system in linux windows; do
  same_pe_time "$top/build-win/kry-installer.exe" "$stage/$system/kry-kit/kry-installer.exe"
done
same_pe_time "$top/build-win/kry-kit.exe" "$stage/windows/kry-kit/kry-kit.exe"
chmod 755 "$stage"/*/kry-kit/kry-kit "$stage"/*/kry-kit/kry-installer "$stage"/*/kry-kit/*.exe
chmod 644 "$stage"/*/kry-kit/KIT-README.txt
find "$stage" -exec touch -h -d @946684800 {} +

(cd "$stage/linux" && tar --sort=name --owner=0 --group=0 --numeric-owner --mtime=@946684800 -cf - kry-kit) |
  gzip -9n > "$out/kry-kit-linux.tar.gz"
python3 - "$stage/windows" "$out/kry-kit-windows.zip" <<'PY'
import os, sys, zipfile
top, out = sys.argv[1], sys.argv[2]
with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED, compresslevel=9) as z:
    for folder, dirs, files in sorted(os.walk(top)):
        dirs.sort()
        rel = os.path.relpath(folder, top)
        if rel == ".":
            continue
        info = zipfile.ZipInfo(rel + "/", (2000, 1, 1, 0, 0, 0))
        info.external_attr = (0o40755 << 16) | 0x10
        z.writestr(info, b"")
        for name in sorted(files):
            path = os.path.join(folder, name)
            info = zipfile.ZipInfo(rel + "/" + name, (2000, 1, 1, 0, 0, 0))
            info.external_attr = (os.stat(path).st_mode & 0xFFFF) << 16
            info.compress_type = zipfile.ZIP_DEFLATED
            z.writestr(info, open(path, "rb").read())
PY
rm -rf "$stage"

size() { stat -c %s "$1"; }
echo "Release kit in $out:"
printf '  %-26s %9d bytes\n' kry-kit-linux.tar.gz "$(size "$out/kry-kit-linux.tar.gz")" \
  kry-kit-windows.zip "$(size "$out/kry-kit-windows.zip")"
