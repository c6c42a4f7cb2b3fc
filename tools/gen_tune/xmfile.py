# XM (FastTracker 2 "Extended Module", version 0x0104) writer for the tune generator.
# Takes plain records (patterns of 5-byte cells, instruments with envelopes, 8-bit
# samples) and returns the module as bytes, with FT2's pattern packing and 8-bit
# delta-coded sample data. Used by gen_tune.py only; owns nothing beyond its output.

import struct

NOTE_OFF = 97


def fixed_text(text, size):
    raw = text.encode("ascii")
    if len(raw) > size:
        raise ValueError("text too long for a %d-byte field: %r" % (size, text))
    return raw + b" " * (size - len(raw)) if size == 20 else raw + b"\0" * (size - len(raw))


def pack_pattern(rows, channels):
    """rows: list of rows, each a list of `channels` cells [note, ins, vol, eff, par].
    FT2 packing: a cell that has all five bytes is stored plain; any other cell as a
    flag byte (bit 7 set, bits 0..4 = which fields follow) and the non-zero fields."""
    out = bytearray()
    for row in rows:
        assert len(row) == channels
        for cell in row:
            note, ins, vol, eff, par = cell
            mask = 0
            for bit, value in enumerate(cell):
                if value:
                    mask |= 1 << bit
            if mask == 0x1F:
                out += bytes(cell)
            else:
                out.append(0x80 | mask)
                out += bytes(v for v in cell if v)
    return bytes(out)


def delta_code(values):
    out, prev = bytearray(), 0
    for v in values:
        out.append((v - prev) & 0xFF)
        prev = v
    return bytes(out)


def envelope_bytes(points):
    assert len(points) <= 12
    data = b"".join(struct.pack("<HH", t, v) for t, v in points)
    return data + b"\0" * (48 - len(data))


def instrument_bytes(ins):
    """ins: dict with name and optionally sample (dict). Instruments without a sample
    get the short 29-byte header FT2 writes for empty slots."""
    name = fixed_text(ins["name"], 22)
    smp = ins.get("sample")
    if smp is None:
        return struct.pack("<I", 29) + name + b"\0" + struct.pack("<H", 0)
    venv = ins.get("volenv", [])
    penv = ins.get("panenv", [])
    vtype = 0
    if venv:
        vtype = 1 | (2 if ins.get("volsus") is not None else 0) | (4 if ins.get("volloop") else 0)
    ptype = 0
    if penv:
        ptype = 1 | (2 if ins.get("pansus") is not None else 0) | (4 if ins.get("panloop") else 0)
    vloop = ins.get("volloop") or (0, 0)
    ploop = ins.get("panloop") or (0, 0)
    head = struct.pack("<I", 263) + name + b"\0" + struct.pack("<H", 1)
    head += struct.pack("<I", 40)
    head += b"\0" * 96                                  # every note plays sample 0
    head += envelope_bytes(venv) + envelope_bytes(penv)
    head += bytes([len(venv), len(penv),
                   ins.get("volsus") or 0, vloop[0], vloop[1],
                   ins.get("pansus") or 0, ploop[0], ploop[1],
                   vtype, ptype,
                   ins.get("vibtype", 0), ins.get("vibsweep", 0),
                   ins.get("vibdepth", 0), ins.get("vibrate", 0)])
    head += struct.pack("<H", ins.get("fadeout", 0))
    head += b"\0" * 22                                  # reserved
    assert len(head) == 263

    data = smp["data"]
    loop = smp.get("loop")                              # (start, length) or None
    stype = 0
    lstart, llen = 0, 0
    if loop:
        stype = 1
        lstart, llen = loop
        assert 0 <= lstart and lstart + llen <= len(data) and llen > 0
    shead = struct.pack("<III", len(data), lstart, llen)
    shead += struct.pack("<Bb", smp["volume"], smp.get("finetune", 0))
    shead += struct.pack("<BBb", stype, smp.get("panning", 128), smp.get("relnote", 0))
    shead += b"\0" + fixed_text(smp["name"], 22)
    assert len(shead) == 40
    return head + shead + delta_code(data)


def module_bytes(song):
    """song: dict with name, channels, speed, tempo, restart, orders, patterns (each a
    list of 64 rows), instruments (list of dicts)."""
    orders = song["orders"]
    patterns = song["patterns"]
    out = bytearray()
    out += b"Extended Module: "
    out += fixed_text(song["name"], 20)
    out += b"\x1a"
    out += fixed_text(song.get("tracker", "FastTracker v2.00"), 20)
    out += struct.pack("<H", 0x0104)
    out += struct.pack("<I", 276)
    out += struct.pack("<HHHHHHHH", len(orders), song["restart"], song["channels"],
                       len(patterns), len(song["instruments"]), song.get("flags", 0),
                       song["speed"], song["tempo"])
    out += bytes(orders) + b"\0" * (256 - len(orders))
    assert len(out) == 60 + 276
    for rows in patterns:
        packed = pack_pattern(rows, song["channels"])
        out += struct.pack("<IBHH", 9, 0, len(rows), len(packed)) + packed
    for ins in song["instruments"]:
        out += instrument_bytes(ins)
    return bytes(out)
