#!/usr/bin/python3
# Writes the seed modules of the XM loader's fuzz target into seeds/: a few tiny modules of our
# own that between them reach every branch of the loader (packed and unpacked cells, stored and
# missing patterns, instruments with and without samples, envelopes, 8- and 16-bit samples with
# forward and ping-pong loops). Deterministic; standard library only.
#
#   /usr/bin/python3 tests/fuzz/music_loader/make_seeds.py
import os
import struct


def header(length, restart, channels, patterns, instruments, flags, orders, speed=6, bpm=125):
    h = b"Extended Module: " + b"seed".ljust(20, b"\0") + b"\x1a" + b"make_seeds".ljust(20, b"\0")
    h += struct.pack("<HIHHHHHHHH", 0x0104, 276, length, restart, channels, patterns, instruments,
                     flags, speed, bpm)
    return h + bytes(orders).ljust(256, b"\0")


def pattern(rows, packed):
    return struct.pack("<IBHH", 9, 0, rows, len(packed)) + bytes(packed)


def delta8(values):
    out, prev = bytearray(), 0
    for v in values:
        out.append((v - prev) & 0xFF)
        prev = v
    return bytes(out)


def delta16(values):
    out, prev = bytearray(), 0
    for v in values:
        out += struct.pack("<H", (v - prev) & 0xFFFF)
        prev = v
    return bytes(out)


def instrument(samples, volenv=(), panenv=(), voltype=0, pantype=0, sustain=0, loop=(0, 0),
               fadeout=0x100, vibrato=(0, 0, 0, 0)):
    """samples: list of (type, loopstart, looplen, data bytes)."""
    if not samples:
        return struct.pack("<I", 29) + b"empty".ljust(22, b"\0") + b"\0" + struct.pack("<H", 0)
    body = b"inst".ljust(22, b"\0") + b"\0" + struct.pack("<HI", len(samples), 40)
    body += bytes([i % len(samples) for i in range(96)])
    for env in (volenv, panenv):
        pts = b"".join(struct.pack("<HH", t, v) for t, v in env)
        body += pts.ljust(48, b"\0")
    body += bytes([len(volenv), len(panenv), sustain, loop[0], loop[1], 0, 0, 0, voltype, pantype])
    body += bytes(vibrato) + struct.pack("<H", fadeout)
    ins = struct.pack("<I", 263) + body
    ins = ins.ljust(263, b"\0")
    for kind, ls, ll, data in samples:
        ins += struct.pack("<IIIBbBBbB", len(data), ls, ll, 48, -8, kind, 128, 0, 0)
        ins += b"smp".ljust(22, b"\0")
    for _, _, _, data in samples:
        ins += data
    return ins


def seeds():
    yield "minimal.xm", header(1, 0, 1, 1, 0, 1, [0]) + pattern(1, [0x80])
    cells = [0x83, 49, 1, 0x80, 97, 1, 0x40, 0x0C, 0x20, 0x98, 0x0F, 0x03]
    yield "patterns.xm", (header(3, 1, 2, 2, 1, 0, [0, 1, 3]) + pattern(2, cells) + pattern(4, []) +
                          instrument([(0, 0, 0, delta8([0, 40, 80, 40, 0, -40, -80, -40]))]))
    wave = [int(20000 * ((i % 16) - 8) / 8) for i in range(32)]
    yield "instruments.xm", (
        header(1, 0, 4, 1, 3, 1, [0]) + pattern(1, [0x80, 0x80, 0x80, 0x80]) +
        instrument([(1, 2, 4, delta8([1, 2, 3, 4, 5, 6, 7, 8])),
                    (0x12, 8, 32, delta16(wave))],
                   volenv=[(0, 64), (8, 32), (16, 0)], panenv=[(0, 32), (4, 0)], voltype=7,
                   pantype=1, sustain=1, loop=(0, 2), vibrato=(1, 4, 8, 16)) +
        instrument([]) +
        instrument([(3, 0, 0, delta8([5, -5, 5, -5]))]))


def main():
    here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "seeds")
    os.makedirs(here, exist_ok=True)
    for name, data in seeds():
        with open(os.path.join(here, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
