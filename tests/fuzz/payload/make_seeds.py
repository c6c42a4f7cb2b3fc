#!/usr/bin/env python3
"""Writes the fuzz seeds for the appended-data reader into seeds/ (run from this folder).

Each seed is a stand-in image followed by a payload in the format of platform/payload.h; two of
them start with minimal ELF and PE headers so the image-end code is reached as well."""
import struct, zlib, os

MAGIC = b"KRYKITPL"

def payload(image, parts):
    out = bytearray(image)
    index = bytearray()
    for kind, ident, data in parts:
        index += struct.pack("<IIQQII", kind, ident, len(out), len(data), zlib.crc32(data), 0)
        out += data
    at = len(out)
    out += index
    out += MAGIC + struct.pack("<IIQQII", 1, len(parts), len(image), at, len(index), zlib.crc32(bytes(index)))
    return bytes(out)

def elf_image():
    h = bytearray(64)
    h[0:4] = b"\x7fELF"; h[4] = 2; h[5] = 1
    struct.pack_into("<H", h, 0x34, 64)
    return bytes(h) + b"\0" * 64

def pe_image():
    d = bytearray(64); d[0:2] = b"MZ"; struct.pack_into("<I", d, 0x3C, 64)
    coff = b"PE\0\0" + struct.pack("<HHIIIHH", 0x8664, 1, 0, 0, 0, 0, 0)
    sec = bytearray(40); struct.pack_into("<II", sec, 16, 32, 128)
    img = bytes(d) + coff + bytes(sec)
    return img + b"\0" * (160 - len(img))

os.makedirs("seeds", exist_ok=True)
small = [(1, 101, bytes(range(200))), (2, 103, b"\x20\0\0\0" * 8), (3, 106, b"Extended Module: "),
         (4, 1, b"Caption"), (4, 9, bytes(b ^ ((0xA5 + 7 * i) & 0xFF) for i, b in enumerate(b"hemlocks"))),
         (5, 1, b"Rar!\x1a\x07\x00" + b"x" * 40), (5, 2, b"NFO\r\n")]
seeds = {
    "every_kind": payload(b"\x90" * 100, small),
    "one_text": payload(b"\x90" * 16, [(4, 2, b"credits")]),
    "elf": payload(elf_image(), small[:3]),
    "pe": payload(pe_image(), small[3:]),
}
for name, data in seeds.items():
    with open(os.path.join("seeds", name), "wb") as f:
        f.write(data)
