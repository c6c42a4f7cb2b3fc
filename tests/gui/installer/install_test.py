#!/usr/bin/python3
# install_test.py - installing a release as a person does it: [INSTALL], the "Select Destination"
# chooser (cancelled with Escape first, then driven with ctrl+L, a typed folder and Return), the
# installed tree compared byte for byte with the archive's content, and the log box's text
# seen on the window. A cancelled chooser after an install changes nothing and shows the old log;
# [MAKEDIR] then replaces the log box by its controls. Last, a [MAKEDIR] whose name is taken by a
# file logs a line that is not the success text.
#
# The release is the demo one (build/demo: ruvodir.rar, packed from demo/release); when the build
# has none, a small release of our own is packed with build/rarpack.
#
# The installed tree is compared with unar's extraction of the same archive.
#
#   x-session.sh install_test.py BUILD_DIR SOURCE_DIR
import os
import shutil
import subprocess
import sys
import time

sys.dont_write_bytecode = True   # no __pycache__ in the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import kry_gui as g

build_dir, source_dir, exe, report, work, home = g.setup("install")
run_dir = os.path.join(work, "release")
os.makedirs(run_dir)

# ---- The release to install -------------------------------------------------------------------
cache = open(os.path.join(build_dir, "CMakeCache.txt")).read()
passphrase = [l.split("=", 1)[1] for l in cache.splitlines() if l.startswith("KRY_ARCHIVE_PASSPHRASE:")][0]
demo_archive = os.path.join(build_dir, "demo", "ruvodir.rar")
if os.path.isfile(demo_archive):
    shutil.copy(demo_archive, run_dir)
    print("release: the demo archive %s" % demo_archive)
else:
    # Our own: folders, a plain file, an empty file and a passphrase-protected one.
    source = os.path.join(work, "source")
    os.makedirs(os.path.join(source, "kit", "sub"))
    with open(os.path.join(source, "kit", "read me.txt"), "wb") as f:
        f.write(b"a small release of the GUI test\r\n" * 40)
    open(os.path.join(source, "kit", "sub", "empty.bin"), "wb").close()
    with open(os.path.join(source, "kit", "sub", "locked.dat"), "wb") as f:
        f.write(bytes(range(256)) * 64)
    subprocess.run([os.path.join(build_dir, "rarpack"), "-q", "-p", passphrase, "-P", "*.dat",
                    os.path.join(run_dir, "ruvodir.rar"), source], check=True)
    print("release: packed our own (no demo release in the build)")

# What the archive holds, by an independent reader.
oracle = os.path.join(work, "unar")
subprocess.run(["unar", "-q", "-p", passphrase, "-o", oracle, os.path.join(run_dir, "ruvodir.rar")],
               check=True, stdout=subprocess.DEVNULL)
expected = g.tree_digest(oracle)

g.set_desktop_colour()
p = g.Installer(exe, run_dir, home, log_dir=work)
report.require(p.wait_window(60, size=(g.SCENE_W, g.SCENE_H)), "the installer's window appears")
time.sleep(1.0)


SHOTS = 10   # screenshots of the log box per look: each must show its text


def log_ink(image):
    return g.fraction(image, g.LOG_BOX_TEXT, g.is_white)


def listing():
    """Everything in the test's folder but the home folder (GTK keeps its own files there)."""
    return sorted(os.path.relpath(os.path.join(d, n), work) for d, ds, fs in os.walk(work) for n in ds + fs
                  if not os.path.relpath(os.path.join(d, n), work).startswith("home"))


# ---- Cancel first: nothing installed, an empty log box ------------------------------------------
report.step("[INSTALL], then Escape in the chooser")
dest = os.path.join(work, "destination")
os.makedirs(dest)
before = listing()
p.click(g.LABEL_INSTALL)
chooser = g.wait_dialog("Select Destination", 30)
report.require(chooser, "[INSTALL] opens the \"Select Destination\" chooser")
g.focus(chooser)
g.key("Escape")
report.check(g.wait_dialog_gone("Select Destination"), "Escape closes the chooser")
time.sleep(1.0)
report.check(listing() == before, "nothing was installed anywhere")
image = p.window_image()
ink = log_ink(image)
report.check(g.log_box_shown(image) and ink < 0.005, "an empty log box is shown (text share %.3f)" % ink)

# ---- Install into a typed folder -------------------------------------------------------------
report.step("[INSTALL] into a chosen folder")
p.click(g.LABEL_INSTALL)
report.require(g.choose_folder(dest), "the chooser opens and takes the typed folder")
report.check(g.wait_dialog_gone("Select Destination", 20), "Return confirms the folder")
g.check_tree(report, dest, expected, 30,
             "the installed tree equals the archive's content (%d entries)" % len(expected))
time.sleep(1.0)
shares = [log_ink(p.window_image()) for _ in range(SHOTS)]
report.check(min(shares) > 0.03, "every screenshot of the log box shows the log's text (text shares %s)"
             % ", ".join("%.3f" % v for v in shares))
image = p.window_image()
ink = log_ink(image)
image.crop((g.LOG_BOX_TEXT[0], g.LOG_BOX_TEXT[1], g.LOG_BOX_TEXT[0] + 224, g.LOG_BOX_TEXT[1] + 116)) \
    .save(os.path.join(build_dir, "screenshots", "install-log-box.png"))

# ---- Cancel after an install: nothing changes, the old log stays ------------------------------
report.step("[INSTALL] again, Escape")
before = listing()
p.click(g.LABEL_INSTALL)
chooser = g.wait_dialog("Select Destination", 30)
report.require(chooser, "the chooser opens again")
g.focus(chooser)
g.key("Escape")
report.check(g.wait_dialog_gone("Select Destination"), "Escape closes it")
time.sleep(1.0)
report.check(listing() == before and g.tree_digest(dest) == expected, "nothing changed on disk")
again = log_ink(p.window_image())
report.check(abs(again - ink) < 0.01, "the log box shows the earlier log again (%.3f, was %.3f)" % (again, ink))

# ---- [MAKEDIR] over the log box ----------------------------------------------------------------
report.step("[MAKEDIR] while the log box is shown")
report.check(g.log_box_shown(p.window_image()), "the log box is shown")
p.click(g.LABEL_MAKEDIR, settle=0.8)
report.check(g.wait_until(lambda: g.makedir_controls_shown(p.window_image()), 20), "the make-directory controls appear")
report.check(not g.log_box_shown(p.window_image()), "the log box is gone")
p.click(g.centre(g.MAKEDIR_CANCEL), settle=0.8)
report.check(g.wait_until(lambda: not g.makedir_controls_shown(p.window_image()), 20), "Cancel removes the controls")

report.step("Escape")
p.activate()
g.key("Escape")
rc = p.wait_exit(20)
report.check(rc == 0, "Escape ends the program with exit code 0 (got %s)" % rc)

# ---- [MAKEDIR] that cannot create its directory: a line that says so ---------------------------
# A fresh installer, so the log holds only these lines. A name that is made gives the short
# "created." line; the same length of name taken by a file must give a longer line (the reason),
# not the success text, and leave the file alone.
report.step("[MAKEDIR] where a file of that name is in the way")
made_dir = os.path.join(work, "makedir")
os.makedirs(made_dir)
with open(os.path.join(made_dir, "taken"), "w") as f:
    f.write("a file, not a folder\n")
p = g.Installer(exe, made_dir, home, log_dir=work)
report.require(p.wait_window(60, size=(g.SCENE_W, g.SCENE_H)), "the installer's window appears")
time.sleep(1.0)


def make_directory(name):
    p.click(g.LABEL_MAKEDIR, settle=0.8)
    report.check(g.wait_until(lambda: g.makedir_controls_shown(p.window_image()), 20), "the make-directory controls appear")
    report.check(p.type_into_field(name), "the field holds %r" % name)
    p.click(g.centre(g.MAKEDIR_OK), settle=0.8)
    report.check(g.wait_until(lambda: not g.makedir_controls_shown(p.window_image()), 20), "OK removes the controls")


def log_rows(more_than):
    """Shows the log ([INSTALL], then Escape in the chooser) and counts its rows of text, waiting
    until there are more than more_than or the time is up. Every one of the screenshots taken then
    must show the same rows: the box draws its text in every frame."""
    p.click(g.LABEL_INSTALL)
    chooser = g.wait_dialog("Select Destination", 30)
    report.require(chooser, "[INSTALL] opens the chooser")
    g.focus(chooser)
    g.key("Escape")
    report.check(g.wait_dialog_gone("Select Destination"), "Escape closes it")
    g.wait_until(lambda: len(g.text_lines(p.window_image(), g.LOG_BOX_TEXT)) > more_than, 10)
    counts = [len(g.text_lines(p.window_image(), g.LOG_BOX_TEXT)) for _ in range(SHOTS)]
    report.check(min(counts) == max(counts), "every screenshot shows the log's rows (%s)" % counts)
    return min(counts)


make_directory("mkdir")
report.check(g.wait_until(lambda: os.path.isdir(os.path.join(made_dir, "mkdir")), 20), "\"mkdir\" is made")
success_rows = log_rows(0)
report.check(success_rows >= 1, "the log shows the \"created.\" line (%d rows)" % success_rows)
make_directory("taken")
report.check(os.path.isfile(os.path.join(made_dir, "taken")), "the file \"taken\" is left as it was")
both_rows = log_rows(2 * success_rows)
report.check(both_rows - success_rows > success_rows,
             "the line for \"taken\" is longer than a \"created.\" line of the same length (%d rows, "
             "the success line %d)" % (both_rows - success_rows, success_rows))
p.activate()
g.key("Escape")
report.check(p.wait_exit(20) == 0, "Escape ends the program")

report.finish(work)
