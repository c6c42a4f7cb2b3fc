#!/usr/bin/python3
# Composes the installer's background tune and writes it as an XM module
# (default: resources/tune/ruvodir.xm next to this tool's repository root).
# A minor, four channels (drums, bass, chord arpeggios, lead), speed 4 / tempo 125
# with 8 rows to a beat (about 94 beats per minute), 17 patterns of two bars, 23 orders
# that loop back to the first full chorus. Standard library only; deterministic.
#
#   /usr/bin/python3 tools/gen_tune/gen_tune.py [output.xm]
#   /usr/bin/python3 tools/gen_tune/gen_tune.py --verify [module.xm]   (exit 1 if it differs)

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import synth                      # noqa: E402
import xmfile                     # noqa: E402

CHANNELS = 4
ROWS = 64
BAR = 32
DRUMS, BASS, ARP, LEAD = range(CHANNELS)

# Instrument numbers (1-based, as written in the cells).
I_LEAD, I_ARP, I_BASS, I_KICK, I_SNARE, I_HAT, I_PAD, I_ECHO = range(1, 9)

NOTE_NAMES = {"C": 0, "D": 2, "E": 4, "F": 5, "G": 7, "A": 9, "B": 11}


def note(name):
    """'A4' / 'G#5' / 'Bb3' -> XM note byte (1 = C-0)."""
    semi = NOTE_NAMES[name[0]]
    rest = name[1:]
    if rest[0] == "#":
        semi, rest = semi + 1, rest[1:]
    elif rest[0] == "b":
        semi, rest = semi - 1, rest[1:]
    return int(rest) * 12 + semi + 1


def vol(v):
    """Volume-column byte that sets volume v (0..64)."""
    return 0x10 + v


class Pattern:
    def __init__(self):
        self.rows = [[[0, 0, 0, 0, 0] for _ in range(CHANNELS)] for _ in range(ROWS)]

    def put(self, row, ch, n=None, ins=None, v=None, eff=None, par=None):
        cell = self.rows[row][ch]
        if n is not None:
            cell[0] = n
        if ins is not None:
            cell[1] = ins
        if v is not None:
            cell[2] = v
        if eff is not None:
            cell[3] = eff
            cell[4] = par or 0

    def effect_free(self, row, ch):
        return self.rows[row][ch][3] == 0 and self.rows[row][ch][4] == 0


# --- harmony: bass root, arpeggio base note and the two arpeggio intervals ---
# Inversions keep the arpeggio between G-4 and A-4 so the chord changes move smoothly.
CHORDS = {
    "Am": ("A2", "A4", 3, 7),    # A C E
    "F":  ("F2", "A4", 3, 8),    # A C F   (F/A)
    "C":  ("C3", "G4", 5, 9),    # G C E   (C/G)
    "G":  ("G2", "G4", 4, 7),    # G B D
    "Dm": ("D3", "A4", 5, 8),    # A D F   (Dm/A)
    "E":  ("E2", "G#4", 3, 8),   # G# B E  (E/G#)
    "Em": ("E2", "G4", 4, 9),    # G B E   (Em/G)
}


def chord_at(chords, row):
    at = 0
    for name, length in chords:
        if row < at + length:
            return name, row == at
        at += length
    raise ValueError("chords shorter than the pattern")


# --- drums: one character per row of a 32-row bar ---
#   K kick   S snare   s ghost snare   h soft closed hat   H closed hat   o open hat
#   T/t/m toms (the snare tuned down)   . nothing
DRUM_BARS = {
    "none":  "................................",
    "intro": "h...h...h...h...h...h...h.h.H.H.",
    "ifill": "K...h...S...h...K.h.S.h.S.s.SsSs",
    "main":  "K.h.H.h.S.h.H.h.K.h.H.K.S.h.H.o.",
    "main2": "K.h.H.h.S.h.H.K.K.h.H.h.S.h.s.S.",
    "fill":  "K.h.H.h.S.h.H.h.K.h.S.s.T.T.t.m.",
    "bmain": "K.h.o.h.S.h.o.K.K.h.o.h.S.h.o.h.",
    "bfill": "K.h.o.h.S.h.o.K.K.h.S.S.TTttmmSS",
    "half":  "K.......h...H...K.......h...H.h.",
    "build": "K...H...S...H...S.S.S.S.SSSSSSSS",
}


def drum_row(pat, row, c, loud=0):
    if c == ".":
        return
    if c == "K":
        pat.put(row, DRUMS, note("C4"), I_KICK)
    elif c == "S":
        pat.put(row, DRUMS, note("C4"), I_SNARE, None if not loud else vol(loud))
    elif c == "s":
        pat.put(row, DRUMS, note("C4"), I_SNARE, vol(18))
    elif c in "hH":
        pat.put(row, DRUMS, note("C4"), I_HAT, vol(20 if c == "h" else 34), 0x0E, 0xC2)
    elif c == "o":
        pat.put(row, DRUMS, note("C4"), I_HAT, vol(28))
    elif c in "Ttm":
        tone = {"T": "G3", "t": "D3", "m": "A2"}[c]
        pat.put(row, DRUMS, note(tone), I_SNARE, vol(44))
    else:
        raise ValueError(c)


def drums(pat, bars):
    for b, name in enumerate(bars):
        line = DRUM_BARS[name]
        assert len(line) == BAR, name
        rolls = 0
        for i, c in enumerate(line):
            loud = 0
            if name == "build" and c == "S":
                rolls += 1
                loud = min(64, 20 + 3 * rolls)      # the snare roll swells into the solo
            drum_row(pat, b * BAR + i, c, loud)


# --- bass: one character per row; R root, O octave up, F fifth, f fifth below,
#     = key-off, . hold ---
BASS_BARS = {
    "long":  "R.............................=.",
    "drive": "R...=.O...=.R...R...=.O...=.F.O.",
    "walk":  "R.......O...R.=.F.......O...R.=.",
    "pulse": "R...R.O.R...R.O.R...R.O.F...O.R.",
    "half":  "R...........O...R...........F...",
}


def bass(pat, chords, bars, volume=None):
    for row in range(ROWS):
        line = BASS_BARS[bars[row // BAR]]
        c = line[row % BAR]
        name, changed = chord_at(chords, row)
        if changed and c in ".=":
            c = "R"
        if c == ".":
            continue
        if c == "=":
            pat.put(row, BASS, xmfile.NOTE_OFF)
            continue
        root = note(CHORDS[name][0])
        n = root + {"R": 0, "O": 12, "F": 7, "f": -5}[c]
        pat.put(row, BASS, n, I_BASS, None if volume is None else vol(volume))


# --- arpeggio voice: x stab, s soft stab, . keep arpeggiating, = key-off ---
ARP_BARS = {
    "pad":  "x...............................",
    "a8":   "x...s...x...s...x...s...x...s...",
    "a16":  "x.s.s.x.s.s.x.s.x.s.s.x.s.s.x.s.",
    "sync": "x...s.x...s.x.s.x...s.x...s.x.s.",
    "none": "=...............................",
}


def arps(pat, chords, bars, ins=I_ARP, soft=18, swing=False):
    """swing: full stabs alternate left and right through volume-column panning."""
    playing, stabs = False, 0
    for row in range(ROWS):
        c = ARP_BARS[bars[row // BAR]][row % BAR]
        name, changed = chord_at(chords, row)
        if c == "=":
            pat.put(row, ARP, xmfile.NOTE_OFF)
            playing = False
            continue
        if changed and c == "." and playing:
            c = "x"
        _, base, x, y = CHORDS[name]
        if c in "xs":
            v = vol(soft) if c == "s" else None
            if c == "x" and swing:
                v = 0xC5 if stabs % 2 == 0 else 0xCB
                stabs += 1
            pat.put(row, ARP, note(base), ins, v)
            playing = True
        if playing:
            pat.put(row, ARP, eff=0x00, par=(x << 4) | y)


# --- melody: tokens NOTE:ROWS with modifiers ---
#   ^ before the note: tone portamento into it (3xx) instead of a new attack
#   v after: vibrato on the held part        f after: fall-off (2xx) at the end
#   u after: rise (1xx) at the end           r: key-off rest   -: nothing (rest/hold)
#   @NN after the duration: volume-column volume
VIBRATO = 0x62          # speed 6, depth 2: about a third of a semitone at A-5
PORTA = 0x14


def melody(pat, ch, ins, text, vibrato=VIBRATO, porta=PORTA):
    row = 0
    for tok in text.split():
        if tok == "|":
            assert row % BAR == 0, (text, row)
            continue
        head, dur = tok.split(":")
        volume = None
        if "@" in dur:
            dur, volume = dur.split("@")
            volume = int(volume)
        mods = ""
        while dur[-1] in "vfu":
            mods += dur[-1]
            dur = dur[:-1]
        dur = int(dur)
        glide = head.startswith("^")
        name = head.lstrip("^")
        if name == "r":
            pat.put(row, ch, xmfile.NOTE_OFF)
        elif name != "-":
            if glide:
                pat.put(row, ch, note(name), None, None if volume is None else vol(volume),
                        0x03, porta)
                if dur > 2:
                    pat.put(row + 1, ch, eff=0x03, par=0)
            else:
                pat.put(row, ch, note(name), ins, None if volume is None else vol(volume))
            held_from = row + (2 if dur < 12 else 4)
            held_to = row + dur
            if "f" in mods or "u" in mods:
                held_to -= 2
                fx, speed = (0x02, 0x0C) if "f" in mods else (0x01, 0x08)
                pat.put(held_to, ch, eff=fx, par=speed)
                pat.put(held_to + 1, ch, eff=fx, par=0)
            if "v" in mods:
                first = True
                for r in range(held_from, held_to):
                    if pat.effect_free(r, ch):
                        pat.put(r, ch, eff=0x04, par=vibrato if first else 0)
                        first = False
        row += dur
    assert row == ROWS, (text, row)


for _bars in (DRUM_BARS, BASS_BARS, ARP_BARS):
    assert all(len(line) == BAR for line in _bars.values()), _bars


# --- the song ---
# Each pattern: chords, drum bars, bass bars, arpeggio bars (+instrument), lead voice, line.
SECTIONS = [
    # 0 intro: pad swell and a quiet echo of the chorus motif
    dict(chords=[("Am", 32), ("F", 32)], drums=["none", "none"], bass=["long", "long"],
         bass_vol=36, arp=["pad", "pad"], arp_ins=I_PAD, lead_ins=I_ECHO,
         lead="-:16 E5:8@28 A5:8@30 | C6:16v@32 B5:8@30 A5:8@30"),
    # 1 intro: hats come in, snare pick-up into the chorus
    dict(chords=[("C", 32), ("G", 32)], drums=["intro", "ifill"], bass=["long", "half"],
         bass_vol=44, arp=["pad", "a8"], arp_ins=I_PAD, lead_ins=I_ECHO,
         lead="G5:16v@34 E5:8@32 C5:8@32 | D5:24v@34 r:8"),
    # 2-5 chorus A: Am F C G, twice
    dict(chords=[("Am", 32), ("F", 32)], drums=["main", "main"], bass=["drive", "drive"],
         arp=["a16", "a16"],
         lead="E5:8 A4:4 C5:4 E5:6 D5:2 C5:4 B4:4 | C5:12v A4:4 F4:4 A4:4 C5:4 F5:4"),
    dict(chords=[("C", 32), ("G", 32)], drums=["main", "main2"], bass=["drive", "drive"],
         arp=["a16", "a16"],
         lead="E5:8v G5:4 E5:4 D5:4 C5:4 D5:4 E5:4 | ^D5:16v B4:4 G4:4 A4:4 B4:4"),
    dict(chords=[("Am", 32), ("F", 32)], drums=["main", "main"], bass=["drive", "drive"],
         arp=["a16", "a16"],
         lead="E5:8 A4:4 C5:4 E5:6 D5:2 C5:4 E5:4 | F5:12v E5:4 D5:4 C5:4 A4:8"),
    dict(chords=[("C", 32), ("G", 32)], drums=["main", "fill"], bass=["drive", "drive"],
         arp=["a16", "a16"],
         lead="G5:8 E5:4 C5:4 D5:4 E5:4 G5:4 E5:4 | D5:8 B4:4 D5:4 ^E5:14v r:2"),
    # 6-9 verse B: Dm Am F E, Dm G C E
    dict(chords=[("Dm", 32), ("Am", 32)], drums=["bmain", "bmain"], bass=["walk", "walk"],
         arp=["sync", "sync"],
         lead="F5:12v E5:4 D5:8 A5:8 | G5:4 E5:4 C5:8v r:4 C5:2 D5:2 E5:8"),
    dict(chords=[("F", 32), ("E", 32)], drums=["bmain", "bfill"], bass=["walk", "walk"],
         arp=["sync", "sync"],
         lead="F5:8 A5:8 G5:4 F5:4 E5:4 C5:4 | B4:16v G#4:4 B4:4 ^E5:8v"),
    dict(chords=[("Dm", 32), ("G", 32)], drums=["bmain", "bmain"], bass=["walk", "walk"],
         arp=["sync", "sync"],
         lead="A5:12v G5:4 F5:4 E5:4 D5:8 | B4:8 D5:8 G5:12v F5:4"),
    dict(chords=[("C", 32), ("E", 32)], drums=["bmain", "fill"], bass=["walk", "pulse"],
         arp=["sync", "sync"],
         lead="E5:8 G5:4 ^C6:12v B5:4 G5:4 | G#5:16v E5:4 D5:4 B4:6f r:2"),
    # 10-11 breakdown: half-time drums, pad, the echo voice alone
    dict(chords=[("F", 32), ("G", 32)], drums=["half", "half"], bass=["half", "half"],
         arp=["pad", "pad"], arp_ins=I_PAD, lead_ins=I_ECHO,
         lead="C5:8 A4:4 C5:4 F5:16v | D5:8 B4:4 D5:4 G5:16v"),
    dict(chords=[("Dm", 32), ("E", 32)], drums=["half", "build"], bass=["half", "pulse"],
         arp=["pad", "a8"], arp_ins=I_PAD, lead_ins=I_ECHO,
         lead="F5:8 E5:4 D5:4 A4:16v | G#4:8 B4:8 D5:8 E5:6u r:2"),
    # 12-15 solo: the chorus chords with a busier, higher lead
    dict(chords=[("Am", 32), ("F", 32)], drums=["main", "main"], bass=["pulse", "pulse"],
         arp=["a8", "a8"], swing=True,
         lead="A5:2 G5:2 E5:2 C5:2 A4:4 C5:4 E5:2 G5:2 A5:4 C6:8v | "
              "A5:8 G5:2 F5:2 E5:4 F5:4 A5:4 C6:8v"),
    dict(chords=[("C", 32), ("G", 32)], drums=["main", "main2"], bass=["pulse", "pulse"],
         arp=["a8", "a8"], swing=True,
         lead="^E6:8v D6:4 C6:4 G5:4 E5:4 G5:4 C6:4 | B5:12v A5:2 G5:2 D5:8 G5:8v"),
    dict(chords=[("Am", 32), ("F", 32)], drums=["main", "main"], bass=["pulse", "pulse"],
         arp=["a8", "a8"], swing=True,
         lead="C6:8v B5:4 A5:4 E5:4 A5:4 C6:2 B5:2 A5:4 | F5:12v G5:4 A5:4 C6:4 A5:4 F5:4"),
    dict(chords=[("C", 32), ("E", 32)], drums=["main", "fill"], bass=["pulse", "pulse"],
         arp=["a8", "a8"], swing=True,
         lead="G5:4 E5:4 G5:4 C6:4 E6:8v D6:4 C6:4 | B5:16v G#5:4 E5:4 B4:4 G#4:4"),
    # 16 turnaround back into the chorus (the loop)
    dict(chords=[("F", 16), ("G", 16), ("E", 32)], drums=["main", "bfill"],
         bass=["drive", "pulse"], arp=["a16", "a8"],
         lead="A5:8 G5:4 F5:4 G5:8 F5:4 D5:4 | E5:8 ^G#5:8v ^B5:12v r:4"),
]

ORDERS = [0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 2, 3, 4, 5, 6, 7, 16]
RESTART = 2             # back to the first chorus: the turnaround leads into it


def build_patterns():
    out = []
    for sec in SECTIONS:
        pat = Pattern()
        drums(pat, sec["drums"])
        bass(pat, sec["chords"], sec["bass"], sec.get("bass_vol"))
        arps(pat, sec["chords"], sec["arp"], sec.get("arp_ins", I_ARP), swing=sec.get("swing"))
        melody(pat, LEAD, sec.get("lead_ins", I_LEAD), sec["lead"])
        out.append(pat.rows)
    return out


def looped(data):
    return {"data": data, "loop": (0, len(data))}


def build_instruments():
    lead = dict(name="square lead", sample=dict(looped(synth.lead_wave()), name="square",
                volume=58, panning=150),
                volenv=[(0, 24), (2, 64), (14, 46), (26, 0)], volsus=2, fadeout=0x200)
    arp = dict(name="pulse arpeggio", sample=dict(looped(synth.arp_wave()), name="pulse 25",
               volume=39, panning=100),
               volenv=[(0, 64), (6, 42), (24, 20), (64, 10)], fadeout=0x300)
    bass = dict(name="bass", sample=dict(looped(synth.bass_wave()), name="tri-saw",
                volume=54, relnote=12),
                volenv=[(0, 64), (10, 46), (16, 0)], volsus=1, fadeout=0x800)
    kick = dict(name="kick", sample=dict(data=synth.kick(), name="kick", volume=64))
    snare = dict(name="snare / toms", sample=dict(data=synth.snare(), name="snare",
                 volume=64, relnote=12))
    hat = dict(name="hi-hat", sample=dict(data=synth.hihat(), name="hat", volume=52,
               relnote=12, panning=150))
    pad = dict(name="soft pad", sample=dict(looped(synth.pad_wave()), name="soft",
               volume=50, panning=110),
               volenv=[(0, 0), (12, 52), (24, 64), (60, 0)], volsus=2, fadeout=0x100)
    echo = dict(name="saw echo", sample=dict(looped(synth.echo_wave()), name="saw",
                volume=52, panning=120),
                volenv=[(0, 64), (4, 50), (40, 30), (56, 0)], volsus=2, fadeout=0x300)
    credits = ["", "KRY presents", "Ruvodir artpack", "installer tune", "", "A minor, 94 bpm",
               "4 channels of 8 bits", "", "greetings to all", "tracker folk", ""]
    empty = [dict(name=c) for c in credits]
    return [lead, arp, bass, kick, snare, hat, pad, echo] + empty


def build_song():
    return dict(name="KRY - Ruvodir", channels=CHANNELS, speed=4, tempo=125,
                restart=RESTART, orders=ORDERS, flags=0,
                patterns=build_patterns(), instruments=build_instruments())


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    default = os.path.join(here, "..", "..", "resources", "tune", "ruvodir.xm")
    args = sys.argv[1:]
    verify = "--verify" in args
    args = [a for a in args if a != "--verify"]
    path = args[0] if args else default
    data = xmfile.module_bytes(build_song())
    if verify:
        # The committed module must be exactly what this generator writes.
        with open(path, "rb") as f:
            same = f.read() == data
        print("%s: %s" % (os.path.normpath(path), "matches the generator" if same
                          else "DIFFERS from the generator: run gen_tune.py and commit"))
        sys.exit(0 if same else 1)
    os.makedirs(os.path.dirname(os.path.abspath(path)), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)
    print("%s: %d bytes" % (os.path.normpath(path), len(data)))


if __name__ == "__main__":
    main()
