#!/usr/bin/python3
# kit_test.py - a release maker's installer, made by kry-kit from a release folder this test
# writes (tests/gui/kit_release.py): a skin of its own (drawn, so screenshots tell it from the
# demo's), a tiny module written by the tune generator's XM writer, other texts, another archive (a
# folder the kit packs, under another name and passphrase) and another NFO. The Linux installer
# taken from the kit's tarball shows the new skin (sample points) and shape under the new caption,
# plays the new module (its capture equals xmrender's render of it), shows the new NFO and installs
# the new archive byte for byte; the same release built single-file installs from an otherwise
# empty folder and leaves none of its private copies behind; a damaged copy shows one box and ends
# with code 1. kry-kit check passes the folder; two builds of it are byte-identical. The window
# goes to build/screenshots/kit-installer.png.
#
#   x-session.sh kit_test.py BUILD_DIR SOURCE_DIR
import os
import subprocess
import sys
import tarfile
import time

sys.dont_write_bytecode = True   # no __pycache__ in the source tree
here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, ".."))
import kry_gui as g

build_dir, source_dir, exe, report, work, home = g.setup("kit")
from kit_release import CAPTION, NAME, PASSPHRASE, OPAQUE, NFO_LINES, SAMPLES, close_enough
import kit_release
from PIL import Image

kit = os.path.join(build_dir, "kry-kit")
if not os.path.isfile(kit):
    report.skip("the build has no kry-kit (zlib or stb_image missing)")
    report.finish(work)

release = os.path.join(work, "release")
goods = kit_release.write_release(release, source_dir)


def write_ini(single):
    kit_release.write_ini(release, single)


def kit_run(*args):
    r = subprocess.run([kit] + list(args), stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, timeout=120)
    for line in r.stdout.splitlines():
        print("    kry-kit | " + line)
    return r


expected = g.tree_digest(goods)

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


def journey(label, exe_path, cwd, dest, capture=None):
    """The window, [NFO], [INSTALL] and Escape; with capture, the music goes to that file
    through SDL's disk audio driver."""
    report.step("%s: the window" % label)
    g.set_desktop_colour()
    if capture:
        p = g.Installer(exe_path, cwd, home, audio="disk", extra_env={"SDL_DISKAUDIOFILE": capture}, log_dir=work)
    else:
        p = g.Installer(exe_path, cwd, home, log_dir=work)
    report.require(p.wait_window(60, size=(g.SCENE_W, g.SCENE_H)),
                   "a window titled \"%s\" appears" % CAPTION)
    report.check(g.shape_extents(p.window) == (OPAQUE[2] - OPAQUE[0], OPAQUE[3] - OPAQUE[1], OPAQUE[0], OPAQUE[1]),
                 "the window is cut to the new skin's shape (extents %s)" % (g.shape_extents(p.window),))
    points = SAMPLES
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
    g.check_tree(report, dest, expected, 30,
                 "the installed tree equals the release's folder byte for byte (%d entries)" % len(expected))
    time.sleep(0.5)
    if capture:   # the disk driver writes at the pace of a real device
        report.check(g.wait_until(lambda: os.path.getsize(capture) > 44100 * 4 * 11, 60, 0.5),
                     "the music capture grows past 11 seconds")
    p.activate()
    g.key("Escape")
    rc = p.wait_exit(20)
    report.check(rc == 0, "Escape ends the program with exit code 0 (got %s)" % rc)
    return p


capture = os.path.join(work, "capture.raw")
journey("from the tarball", installer, run_dir, os.path.join(work, "dest"), capture)

report.step("the music: the release's module, as xmrender renders it")
render = os.path.join(work, "render.wav")
g.run(os.path.join(build_dir, "xmrender"), "--seconds", "10", os.path.join(release, "tiny.xm"), render, timeout=120)
report.require(os.path.isfile(render), "xmrender renders the release's module")
with open(capture, "rb") as f:
    g.check_capture(report, f.read(), g.wav_data(render))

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
