#!/usr/bin/python3
# kit_test.py - a release maker's installer, made by kry-kit from a release folder this test writes:
# a skin of its own (drawn here, so screenshots tell it from the demo's), a tiny module written by
# the tune generator's XM writer, other texts, another archive (a folder the kit packs, under
# another name and passphrase) and another NFO. The Linux installer taken from the kit's tarball
# shows the new skin (sample points) and shape under the new caption and installs the new archive
# byte for byte; the same release built single-file installs from an otherwise empty folder, and
# leaves none of its private copies behind; a damaged copy shows one box and ends with code 1.
# kry-kit check passes the folder; two builds of it are byte-identical. The window goes to
# build/screenshots/kit-installer.png.
#
#   x-session.sh kit_test.py BUILD_DIR SOURCE_DIR
import os
import shutil
import subprocess
import sys
import tarfile
import time

sys.dont_write_bytecode = True   # no __pycache__ in the source tree
here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, ".."))
import kry_gui as g

build_dir, source_dir, exe, report, work, home = g.setup("kit")
sys.path.insert(0, os.path.join(source_dir, "tools", "gen_tune"))
import xmfile
from PIL import Image, ImageDraw

kit = os.path.join(build_dir, "kry-kit")
if not os.path.isfile(kit):
    report.skip("the build has no kry-kit (zlib or stb_image missing)")
    report.finish(work)

CAPTION = "Umber Kit Test"
NAME = "umber"
PASSPHRASE = "quinces9"
FACE = (150, 40, 120)      # the new skin's face: a plum no part of the demo skin has
STRIPE = (240, 200, 30)    # and its yellow stripes
OPAQUE = (30, 24, 520, 266)   # the opaque part of the new skin: left, top, right, bottom (exclusive)

# ---- The release folder ---------------------------------------------------------------------
release = os.path.join(work, "release")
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
NFO_LINES = 6   # lines with text, capitals only (no dot of an i apart from its line); "not found" is one


def write_ini(single):
    with open(os.path.join(release, "release.ini"), "w") as f:
        f.write("; written by kit_test.py\n[release]\nname = %s\ncaption = %s\narchive = goods\n"
                "nfo = Umber.nfo\npassphrase = %s   ; not the demo's\nnote = Umber note\n"
                "support = umber@example.org\ndirectory = UMBERDIR\nsingle-file = %s\n"
                "[scene]\nskin = art/skin.bmp\ncredits = Umber credits, code by Kit, art by Test\n"
                "greetings =  ... Umber greets: One Two Three\n[music]\nmodule = tiny.xm\n"
                % (NAME, CAPTION, PASSPHRASE, "yes" if single else "no"))


def kit_run(*args):
    r = subprocess.run([kit] + list(args), stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, timeout=120)
    for line in r.stdout.splitlines():
        print("    kry-kit | " + line)
    return r


expected = g.tree_digest(os.path.join(release, "goods"))

report.step("kry-kit check and build")
write_ini(False)
r = kit_run("check", release)
report.check(r.returncode == 0, "kry-kit check finds nothing that blocks (exit %d)" % r.returncode)
report.check(PASSPHRASE not in r.stdout, "the check's report does not show the passphrase")
out = os.path.join(work, "out")
r = kit_run("build", release, "-o", out, "--stubs", build_dir)
report.require(r.returncode == 0, "kry-kit build succeeds (exit %d)" % r.returncode)
tarball = os.path.join(out, NAME + "-linux.tar.gz")
report.require(os.path.isfile(tarball), "the build wrote %s" % os.path.basename(tarball))
again = os.path.join(work, "out-again")
kit_run("build", release, "-o", again, "--stubs", build_dir)
with open(tarball, "rb") as a, open(os.path.join(again, NAME + "-linux.tar.gz"), "rb") as b:
    report.check(a.read() == b.read(), "a second build of the same folder gives the same bytes")
with tarfile.open(tarball) as t:
    members = {m.name: m for m in t.getmembers()}
    report.check(sorted(members) == sorted([NAME, NAME + "/" + NAME, NAME + "/goods.rar", NAME + "/Umber.nfo"]),
                 "the tarball holds the installer, the archive and the NFO in %s/ (%s)" % (NAME, sorted(members)))
    report.check(members.get(NAME + "/" + NAME) is not None and members[NAME + "/" + NAME].mode & 0o111,
                 "the installer keeps its run bit")
    t.extractall(os.path.join(work, "unpacked"))
run_dir = os.path.join(work, "unpacked", NAME)
installer = os.path.join(run_dir, NAME)
r = kit_run("info", installer)
report.check(r.returncode == 0 and "CRC" in r.stdout and PASSPHRASE not in r.stdout,
             "kry-kit info lists the items and not the passphrase")

# ---- The installer: skin, shape, caption, install ------------------------------------------------
g.TITLE = CAPTION   # the window is looked for by its title


def close_enough(a, b, tolerance=40):
    return all(abs(x - y) <= tolerance for x, y in zip(a, b))


def journey(label, exe_path, cwd, dest):
    report.step("%s: the window" % label)
    g.set_desktop_colour()
    p = g.Installer(exe_path, cwd, home, log_dir=work)
    report.require(p.wait_window(60, size=(g.SCENE_W, g.SCENE_H)),
                   "a window titled \"%s\" appears" % CAPTION)
    report.check(g.shape_extents(p.window) == (OPAQUE[2] - OPAQUE[0], OPAQUE[3] - OPAQUE[1], OPAQUE[0], OPAQUE[1]),
                 "the window is cut to the new skin's shape (extents %s)" % (g.shape_extents(p.window),))
    points = [((OPAQUE[0] + 16 + 40 * k, 246), STRIPE) for k in range(3)] + \
             [((OPAQUE[0] + 36 + 40 * k, 246), FACE) for k in range(3)] + [((500, 200), FACE)]
    demo = Image.open(os.path.join(source_dir, "resources", "art", "skin.bmp")).convert("RGB")

    def skin_shown():
        image = p.window_image()
        return all(close_enough(image.getpixel(pt)[:3], colour) for pt, colour in points)
    report.check(g.wait_until(skin_shown, 20),
                 "the new skin is drawn (sample points %s)" % [p.window_image().getpixel(pt)[:3] for pt, _ in points])
    report.check(not all(close_enough(demo.getpixel(pt), colour) for pt, colour in points),
                 "the demo skin would not pass the same sample points")
    os.makedirs(os.path.join(build_dir, "screenshots"), exist_ok=True)
    p.window_image().save(os.path.join(build_dir, "screenshots", "kit-installer.png"))

    report.step("%s: [NFO]" % label)
    p.click(g.LABEL_NFO)
    viewer = g.wait_dialog("NFO", 20)
    report.require(viewer, "[NFO] opens the viewer")
    vi = g.window_info(viewer)
    vx, vy = vi["x"], vi["y"]

    def nfo_lines():
        return len(g.text_lines(g.screenshot(), (vx + 8, vy + 4, 560, 420)))
    report.check(g.wait_until(lambda: nfo_lines() == NFO_LINES, 20),
                 "the viewer shows the release's NFO (%d lines of text, wanted %d)" % (nfo_lines(), NFO_LINES))
    g.click_at(vx + g.centre(g.VIEWER_OK)[0], vy + g.centre(g.VIEWER_OK)[1])
    report.check(g.wait_dialog_gone("NFO"), "its OK button closes it")

    report.step("%s: [INSTALL]" % label)
    os.makedirs(dest)
    p.click(g.LABEL_INSTALL)
    report.require(g.choose_folder(dest), "the chooser opens and takes the typed folder")
    report.check(g.wait_until(lambda: g.tree_digest(dest) == expected, 30),
                 "the installed tree equals the release's folder byte for byte (%d entries)" % len(expected))
    got = g.tree_digest(dest)
    for path in sorted(set(expected) | set(got)):
        if expected.get(path) != got.get(path):
            print("    differs: %s (wanted %s, got %s)" % (path, expected.get(path), got.get(path)))
    time.sleep(0.5)
    p.activate()
    g.key("Escape")
    rc = p.wait_exit(20)
    report.check(rc == 0, "Escape ends the program with exit code 0 (got %s)" % rc)
    return p


journey("from the tarball", installer, run_dir, os.path.join(work, "dest"))

# ---- A damaged copy: one box, exit code 1, no window --------------------------------------------
report.step("a damaged copy")
damaged_dir = os.path.join(work, "damaged")
os.makedirs(damaged_dir)
damaged = os.path.join(damaged_dir, NAME)
with open(installer, "rb") as f:
    data = bytearray(f.read())
data[len(data) - 2000] ^= 0x55   # inside the appended data, before its index
with open(damaged, "wb") as f:
    f.write(data)
os.chmod(damaged, 0o755)
p = g.Installer(damaged, damaged_dir, home, log_dir=work)
box = g.wait_dialog("ERROR", 30)
report.require(box, "the damaged copy shows a box titled \"ERROR\"")
report.check(not g.viewable_windows_named(CAPTION), "no installer window opens")
report.check(g.answer_box(box, "Return"), "the box takes the keyboard")
rc = p.wait_exit(20)
report.check(rc == 1, "the damaged copy ends with exit code 1 (got %s)" % rc)

# ---- Single file: nothing beside the installer --------------------------------------------------
report.step("single-file build")
write_ini(True)
out1 = os.path.join(work, "out-single")
r = kit_run("build", release, "-o", out1, "--stubs", build_dir)
report.require(r.returncode == 0, "the single-file build succeeds")
with tarfile.open(os.path.join(out1, NAME + "-linux.tar.gz")) as t:
    names = sorted(m.name for m in t.getmembers())
    report.check(names == [NAME, NAME + "/" + NAME], "the tarball holds the installer alone (%s)" % names)
    t.extractall(os.path.join(work, "unpacked-single"))
alone = os.path.join(work, "unpacked-single", NAME)
tmp = os.path.join(work, "tmp")
os.makedirs(tmp)
os.environ["TMPDIR"] = tmp   # where the installer keeps its private copies while it runs
journey("single file", os.path.join(alone, NAME), alone, os.path.join(work, "dest-single"))
report.check(os.listdir(alone) == [NAME] or sorted(os.listdir(alone)) == sorted([NAME]),
             "nothing was put beside the installer (%s)" % os.listdir(alone))
report.check(g.wait_until(lambda: os.listdir(tmp) == [], 5), "its private copies are gone after it ended (%s)" % os.listdir(tmp))

report.finish(work)
