#!/usr/bin/python3
"""Generates the installer's embedded artwork: the skin (101), the scroll mask (104) and the
particle glow (105), as 24-bit Windows bitmaps in resources/art/.

    /usr/bin/python3 tools/gen_art/gen_art.py [--out DIR] [--preview FILE.png]

The output is deterministic (fixed random seed, fonts from fonts-dejavu-core and fonts-liberation),
so regenerating on another machine gives the same files. --preview also writes an approximation of
the scene as the program shows it (skin brightened by a fifth, the scroll text in its band, the
labels, a frozen particle fountain and the window shape over a grey desktop), for judging the art
without running the program.

How the skin is seen: the frame adds the skin twice, once at full strength and once at a fifth, so
the screen shows 1.2 x skin, clamped. Every colour below is chosen as it should look on screen and
divided by 1.2 when stored. Outside the window shape the skin is the key colour (0, 115, 255); the
face's outer rim is anti-aliased against it, and the region maker (tools/region) cuts the window
wherever a pixel is the key or a near shade of it (blue >= 240, red <= 48, green within 48 of 115).
No colour of the face may fall in that box, or the window would get holes: see keep_out_of_key().
"""
import argparse
import math
import os
import random
import struct
import sys

from PIL import Image, ImageChops, ImageDraw, ImageFilter, ImageFont

W, H = 546, 282
SS = 4                      # supersampling factor for shapes
KEY = (0, 115, 255)
KEY_PALE = (40, 158, 255)   # the palest shade the region maker still counts as key
SCENE_GAIN = 1.2            # the frame shows 1.2 x the skin

FONT_DIRS = ["/usr/share/fonts/truetype/dejavu", "/usr/share/fonts/truetype/liberation"]


def font(name, size):
    for d in FONT_DIRS:
        path = os.path.join(d, name)
        if os.path.exists(path):
            return ImageFont.truetype(path, size)
    sys.exit("gen_art: font %s not found (install fonts-dejavu-core and fonts-liberation)" % name)


# --------------------------------------------------------------------------------------------
# Bitmap output: 14-byte file header + 40-byte info header + bottom-up BGR rows padded to 4 bytes,
# 2834 pixels per metre (72 dpi) both ways, no colour table.
# --------------------------------------------------------------------------------------------

def write_bmp(path, img):
    img = img.convert("RGB")
    w, h = img.size
    stride = (w * 3 + 3) & ~3
    rows = []
    px = img.load()
    for y in range(h - 1, -1, -1):
        row = bytearray()
        for x in range(w):
            r, g, b = px[x, y]
            row += bytes((b, g, r))
        row += b"\0" * (stride - w * 3)
        rows.append(bytes(row))
    pixels = b"".join(rows)
    info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 24, 0, len(pixels), 2834, 2834, 0, 0)
    head = struct.pack("<2sIHHI", b"BM", 14 + len(info) + len(pixels), 0, 0, 14 + 40)
    with open(path, "wb") as f:
        f.write(head + info + pixels)


# --------------------------------------------------------------------------------------------
# Masks and compositing helpers. Masks are "L" images of the full size; shapes are drawn at SS
# times the size and reduced, which gives clean anti-aliased edges.
# --------------------------------------------------------------------------------------------

def big_canvas():
    return Image.new("L", (W * SS, H * SS), 0)


def reduce(big):
    return big.resize((W, H), Image.BOX)


def mask_poly(points):
    big = big_canvas()
    ImageDraw.Draw(big).polygon([(x * SS, y * SS) for x, y in points], fill=255)
    return reduce(big)


def mask_rrect(x0, y0, x1, y1, r):
    """Rounded rectangle covering [x0, x1) x [y0, y1) in pixel-edge coordinates."""
    big = big_canvas()
    ImageDraw.Draw(big).rounded_rectangle((x0 * SS, y0 * SS, x1 * SS - 1, y1 * SS - 1), radius=r * SS, fill=255)
    return reduce(big)


def mask_ellipse(cx, cy, rx, ry):
    big = big_canvas()
    ImageDraw.Draw(big).ellipse(((cx - rx) * SS, (cy - ry) * SS, (cx + rx) * SS - 1, (cy + ry) * SS - 1), fill=255)
    return reduce(big)


def rounded_poly(corners, steps=10):
    """corners: list of (x, y, radius). Returns polygon points with rounded corners."""
    pts = []
    n = len(corners)
    for i in range(n):
        x, y, r = corners[i]
        if r <= 0:
            pts.append((x, y))
            continue
        px, py, _ = corners[i - 1]
        nx, ny, _ = corners[(i + 1) % n]
        d0 = math.hypot(px - x, py - y)
        d1 = math.hypot(nx - x, ny - y)
        a = (x + (px - x) * r / d0, y + (py - y) * r / d0)
        b = (x + (nx - x) * r / d1, y + (ny - y) * r / d1)
        for s in range(steps + 1):     # quadratic Bezier with the corner as control point
            t = s / steps
            pts.append(((1 - t) ** 2 * a[0] + 2 * t * (1 - t) * x + t * t * b[0],
                        (1 - t) ** 2 * a[1] + 2 * t * (1 - t) * y + t * t * b[1]))
    return pts


def shift(img, dx, dy):
    out = Image.new(img.mode, img.size, 0)
    out.paste(img, (dx, dy))
    return out


def scale_mask(mask, k):
    return mask.point(lambda v: max(0, min(255, int(v * k + 0.5))))


def mul(a, b):
    return ImageChops.multiply(a, b)


def sub(a, b):
    return ImageChops.subtract(a, b)


def grow(mask, px):
    return mask.filter(ImageFilter.MaxFilter(2 * px + 1))


def shrink(mask, px):
    return mask.filter(ImageFilter.MinFilter(2 * px + 1))


def paint(base, colour, mask, strength=1.0):
    """Blends a colour or an RGB image over base where mask is set."""
    m = mask if strength == 1.0 else scale_mask(mask, strength)
    if isinstance(colour, tuple):
        colour = Image.new("RGB", base.size, colour)
    base.paste(colour, (0, 0), m)


def vgrad(c0, c1, y0=0, y1=H):
    img = Image.new("RGB", (W, H))
    px = img.load()
    for y in range(H):
        t = min(1.0, max(0.0, (y - y0) / float(max(1, y1 - y0))))
        c = tuple(int(c0[i] + (c1[i] - c0[i]) * t + 0.5) for i in range(3))
        for x in range(W):
            px[x, y] = c
    return img


def radial(cx, cy, radius, power=2.0):
    img = Image.new("L", (W, H), 0)
    px = img.load()
    for y in range(max(0, int(cy - radius)), min(H, int(cy + radius) + 1)):
        for x in range(max(0, int(cx - radius)), min(W, int(cx + radius) + 1)):
            d = math.hypot(x + 0.5 - cx, y + 0.5 - cy) / radius
            if d < 1:
                px[x, y] = int(255 * (1 - d) ** power + 0.5)
    return img


def bevel(base, mask, depth, light, dark, strength=1.0, sunken=False):
    """Lights the top-left edge band of mask and shades the bottom-right one (or the reverse for
    a sunken shape), with a soft falloff over about depth pixels."""
    soft = mask.filter(ImageFilter.GaussianBlur(depth * 0.5))
    tl = mul(sub(soft, shift(soft, depth, depth)), mask)
    br = mul(sub(soft, shift(soft, -depth, -depth)), mask)
    tl = scale_mask(tl, 1.6)
    br = scale_mask(br, 1.6)
    if sunken:
        tl, br = br, tl
    paint(base, light, tl, strength)
    paint(base, dark, br, strength)


def inner_shadow(base, mask, depth, colour, strength=1.0):
    """Darkens the inside of a sunken shape near its top and left edges (light from top-left)."""
    outside = ImageChops.invert(mask)
    sh = shift(outside, depth // 2 + 1, depth // 2 + 1).filter(ImageFilter.GaussianBlur(depth * 0.6))
    paint(base, colour, mul(sh, mask), strength)


def noise_layer(seed, w_cells, h_cells, amp, blur=0.0):
    """Signed noise centred on 128, stretched to the full size (horizontal streaks when w_cells is
    small: brushed metal)."""
    rnd = random.Random(seed)
    small = Image.new("L", (w_cells, h_cells))
    small.putdata([128 + int(rnd.uniform(-amp, amp)) for _ in range(w_cells * h_cells)])
    big = small.resize((W, H), Image.BICUBIC)
    if blur:
        big = big.filter(ImageFilter.GaussianBlur(blur))
    return Image.merge("RGB", (big, big, big))


def add_noise(base, noise, mask=None):
    noisy = ImageChops.add(base, noise, 1.0, -128)
    if mask is None:
        return noisy
    out = base.copy()
    out.paste(noisy, (0, 0), mask)
    return out


def text_mask(text, fnt, x, y, anchor="ls", skew=0.0, stroke=0):
    """Anti-aliased text mask; (x, y) is the anchor point in window pixels. skew slants it to the
    right by skew pixels per pixel of height above the baseline."""
    big = big_canvas()
    d = ImageDraw.Draw(big)
    d.text((x * SS, y * SS), text, font=fnt, fill=255, anchor=anchor, stroke_width=stroke * SS, stroke_fill=255)
    if skew:
        # x' = x + skew * (y - baseline): affine maps output to input.
        by = y * SS
        big = big.transform(big.size, Image.AFFINE, (1, skew, -skew * by, 0, 1, 0), resample=Image.BICUBIC)
    return reduce(big)


def big_font(name, size):
    return font(name, size * SS)


# --------------------------------------------------------------------------------------------
# The skin
# --------------------------------------------------------------------------------------------

# The outline of the face in window pixels (pixel-edge coordinates: the face's opaque part spans
# x 26..541 and y 14..274 inclusive). Bevelled top-left corner, a raised title tab, a 45-degree
# step down to the upper right, rounded outer corners, a notch in each side, and a step in the
# bottom edge.
OUTLINE = [
    (26, 36, 0), (48, 14, 0),                     # bevelled top-left corner
    (316, 14, 4), (340, 38, 4),                   # title tab and its 45-degree step
    (542, 38, 16),                                # rounded top-right corner
    (542, 146, 0), (535, 153, 0), (535, 199, 0), (542, 206, 0),   # right-side notch
    (542, 275, 18),                               # rounded bottom-right corner
    (334, 275, 3), (322, 263, 3),                 # step up in the bottom edge
    (26, 263, 14),                                # rounded bottom-left corner
    (26, 204, 0), (32, 198, 0), (32, 118, 0), (26, 112, 0),       # left-side notch
]

# Places the scene uses (window pixels), kept here so the art lines up with them.
SCROLL_BAND = (30, 60, 322, 72)          # the mask's white band, right/bottom exclusive
SMALL_BUTTONS_Y = 68                     # centre row of [X] [_] [?] [NFO]
INSTALL_CENTRE = (347, 110)
MAKEDIR_CENTRE = (346, 125)
LOG_BOX = (46, 98, 46 + 224, 98 + 116)
FOUNTAIN = (198, 138)

ICE = (176, 214, 255)
SHADOW = (10, 12, 20)
ORANGE = (255, 146, 36)
CYAN = (90, 200, 255)


def make_face():
    """The face in on-screen colours, and its coverage mask."""
    cover = mask_poly(rounded_poly(OUTLINE))
    # The rasteriser includes pixels on the polygon's edge; keep the face inside its box exactly.
    box = Image.new("L", (W, H), 0)
    ImageDraw.Draw(box).rectangle((26, 14, 541, 274), fill=255)
    cover = mul(cover, box)
    inner = shrink(cover, 1)

    # Body: cool steel, lighter at the top, brushed horizontally.
    face = vgrad((96, 108, 134), (44, 50, 68), 14, 275)
    face = add_noise(face, noise_layer(7, 24, H, 10, 0.4))
    face = add_noise(face, noise_layer(8, W // 2, H // 2, 4))

    # Fine horizontal machining lines across the lower body.
    lines = Image.new("L", (W, H), 0)
    d = ImageDraw.Draw(lines)
    for y in range(232, 275, 3):
        d.line((0, y, W, y), fill=40)
    paint(face, (20, 24, 36), mul(lines, cover))

    # Outer bevel of the whole face, then a thin ice-blue rim line on the very edge so the
    # anti-aliased fringe against the key reads as part of the rim.
    bevel(face, cover, 4, (200, 222, 250), (16, 18, 28), 0.9)
    rim = sub(cover, shrink(cover, 1))
    paint(face, ICE, rim, 0.85)

    # Title tab: a darker inset plate with the group and release names.
    tab = mask_poly(rounded_poly([(40, 20, 6), (310, 20, 4), (330, 40, 4), (330, 52, 3), (34, 52, 3), (34, 26, 0)]))
    paint(face, vgrad((40, 48, 70), (20, 24, 38), 20, 52), tab)
    inner_shadow(face, tab, 4, (0, 0, 0), 0.8)
    bevel(face, tab, 2, (150, 180, 220), (8, 10, 16), 0.8, sunken=True)
    # A faint horizontal glow line through the tab.
    glowline = mul(tab, mask_rrect(40, 35, 326, 37, 1).filter(ImageFilter.GaussianBlur(1.2)))
    paint(face, (60, 110, 170), glowline, 0.6)

    # "KRY": chrome letters, slanted, with a dark outline and a drop shadow.
    f_kry = big_font("DejaVuSans-Bold.ttf", 30)
    kry = text_mask("KRY", f_kry, 46, 50, skew=-0.22)
    kry_outline = grow(kry, 1)
    paint(face, (0, 0, 0), shift(kry_outline, 2, 2).filter(ImageFilter.GaussianBlur(1.5)), 0.8)
    paint(face, (6, 10, 22), kry_outline)
    chrome = vgrad((255, 255, 255), (120, 170, 230), 24, 38)
    chrome2 = vgrad((30, 60, 110), (200, 230, 255), 38, 50)
    lower = Image.new("L", (W, H), 0)
    ImageDraw.Draw(lower).rectangle((0, 38, W, H), fill=255)
    paint(face, chrome, kry)
    paint(face, chrome2, mul(kry, lower))
    # Specular streak along the chrome horizon.
    paint(face, (255, 255, 255), mul(kry, mask_rrect(0, 37, W, 39, 0)), 0.7)

    # "Ruvodir": warm orange script-like italics, to match the fountain.
    f_ruv = big_font("LiberationSans-BoldItalic.ttf", 25)
    ruv = text_mask("Ruvodir", f_ruv, 124, 47)
    paint(face, (0, 0, 0), shift(grow(ruv, 1), 2, 2).filter(ImageFilter.GaussianBlur(1.5)), 0.8)
    paint(face, (20, 8, 0), grow(ruv, 1))
    paint(face, vgrad((255, 228, 120), (240, 96, 18), 28, 47), ruv)

    # Subtitle at the right of the tab.
    f_small = big_font("DejaVuSans-Bold.ttf", 8)
    sub_t = text_mask("ARTPACK", f_small, 250, 34)
    paint(face, (150, 180, 220), sub_t)
    sub_t = text_mask("INSTALLER", f_small, 250, 46)
    paint(face, (150, 180, 220), sub_t)

    # Scroll slot: a dark sunken channel behind the mask's band.
    x0, y0, x1, y1 = SCROLL_BAND
    slot = mask_rrect(x0 - 2, y0 - 4, x1 + 3, y1 + 4, 3)
    paint(face, vgrad((2, 4, 10), (8, 12, 22), y0 - 4, y1 + 4), slot)
    inner_shadow(face, slot, 3, (0, 0, 0), 0.9)
    bevel(face, slot, 2, (190, 215, 250), (0, 0, 0), 0.9, sunken=True)
    # Scan lines, barely visible, so the empty slot looks like a display.
    scan = Image.new("L", (W, H), 0)
    d = ImageDraw.Draw(scan)
    for y in range(y0 - 2, y1 + 3, 2):
        d.line((0, y, W, y), fill=255)
    paint(face, (14, 24, 44), mul(scan, shrink(slot, 2)), 0.6)

    # Button tray for the four small buttons.
    tray = mask_rrect(337, 55, 466, 82, 4)
    paint(face, vgrad((10, 14, 30), (20, 26, 48), 55, 82), tray)
    inner_shadow(face, tray, 3, (0, 0, 0), 0.9)
    bevel(face, tray, 2, (190, 215, 250), (0, 0, 0), 0.9, sunken=True)

    # Status lights right of the tray.
    for i, c in enumerate([(255, 150, 40), (90, 200, 255), (90, 200, 255)]):
        cx, cy = 482 + i * 14, 68
        paint(face, (4, 6, 10), mask_ellipse(cx, cy, 5, 5))
        paint(face, c, mask_ellipse(cx, cy, 3.2, 3.2))
        paint(face, (255, 255, 255), mask_ellipse(cx - 1, cy - 1, 1.2, 1.2), 0.8)
        paint(face, c, mul(radial(cx, cy, 9, 2.0), ImageChops.invert(mask_ellipse(cx, cy, 5, 5))), 0.35)

    # Log panel: a deep, dark-blue recess where the log box and the fountain live.
    lx0, ly0, lx1, ly1 = LOG_BOX
    frame = mask_rrect(lx0 - 9, ly0 - 10, lx1 + 9, ly1 + 9, 8)
    paint(face, vgrad((70, 82, 108), (42, 48, 64), ly0 - 10, ly1 + 9), frame)
    bevel(face, frame, 3, (190, 210, 240), (12, 14, 22), 0.8)
    panel = mask_rrect(lx0 - 4, ly0 - 5, lx1 + 4, ly1 + 4, 5)
    paint(face, vgrad((12, 16, 30), (6, 8, 16), ly0 - 5, ly1 + 4), panel)
    # A warm, dim glow where the fountain springs, and a faint grid like graph paper.
    paint(face, (70, 32, 8), mul(radial(FOUNTAIN[0], FOUNTAIN[1], 110, 2.2), panel), 0.55)
    grid = Image.new("L", (W, H), 0)
    d = ImageDraw.Draw(grid)
    for x in range(lx0 + 6, lx1, 12):
        d.line((x, 0, x, H), fill=255)
    for y in range(ly0 + 4, ly1, 12):
        d.line((0, y, W, y), fill=255)
    paint(face, (34, 50, 84), mul(grid, shrink(panel, 2)), 0.35)
    inner_shadow(face, panel, 5, (0, 0, 0), 0.9)
    bevel(face, panel, 2, (150, 180, 230), (0, 0, 0), 0.9, sunken=True)
    # Corner marks.
    for (cx, cy, sx, sy) in [(lx0 + 1, ly0, 1, 1), (lx1 - 2, ly0, -1, 1), (lx0 + 1, ly1 - 2, 1, -1), (lx1 - 2, ly1 - 2, -1, -1)]:
        m = Image.new("L", (W, H), 0)
        d = ImageDraw.Draw(m)
        d.line((cx, cy, cx + 8 * sx, cy), fill=255, width=1)
        d.line((cx, cy, cx, cy + 8 * sy), fill=255, width=1)
        paint(face, CYAN, m, 0.55)

    # Button plates under "[INSTALL]" and "[MAKEDIR]": one raised block split by a groove.
    px0, px1 = 288, 407
    plate_i = mask_rrect(px0, 94, px1, 114, 5)
    plate_m = mask_rrect(px0 + 4, 116, px1 - 4, 133, 5)
    back = mask_rrect(px0 - 5, 89, px1 + 5, 138, 8)
    paint(face, vgrad((8, 10, 18), (16, 20, 34), 89, 138), back)
    inner_shadow(face, back, 3, (0, 0, 0), 0.9)
    bevel(face, back, 2, (170, 200, 240), (0, 0, 0), 0.8, sunken=True)
    for plate, top, bot in ((plate_i, 94, 114), (plate_m, 116, 133)):
        paint(face, vgrad((64, 84, 138), (22, 30, 60), top, bot), plate)
        bevel(face, plate, 2, (170, 205, 255), (4, 6, 14), 0.9)
    # Orange accent ticks at both ends of the install plate: the main action.
    for x in (px0 + 6, px1 - 9):
        paint(face, ORANGE, mask_rrect(x, 100, x + 3, 108, 1), 0.9)

    # Vents below the plates.
    for i in range(6):
        x = 300 + i * 17
        vent = mask_poly([(x, 172), (x + 8, 172), (x + 16, 150), (x + 8, 150)])
        paint(face, (6, 8, 14), vent)
        bevel(face, vent, 1, (170, 200, 240), (0, 0, 0), 0.7, sunken=True)

    # A small spectrum display under the vents, frozen mid-song.
    spec = mask_rrect(296, 186, 412, 220, 4)
    paint(face, vgrad((4, 6, 12), (10, 14, 26), 186, 220), spec)
    inner_shadow(face, spec, 3, (0, 0, 0), 0.9)
    bevel(face, spec, 2, (170, 200, 240), (0, 0, 0), 0.8, sunken=True)
    heights = [9, 14, 22, 26, 19, 24, 17, 12, 15, 20, 13, 9, 6, 10, 7, 4]
    for i, hgt in enumerate(heights):
        bx = 302 + i * 6.6
        for seg in range(0, hgt, 3):
            y = 215 - seg
            t = seg / 26.0
            col = (int(60 + 195 * t), int(200 - 60 * t), int(255 - 215 * t))
            paint(face, col, mask_rrect(bx, y - 2, bx + 5, y, 0))
    scan_all = Image.new("L", (W, H), 0)
    d = ImageDraw.Draw(scan_all)
    for y in range(0, H, 2):
        d.line((0, y, W, y), fill=255)
    paint(face, (0, 0, 0), mul(scan_all, shrink(spec, 1)), 0.35)

    # Speaker grille emblem on the right: the music plays from here.
    ecx, ecy, er = 478, 168, 44
    ring = mask_ellipse(ecx, ecy, er + 6, er + 6)
    paint(face, vgrad((110, 124, 152), (40, 46, 62), ecy - er - 6, ecy + er + 6), ring)
    bevel(face, ring, 3, (220, 235, 255), (10, 12, 20), 0.9)
    well = mask_ellipse(ecx, ecy, er, er)
    paint(face, vgrad((10, 12, 22), (22, 28, 44), ecy - er, ecy + er), well)
    inner_shadow(face, well, 4, (0, 0, 0), 0.9)
    holes = Image.new("L", (W * SS, H * SS), 0)
    d = ImageDraw.Draw(holes)
    step = 7
    for j in range(-7, 8):
        for i in range(-7, 8):
            hx = ecx + i * step + (step / 2 if j % 2 else 0)
            hy = ecy + j * step * 0.866
            if math.hypot(hx - ecx, hy - ecy) < er - 6:
                d.ellipse(((hx - 2.2) * SS, (hy - 2.2) * SS, (hx + 2.2) * SS, (hy + 2.2) * SS), fill=255)
    holes = reduce(holes)
    paint(face, (58, 70, 96), mul(grow(holes, 1), well), 0.5)
    paint(face, (0, 0, 0), holes)
    # Centre cap with the group's initial.
    cap = mask_ellipse(ecx, ecy, 13, 13)
    paint(face, vgrad((150, 170, 200), (50, 60, 84), ecy - 13, ecy + 13), cap)
    bevel(face, cap, 2, (240, 248, 255), (10, 12, 20), 0.9)
    k = text_mask("K", big_font("DejaVuSans-Bold.ttf", 15), ecx, ecy, anchor="mm")
    paint(face, (10, 16, 30), k)
    # Warm reflection on the ring.
    paint(face, ORANGE, mul(sub(ring, well), radial(ecx - 30, ecy - 30, 40, 2.0)), 0.35)

    # Footer: a sunken strip with the release line.
    foot = mask_rrect(44, 232, 312, 252, 4)
    paint(face, vgrad((8, 10, 18), (14, 18, 30), 232, 252), foot)
    inner_shadow(face, foot, 3, (0, 0, 0), 0.9)
    bevel(face, foot, 2, (170, 200, 240), (0, 0, 0), 0.8, sunken=True)
    f_foot = big_font("DejaVuSans-Bold.ttf", 9)
    paint(face, (140, 170, 210), text_mask("KRY  \u00b7  RUVODIR ARTPACK  \u00b7  2026", f_foot, 178, 246, anchor="ms"))
    # Screws in the corners of the lower right.
    for (sx, sy) in [(356, 258), (520, 250), (520, 60 - 8)]:
        paint(face, (8, 10, 16), mask_ellipse(sx + 0.5, sy + 0.5, 4, 4), 0.8)
        paint(face, vgrad((190, 200, 220), (70, 78, 96), sy - 4, sy + 4), mask_ellipse(sx, sy, 3.4, 3.4))
        slotm = Image.new("L", (W, H), 0)
        ImageDraw.Draw(slotm).line((sx - 2, sy + 2, sx + 2, sy - 2), fill=255)
        paint(face, (30, 34, 44), mul(slotm, mask_ellipse(sx, sy, 3.4, 3.4)))
    f_tiny = big_font("DejaVuSans-Bold.ttf", 8)
    paint(face, (120, 150, 190), text_mask("SOUND", f_tiny, ecx, ecy + er + 19, anchor="ms"))

    # Side notches get a dark groove so they look machined.
    return face, cover


def keep_out_of_key(img):
    """Nudges every colour that the region maker would take for the key, so the face has no
    holes. Only the red channel moves (to 49), which is invisible on these blues."""
    px = img.load()
    for y in range(H):
        for x in range(W):
            r, g, b = px[x, y]
            if b >= 240 and r <= 48 and abs(g - 115) <= 48:
                px[x, y] = (49, g, b)


def make_skin():
    face, cover = make_face()
    stored = face.point(lambda v: int(v / SCENE_GAIN + 0.5))
    keep_out_of_key(stored)
    # The edge fades into a pale shade of the key rather than the key itself, and a pale halo of
    # that shade rings the face outside: the texture filter and the window's cut then show a
    # thin ice-blue rim instead of a saturated blue seam.
    touched = cover.point(lambda v: 255 if v > 0 else 0)
    halo = sub(grow(touched, 2), touched)
    skin = Image.new("RGB", (W, H), KEY)
    skin.paste(KEY_PALE, (0, 0), halo)
    edge = Image.new("RGB", (W, H), KEY_PALE)
    edge.paste(stored, (0, 0), cover)
    skin.paste(edge, (0, 0), touched)
    return skin


def make_mask():
    img = Image.new("RGB", (W, H), (0, 0, 0))
    x0, y0, x1, y1 = SCROLL_BAND
    ImageDraw.Draw(img).rectangle((x0, y0, x1 - 1, y1 - 1), fill=(255, 255, 255))
    return img


def make_glow():
    img = Image.new("RGB", (32, 32), (0, 0, 0))
    px = img.load()
    for y in range(32):
        for x in range(32):
            d = math.hypot(x + 0.5 - 16, y + 0.5 - 16) / 16.0
            if d >= 1:
                continue
            # A bright core on a soft halo, reaching black at the rim.
            v = 0.75 * math.exp(-(d / 0.38) ** 2) + 0.25 * (1 - d) ** 2
            v *= (1 - d * d)
            g = int(255 * min(1.0, v / 0.75) + 0.5)
            px[x, y] = (g, g, g)
    return img


# --------------------------------------------------------------------------------------------
# Preview: an approximation of the program's frame over a grey desktop.
# --------------------------------------------------------------------------------------------

def is_key_shade(c):
    r, g, b = c
    return b >= 240 and r <= 48 and abs(g - 115) <= 48


def make_preview(skin, path):
    shown = skin.point(lambda v: min(255, int(v * SCENE_GAIN + 0.5)))
    d = ImageDraw.Draw(shown)
    # Scroll text through the band.
    band = Image.new("L", (W, H), 0)
    x0, y0, x1, y1 = SCROLL_BAND
    ImageDraw.Draw(band).rectangle((x0, y0, x1 - 1, y1 - 1), fill=255)
    txt = Image.new("L", (W, H), 0)
    ImageDraw.Draw(txt).text((40, 70), "Enjoy the new artpack by KRY, code by Ren, gfx by Ilu/Moss",
                             font=font("LiberationMono-Bold.ttf", 15), fill=255, anchor="ls")
    shown.paste((255, 255, 255), (0, 0), mul(txt, band))
    # Small buttons and labels.
    for cx, w, t in [(447, 9, "[X]"), (419, 9, "[_]"), (391, 9, "[?]"), (363, 32, "[NFO]")]:
        d.rectangle((cx - w // 2, 63, cx + w // 2, 73), fill=(0, 0, 102))
        d.text((cx, 68), t, font=font("DejaVuSans-Bold.ttf", 11), fill=(255, 255, 255), anchor="ms")
    d.text(INSTALL_CENTRE, "[INSTALL]", font=font("DejaVuSans-Bold.ttf", 15), fill=(255, 255, 255), anchor="ms")
    mk = Image.new("L", (W, H), 0)
    ImageDraw.Draw(mk).text(MAKEDIR_CENTRE, "[MAKEDIR]", font=font("DejaVuSans-Bold.ttf", 15), fill=255, anchor="ms")
    sx = 0.3 / 0.25                       # the label is drawn narrower than it is tall
    mk = mk.transform((W, H), Image.AFFINE, (sx, 0, MAKEDIR_CENTRE[0] * (1 - sx), 0, 1, 0), resample=Image.BILINEAR)
    shown.paste((255, 255, 255), (0, 0), mk)
    # A frozen fountain: additive orange squares.
    rnd = random.Random(3)
    add = Image.new("RGB", (W, H), (0, 0, 0))
    glow = make_glow().resize((15, 15), Image.BILINEAR)
    for _ in range(400):
        a = rnd.uniform(0, 2 * math.pi)
        r = abs(rnd.gauss(0, 40))
        x = int(FOUNTAIN[0] + r * math.cos(a)) - 7
        y = int(FOUNTAIN[1] + r * math.sin(a) * 0.8) - 7
        tile = glow.point(lambda v: v)
        sq = Image.new("RGB", (15, 15), (0, 0, 0))
        sq.paste(Image.merge("RGB", (tile.split()[0], tile.split()[0].point(lambda v: v // 2),
                                     Image.new("L", (15, 15), 0))), (0, 0))
        layer = Image.new("RGB", (W, H), (0, 0, 0))
        layer.paste(sq, (x, y))
        add = ImageChops.add(add, layer)
    shown = ImageChops.add(shown, add)
    # The window shape over a desktop.
    desk = Image.new("RGB", (W + 40, H + 40), (58, 110, 165))
    sp = skin.load()
    shape = Image.new("L", (W, H), 0)
    mp = shape.load()
    for y in range(H):
        for x in range(W):
            if not is_key_shade(sp[x, y]):
                mp[x, y] = 255
    desk.paste(shown, (20, 20), shape)
    desk = desk.resize(((W + 40) * 2, (H + 40) * 2), Image.NEAREST)
    desk.save(path)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    ap = argparse.ArgumentParser()
    ap.add_argument("--out", default=os.path.join(here, "..", "..", "resources", "art"))
    ap.add_argument("--preview")
    args = ap.parse_args()
    os.makedirs(args.out, exist_ok=True)
    skin = make_skin()
    write_bmp(os.path.join(args.out, "skin.bmp"), skin)
    write_bmp(os.path.join(args.out, "mask.bmp"), make_mask())
    write_bmp(os.path.join(args.out, "glow.bmp"), make_glow())
    if args.preview:
        make_preview(skin, args.preview)


if __name__ == "__main__":
    main()
