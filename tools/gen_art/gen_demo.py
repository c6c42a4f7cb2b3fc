#!/usr/bin/python3
"""Generates the sample release that the installer installs: a few artworks of our own in a folder
tree, the release's NFO in code page 437 and its FILE_ID.DIZ.

    /usr/bin/python3 tools/gen_art/gen_demo.py [--out demo/release]

Writes demo/release/ruvodir/... (the tree that demo/CMakeLists.txt packs into ruvodir.rar with
rarpack). Deterministic: fixed random seeds and fonts from fonts-dejavu-core / fonts-liberation, so
the committed files can be rebuilt byte for byte on the same library versions.
"""
import argparse
import math
import os
import random
import shutil
import sys

from PIL import Image, ImageDraw, ImageFilter, ImageFont

FONT_DIRS = ["/usr/share/fonts/truetype/dejavu", "/usr/share/fonts/truetype/liberation"]

# The release's people, as the installer's credits line names them.
CREDITS = [("code", "Quon"), ("graphics", "Vela / Morrow"), ("sound", "Tarn")]
GREETINGS = ("Nox Amber Mill Ciphers Duskline Ember Foxglove Granite Halcyon Inkwell Juno Kite Lumen "
             "Moss Nimbus Orchid Pylon Quartz Runes Salt Tundra Umbra Vesper Willow Xylem Zephyr").split()


def font(name, size):
    for d in FONT_DIRS:
        path = os.path.join(d, name)
        if os.path.exists(path):
            return ImageFont.truetype(path, size)
    sys.exit("gen_demo: font %s not found (install fonts-dejavu-core and fonts-liberation)" % name)


def lerp(a, b, t):
    return tuple(int(a[i] + (b[i] - a[i]) * t + 0.5) for i in range(3))


# --------------------------------------------------------------------------------------------
# Artworks
# --------------------------------------------------------------------------------------------

def aurora(w=320, h=200):
    """Night landscape: sky gradient, stars, two aurora curtains, a mountain ridge and a lake."""
    rnd = random.Random(11)
    img = Image.new("RGB", (w, h))
    px = img.load()
    horizon = 138
    for y in range(h):
        for x in range(w):
            if y < horizon:
                t = y / horizon
                c = lerp((4, 6, 22), (18, 36, 70), t)
                # Curtains: bright where a wavy line sits, fading upward.
                r, g, b = c
                for (amp, freq, phase, base, col) in ((14, 0.031, 0.0, 70, (60, 255, 150)),
                                                      (10, 0.047, 1.7, 52, (120, 110, 255))):
                    line = base + amp * math.sin(x * freq + phase) + 5 * math.sin(x * freq * 3.1 + phase)
                    d = y - line
                    if d < 0:
                        k = math.exp(d / 26.0) * (0.55 + 0.45 * math.sin(x * 0.21 + phase) ** 2)
                    else:
                        k = math.exp(-d / 3.0)
                    r += col[0] * k * 0.55
                    g += col[1] * k * 0.55
                    b += col[2] * k * 0.55
                px[x, y] = (min(255, int(r)), min(255, int(g)), min(255, int(b)))
            else:
                px[x, y] = lerp((10, 20, 40), (2, 4, 12), (y - horizon) / (h - horizon))
    for _ in range(140):
        x, y = rnd.randrange(w), rnd.randrange(horizon - 20)
        v = rnd.randrange(120, 256)
        px[x, y] = (v, v, min(255, v + 20))
    # Mountains.
    d = ImageDraw.Draw(img)
    ridge = [(0, horizon)]
    for x in range(0, w + 8, 8):
        ridge.append((x, horizon - 18 - 20 * abs(math.sin(x * 0.013)) - 9 * math.sin(x * 0.071) ** 2 - rnd.randrange(4)))
    ridge.append((w, horizon))
    d.polygon(ridge, fill=(6, 8, 16))
    # Reflection of the sky in the lake.
    sky = img.crop((0, horizon - 60, w, horizon)).transpose(Image.FLIP_TOP_BOTTOM).resize((w, h - horizon))
    sky = sky.filter(ImageFilter.GaussianBlur(1.5)).point(lambda v: v * 2 // 5)
    lake = img.crop((0, horizon, w, h))
    img.paste(Image.blend(lake, sky, 0.6), (0, horizon))
    for y in range(horizon + 2, h, 3):
        d.line((rnd.randrange(w // 2), y, rnd.randrange(w // 2, w), y), fill=(30, 60, 70))
    return img


def crystal(w=320, h=240):
    """A faceted crystal (an eight-sided bipyramid, tilted toward the viewer) on a dark radial
    backdrop, lit from the upper left; flat-shaded front faces with pale edges."""
    img = Image.new("RGB", (w, h))
    px = img.load()
    for y in range(h):
        for x in range(w):
            r = math.hypot(x - w / 2, y - h / 2) / (w / 2)
            px[x, y] = lerp((40, 20, 70), (6, 4, 14), min(1.0, r))
    tilt, turn = 0.35, 0.3

    def rotate(p):
        x, y, z = p
        x, z = x * math.cos(turn) + z * math.sin(turn), -x * math.sin(turn) + z * math.cos(turn)
        y, z = y * math.cos(tilt) - z * math.sin(tilt), y * math.sin(tilt) + z * math.cos(tilt)
        return (x, y, z)

    top, bottom = rotate((0, 1.25, 0)), rotate((0, -1.6, 0))
    ring = [rotate((math.cos(i * math.pi / 4), 0.15, math.sin(i * math.pi / 4))) for i in range(8)]
    light = (-0.5, 0.7, 0.5)
    ln = math.sqrt(sum(c * c for c in light))
    light = tuple(c / ln for c in light)

    def screen(p):
        return (w / 2 + p[0] * 66, h / 2 + 6 - p[1] * 66)

    faces = []
    for i in range(8):
        a, b = ring[i], ring[(i + 1) % 8]
        faces.append(([top, b, a], (130, 225, 255)))
        faces.append(([bottom, a, b], (70, 110, 255)))
    d = ImageDraw.Draw(img)
    drawn = []
    for tri, base in faces:
        p0, p1, p2 = tri
        u = [p1[k] - p0[k] for k in range(3)]
        v = [p2[k] - p0[k] for k in range(3)]
        n = (u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0])
        nl = math.sqrt(sum(c * c for c in n)) or 1
        n = tuple(c / nl for c in n)
        if n[2] <= 0:          # faces turned away from the viewer (who looks along -z)
            continue
        lit = max(0.0, sum(n[k] * light[k] for k in range(3)))
        shade = 0.22 + 0.95 * lit + 0.5 * lit ** 12
        # A violet bounce light from below right keeps the lower faces from going black.
        bounce = max(0.0, n[0] * 0.5 - n[1] * 0.6 + n[2] * 0.6)
        col = tuple(min(255, int(c * shade + bc * bounce * 0.6)) for c, bc in zip(base, (150, 70, 220)))
        depth = sum(p[2] for p in tri) / 3
        drawn.append((depth, [screen(p) for p in tri], col))
    for _, pts, col in sorted(drawn):
        d.polygon(pts, fill=col, outline=tuple(min(255, c + 70) for c in col))
    glow = Image.new("L", (w, h), 0)
    ImageDraw.Draw(glow).ellipse((w / 2 - 50, 34, w / 2 - 6, 74), fill=120)
    img.paste((255, 255, 255), (0, 0), glow.filter(ImageFilter.GaussianBlur(12)))
    return img


def logo(w=240, h=80):
    """The release name with copper bars, saved as a 64-colour GIF."""
    mask = Image.new("L", (w, h), 0)
    ImageDraw.Draw(mask).text((w // 2, h // 2 + 2), "RUVODIR", font=font("DejaVuSans-Bold.ttf", 40), fill=255, anchor="mm")
    bars = Image.new("RGB", (w, h))
    px = bars.load()
    for y in range(h):
        t = (math.sin(y * 0.35) + 1) / 2
        c = lerp((120, 30, 10), (255, 210, 90), t)
        for x in range(w):
            px[x, y] = c
    img = Image.new("RGB", (w, h), (0, 0, 0))
    for yy in range(0, h, 4):
        ImageDraw.Draw(img).line((0, yy, w, yy), fill=(10, 14, 40))
    shadow = mask.filter(ImageFilter.GaussianBlur(2))
    img.paste((0, 0, 0), (3, 3), shadow)
    img.paste(bars, (0, 0), mask)
    ImageDraw.Draw(img).text((w - 6, h - 4), "KRY", font=font("DejaVuSans-Bold.ttf", 10), fill=(120, 170, 230), anchor="rs")
    return img.convert("P", palette=Image.ADAPTIVE, colors=64)


def tiles(w=64, h=64):
    """Truchet tiles: quarter circles in random orientation, a seamless 24-bit texture."""
    rnd = random.Random(5)
    big = Image.new("RGB", (w * 4, h * 4), (24, 30, 52))
    d = ImageDraw.Draw(big)
    s = 16 * 4
    for ty in range(0, h * 4, s):
        for tx in range(0, w * 4, s):
            if rnd.random() < 0.5:
                arcs = [((tx - s // 2, ty - s // 2), 0, 90), ((tx + s // 2, ty + s // 2), 180, 270)]
            else:
                arcs = [((tx + s // 2, ty - s // 2), 90, 180), ((tx - s // 2, ty + s // 2), 270, 360)]
            for (ax, ay), a0, a1 in arcs:
                d.arc((ax, ay, ax + s, ay + s), a0, a1, fill=(255, 150, 40), width=10)
    return big.resize((w, h), Image.LANCZOS)


def orbit(w=200, h=200):
    """A line sketch: ellipses of a small orrery around a warm sun."""
    big = Image.new("RGB", (w * 3, h * 3), (238, 232, 216))
    d = ImageDraw.Draw(big)
    cx, cy = w * 3 // 2, h * 3 // 2
    for i, r in enumerate((60, 105, 160, 230, 280)):
        d.ellipse((cx - r, cy - r * 0.55, cx + r, cy + r * 0.55), outline=(60, 60, 80), width=3)
        a = i * 1.3 + 0.4
        px, py = cx + r * math.cos(a), cy + r * 0.55 * math.sin(a)
        pr = 10 + 4 * (i % 3)
        d.ellipse((px - pr, py - pr, px + pr, py + pr), fill=(40, 60 + 30 * i, 150), outline=(20, 20, 30), width=3)
    d.ellipse((cx - 28, cy - 28, cx + 28, cy + 28), fill=(250, 170, 40), outline=(120, 60, 0), width=4)
    return big.resize((w, h), Image.LANCZOS)


def font_sheet():
    """An 8x8 pixel font sheet, characters 32..127 in a 16 x 6 grid, one bit per pixel."""
    img = Image.new("1", (128, 48), 0)
    d = ImageDraw.Draw(img)
    d.fontmode = "1"
    f = font("DejaVuSansMono-Bold.ttf", 8)
    for i in range(96):
        c = chr(32 + i)
        d.text(((i % 16) * 8 + 4, (i // 16) * 8 + 7), c, font=f, fill=1, anchor="ms")
    return img


# --------------------------------------------------------------------------------------------
# NFO and FILE_ID.DIZ (code page 437, CR LF)
# --------------------------------------------------------------------------------------------

LOGO = [
    "██▌  ▄██  ██████▄   ██▌   ▐██",
    "██▌▄██▀   ██▌  ██▌  ▀██▄ ▄██▀",
    "█████▄    ██████▀     ▀███▀  ",
    "██▌ ▀██▄  ██▌ ▀██▄     ███   ",
    "██▌   ▀██ ██▌   ▀██    ███   ",
]

WIDTH = 68          # inside the double frame: 70 columns in all, so no viewer wraps a line


def framed(lines):
    out = ["╔" + "═" * WIDTH + "╗"]
    for l in lines:
        if l == "-":
            out.append("╟" + "─" * WIDTH + "╢")
        else:
            assert len(l) <= WIDTH, l
            out.append("║" + l.ljust(WIDTH) + "║")
    out.append("╚" + "═" * WIDTH + "╝")
    return out


def centre(text):
    return text.center(WIDTH).rstrip()


def wrap(words, width, indent):
    lines, cur = [], ""
    for wd in words:
        if len(cur) + len(wd) + 1 > width:
            lines.append(indent + cur.rstrip())
            cur = ""
        cur += wd + " "
    if cur:
        lines.append(indent + cur.rstrip())
    return lines


def make_nfo(listing, total_kb):
    top = ["", "  ░▒▓█▓▒░" + " " * 50 + "░▒▓█▓▒░", ""]
    logo = [centre(l) for l in LOGO]
    head = ["", centre("·  R U V O D I R  ·"), centre("an artpack by KRY"), ""]
    info = [
        "   ■ Release ...........: Ruvodir",
        "   ■ Group .............: KRY",
        "   ■ Type ..............: artpack: pixel art, logo, font, sketch",
        "   ■ Date ..............: 2026-12",
        "   ■ Files .............: %d in %d folders, %d KB" % (len(listing), 4, total_kb),
        "   ■ Archive ...........: ruvodir.rar (RAR 2.0, some files locked)",
    ]
    howto = wrap(("Start the installer in the folder that holds ruvodir.rar and this file. "
                  "Click [INSTALL] and pick a folder: every file is unpacked there and the "
                  "log shows what happened. The installer unlocks the locked files itself. "
                  "[MAKEDIR] makes a new folder, [NFO] shows this text, [?] says hello, "
                  "[_] hides the window, [X] quits. F1 toggles full screen.").split(), WIDTH - 6, "   ")
    files = ["   %-24s %6s  %s" % (name[len("ruvodir/"):], "%d B" % size if size < 1024 else "%d KB" % ((size + 512) // 1024), what)
             for name, size, what in listing]
    credits = ["   ■ %s %s: %s" % (role.capitalize(), "." * (19 - len(role)), who) for role, who in CREDITS]
    greets = wrap(GREETINGS, WIDTH - 8, "   ")
    body = (top + logo + head + ["-"] + [""] + info + [""] + ["-"] + ["", "   ░ HOW TO INSTALL", ""] + howto + [""] +
            ["-"] + ["", "   ░ CONTENTS", ""] + files + [""] + ["-"] + ["", "   ░ CREDITS", ""] + credits + [""] +
            ["-"] + ["", "   ░ GREETINGS", ""] + greets + ["", "-", "", centre("KRY · keep the scene alive · 2026"), ""])
    return framed(body)


def make_diz(total_kb):
    lines = [
        "┌───────────────────────────────────────────┐",
        "│  KRY · RUVODIR ARTPACK                    │",
        "│  pixel art, logo, font and sketches       │",
        "│  %-41s│" % ("%d KB · installer included · 2026" % total_kb),
        "└───────────────────────────────────────────┘",
    ]
    for l in lines:
        assert len(l) == 45, l
    return lines


def write_cp437(path, lines):
    with open(path, "wb") as f:
        f.write(("\r\n".join(lines) + "\r\n").encode("cp437"))


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    ap = argparse.ArgumentParser()
    ap.add_argument("--out", default=os.path.join(here, "..", "..", "demo", "release"))
    args = ap.parse_args()
    root = os.path.join(args.out, "ruvodir")
    if os.path.isdir(root):
        shutil.rmtree(root)
    for sub in ("pics/sketches", "fonts"):
        os.makedirs(os.path.join(root, sub), exist_ok=True)

    works = [
        ("pics/aurora.png", lambda p: aurora().save(p, optimize=True), "aurora over a fjord"),
        ("pics/crystal.jpg", lambda p: crystal().save(p, quality=88), "faceted crystal"),
        ("pics/ruvodir-logo.gif", lambda p: logo().save(p), "release logo, 64 colours"),
        ("pics/tiles.bmp", lambda p: tiles().save(p), "seamless truchet tile"),
        ("pics/sketches/orbit.png", lambda p: orbit().save(p, optimize=True), "orrery sketch"),
        ("fonts/kry8x8.png", lambda p: font_sheet().save(p, optimize=True), "8x8 pixel font"),
    ]
    listing = []
    for name, save, what in works:
        path = os.path.join(root, name)
        save(path)
        listing.append(("ruvodir/" + name, os.path.getsize(path), what))
    total = sum(s for _, s, _ in listing)
    diz = make_diz((total + 512) // 1024)
    write_cp437(os.path.join(root, "FILE_ID.DIZ"), diz)
    listing.append(("ruvodir/FILE_ID.DIZ", os.path.getsize(os.path.join(root, "FILE_ID.DIZ")), "short description"))
    listing.append(("ruvodir/Ruvodir.nfo", 0, "this file"))
    nfo = make_nfo(listing, (total + 512) // 1024)
    # The NFO lists its own size; one more pass settles it.
    for _ in range(2):
        size = len(("\r\n".join(nfo) + "\r\n").encode("cp437"))
        listing[-1] = ("ruvodir/Ruvodir.nfo", size, "this file")
        nfo = make_nfo(listing, (total + size + 512) // 1024)
    write_cp437(os.path.join(root, "Ruvodir.nfo"), nfo)


if __name__ == "__main__":
    main()
