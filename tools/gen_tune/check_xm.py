#!/usr/bin/python3
# Independent check of the installer's embedded module: parses the XM file from the
# published format (not through the generator's writer) and verifies the layout the
# program expects: header counts, speed, tempo, Amiga frequency mode, 64-row patterns
# that decode to exactly 64 x channels cells, 19 instruments of which 8 carry one 8-bit
# sample, sample data inside the file, and a note in every order. Exit status 1 on a
# failed check. Standard library only.
#
#   /usr/bin/python3 tools/gen_tune/check_xm.py [resources/tune/ruvodir.xm]

import os
import struct
import sys

EXPECT = dict(channels=4, patterns=17, instruments=19, song_length=23, speed=4, tempo=125,
              sampled_instruments=8, min_size=15 * 1024, max_size=25 * 1024)


class Failed(Exception):
    pass


def need(cond, what):
    if not cond:
        raise Failed(what)


def u16(b, o):
    return struct.unpack_from("<H", b, o)[0]


def u32(b, o):
    return struct.unpack_from("<I", b, o)[0]


def parse(data):
    need(data[:17] == b"Extended Module: ", "ID text")
    need(data[37] == 0x1A, "0x1A after the module name")
    h = dict(version=u16(data, 58), header_size=u32(data, 60), song_length=u16(data, 64),
             restart=u16(data, 66), channels=u16(data, 68), patterns=u16(data, 70),
             instruments=u16(data, 72), flags=u16(data, 74), speed=u16(data, 76),
             tempo=u16(data, 78))
    h["orders"] = list(data[80:80 + h["song_length"]])
    pos = 60 + h["header_size"]
    pats = []
    for p in range(h["patterns"]):
        hl, ptype, rows, psize = struct.unpack_from("<IBHH", data, pos)
        need(hl == 9 and ptype == 0, "pattern %d header" % p)
        pos += hl
        body = data[pos:pos + psize]
        need(len(body) == psize, "pattern %d data inside the file" % p)
        cells, i = [], 0
        while i < psize:
            b = body[i]
            i += 1
            if b & 0x80:
                cell = []
                for bit in range(5):
                    if b & (1 << bit):
                        cell.append(body[i])
                        i += 1
                    else:
                        cell.append(0)
            else:
                cell = [b] + list(body[i:i + 4])
                i += 4
            need(len(cell) == 5 and i <= psize, "pattern %d cell %d complete" % (p, len(cells)))
            cells.append(cell)
        need(len(cells) == rows * h["channels"],
             "pattern %d decodes to %d cells, expected %d" % (p, len(cells), rows * h["channels"]))
        pats.append(dict(rows=rows, cells=cells))
        pos += psize
    inst = []
    for n in range(h["instruments"]):
        start = pos
        size = u32(data, pos)
        nsmp = u16(data, pos + 27)
        need(nsmp <= 16, "instrument %d sample count" % (n + 1))
        ins = dict(samples=[], size=size)
        if nsmp == 0:
            pos = start + size
            inst.append(ins)
            continue
        need(u32(data, pos + 29) == 40, "instrument %d sample header size" % (n + 1))
        vpts, ppts = data[pos + 225], data[pos + 226]
        vtype = data[pos + 233]
        need(vpts <= 12 and ppts <= 12, "instrument %d envelope point counts" % (n + 1))
        ins.update(vol_points=vpts, vol_type=vtype, fadeout=u16(data, pos + 239))
        pos = start + size
        for _ in range(nsmp):
            length, lstart, llen = struct.unpack_from("<III", data, pos)
            stype = data[pos + 14]
            ins["samples"].append(dict(length=length, loop_start=lstart, loop_len=llen,
                                       volume=data[pos + 12], type=stype))
            pos += 40
        for s in ins["samples"]:
            need(s["loop_start"] + (s["loop_len"] if s["type"] & 3 else 0) <= s["length"],
                 "instrument %d loop inside the sample" % (n + 1))
            pos += s["length"] * (2 if s["type"] & 0x10 else 1)
        inst.append(ins)
    need(pos <= len(data), "sample data inside the file")
    return h, pats, inst, len(data) - pos


def check(path):
    with open(path, "rb") as f:
        data = f.read()
    h, pats, inst, trailing = parse(data)
    need(EXPECT["min_size"] <= len(data) <= EXPECT["max_size"], "size %d bytes" % len(data))
    for key in ("channels", "patterns", "instruments", "song_length", "speed", "tempo"):
        need(h[key] == EXPECT[key], "%s is %d, expected %d" % (key, h[key], EXPECT[key]))
    need(h["flags"] & 1 == 0, "Amiga frequency mode (flags bit 0 clear)")
    need(h["restart"] < h["song_length"], "restart position inside the order list")
    need(all(o < h["patterns"] for o in h["orders"]), "every order names a stored pattern")
    need(all(p["rows"] == 64 for p in pats), "every pattern has 64 rows")
    sampled = [i for i in inst if i["samples"]]
    need(len(sampled) == EXPECT["sampled_instruments"], "%d instruments with samples" % len(sampled))
    need(all(len(i["samples"]) == 1 and not i["samples"][0]["type"] & 0x10 for i in sampled),
         "one 8-bit sample each")
    need(trailing == 0, "%d bytes behind the last sample" % trailing)
    for o, p in enumerate(h["orders"]):
        notes = sum(1 for c in pats[p]["cells"] if 1 <= c[0] <= 96)
        need(notes > 0, "order %d (pattern %d) starts no note" % (o, p))
    print("%s: %d bytes, version %#06x, %d channels, %d patterns, %d instruments (%d with a "
          "sample), %d orders, restart %d, speed %d, tempo %d, %s frequencies: OK"
          % (path, len(data), h["version"], h["channels"], h["patterns"], h["instruments"],
             len(sampled), h["song_length"], h["restart"], h["speed"], h["tempo"],
             "linear" if h["flags"] & 1 else "Amiga"))


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    path = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "..", "resources",
                                                              "tune", "ruvodir.xm")
    try:
        check(os.path.normpath(path))
    except Failed as e:
        print("%s: FAILED: %s" % (path, e))
        sys.exit(1)


if __name__ == "__main__":
    main()
