# kit_release.py - the release folder the kit's window tests build installers from (Linux:
# tests/gui/installer/kit_test.py; Windows under Wine: tests/wine/gui/kit_test.py): a skin drawn
# here, so screenshots tell it from the demo's; a tiny module written by the tune generator's XM
# writer (tools/gen_tune/xmfile.py); other texts, another NFO, and a folder of files the kit packs
# into an archive of another name, with another passphrase.
import os
import sys

CAPTION = "Umber Kit Test"
NAME = "umber"
PASSPHRASE = "quinces9"
FACE = (150, 40, 120)      # the new skin's face: a plum no part of the demo skin has
STRIPE = (240, 200, 30)    # and its yellow stripes
OPAQUE = (30, 24, 520, 266)   # the opaque part of the new skin: left, top, right, bottom (exclusive)
NFO_LINES = 6   # lines with text, capitals only (no dot of an i apart from its line); "not found" is one
# Window pixels and the colour the new skin has there (the stripes and the face between them).
SAMPLES = [((OPAQUE[0] + 16 + 40 * k, 246), STRIPE) for k in range(3)] + \
          [((OPAQUE[0] + 36 + 40 * k, 246), FACE) for k in range(3)] + [((500, 200), FACE)]


def write_release(release, source_dir):
    """Writes the release's files into the folder release (made here); release.ini comes from
    write_ini. Returns the folder the kit packs (whose tree an install must reproduce)."""
    sys.path.insert(0, os.path.join(source_dir, "tools", "gen_tune"))
    import xmfile
    from PIL import Image, ImageDraw
    os.makedirs(os.path.join(release, "art"))
    os.makedirs(os.path.join(release, "goods", "pics"))
    skin = Image.new("RGB", (546, 282), (0, 115, 255))
    draw = ImageDraw.Draw(skin)
    draw.rounded_rectangle((OPAQUE[0], OPAQUE[1], OPAQUE[2] - 1, OPAQUE[3] - 1), radius=24, fill=FACE)
    draw.rounded_rectangle((OPAQUE[0] + 6, OPAQUE[1] + 6, OPAQUE[2] - 7, OPAQUE[3] - 7), radius=18, outline=STRIPE, width=2)
    for i in range(12):   # a fan of rays behind the labels
        draw.line((300, 250, 300 + 200 * (i - 6) // 6, OPAQUE[1] + 12), fill=(170, 60, 140), width=3)
    for x in range(OPAQUE[0] + 10, OPAQUE[2] - 10, 40):
        draw.rectangle((x, 236, x + 12, 256), fill=STRIPE)
    skin.save(os.path.join(release, "art", "skin.bmp"))

    # A tiny module: one channel, a looped square wave, four notes a row apart.
    square = [100 if (i // 16) % 2 == 0 else -100 for i in range(64)]
    rows = [[[0, 0, 0, 0, 0]] for _ in range(64)]
    for i, note in enumerate((49, 53, 56, 61)):
        rows[i * 4][0] = [note, 1, 0, 0, 0]
    song = {"name": "kit test", "channels": 1, "speed": 6, "tempo": 125, "restart": 0, "orders": [0],
            "patterns": [rows],
            "instruments": [{"name": "square", "sample": {"name": "sq", "data": square, "volume": 48,
                                                          "loop": (0, 64)}}]}
    with open(os.path.join(release, "tiny.xm"), "wb") as f:
        f.write(xmfile.module_bytes(song))

    with open(os.path.join(release, "goods", "read me.txt"), "wb") as f:
        f.write(b"the goods of the kit test\r\n" * 30)
    with open(os.path.join(release, "goods", "pics", "noise.bin"), "wb") as f:
        f.write(bytes((i * 7919) % 251 for i in range(50000)))
    with open(os.path.join(release, "Umber.nfo"), "wb") as f:
        f.write(b"  UMBER\r\n\r\n  A RELEASE OF THE KIT TEST\r\n\r\n  LINE FIVE\r\n\r\n  SIX\r\n\r\n  SEVEN\r\n\r\n  EIGHT\r\n")
    return os.path.join(release, "goods")


def write_ini(release, single):
    with open(os.path.join(release, "release.ini"), "w") as f:
        f.write("; written by the kit's window tests\n[release]\nname = %s\ncaption = %s\narchive = goods\n"
                "nfo = Umber.nfo\npassphrase = %s   ; not the demo's\nnote = Umber note\n"
                "support = umber@example.org\ndirectory = UMBERDIR\nsingle-file = %s\n"
                "[scene]\nskin = art/skin.bmp\ncredits = Umber credits, code by Kit, art by Test\n"
                "greetings =  ... Umber greets: One Two Three\n[music]\nmodule = tiny.xm\n"
                % (NAME, CAPTION, PASSPHRASE, "yes" if single else "no"))


def close_enough(a, b, tolerance=40):
    return all(abs(x - y) <= tolerance for x, y in zip(a, b))
