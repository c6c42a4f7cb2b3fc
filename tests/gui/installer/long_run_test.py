#!/usr/bin/python3
# long_run_test.py - a release big enough that installing it takes seconds (100 000 small files,
# packed in the test with build/rarpack), installed as a person does it:
#   1. while the run goes the window lives: two screenshots a second apart differ in the scroll
#      band and in the progress strip; afterwards the installed tree equals the source tree, the
#      strip is gone and the box shows the end line ("...; 0 errors.") as its last line;
#   2. installing again over the same folder asks "N files in PATH will be replaced": No leaves a
#      file the user edited alone and installs nothing, Yes (not the default) replaces it;
#   3. Escape during a run ends the program with exit code 0 after the run stopped at a file
#      boundary: every file in the destination is whole;
#   4. a full disk (a small tmpfs, where the test may mount one): the run ends, every file it left
#      is whole, and the program goes on.
#
#   x-session.sh long_run_test.py BUILD_DIR SOURCE_DIR
import os
import subprocess
import sys
import time

sys.dont_write_bytecode = True   # no __pycache__ in the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import kry_gui as g

build_dir, source_dir, exe, report, work, home = g.setup("long_run")
run_dir = os.path.join(work, "release")
source = os.path.join(work, "source")
for d in (run_dir, source):
    os.makedirs(d)

SCROLL_BAND = (30, 60, 292, 12)
CELL = 7.94                          # the log font's advance in pixels (a 15 px monospace face: 26 cells a row)

# ---- The release ---------------------------------------------------------------------------------
report.step("making a release of 100 000 files")
for d in range(100):
    folder = os.path.join(source, "set%02d" % d)
    os.makedirs(folder)
    for f in range(1000):
        line = b"KRY ruvodir artpack, set %d, piece %d\r\n" % (d, f)
        with open(os.path.join(folder, "piece%04d.txt" % f), "wb") as fh:
            fh.write(line * (5 + (d * 1000 + f) % 50))
subprocess.run([os.path.join(build_dir, "rarpack"), "-q", "-m0", os.path.join(run_dir, "ruvodir.rar"), source],
               check=True)
expected = g.tree_digest(source)
files_total = sum(1 for v in expected.values() if v != "dir")


def files_in(folder):
    return sum(len(fs) for _, _, fs in os.walk(folder))


def partial_files(folder):
    """Files under folder whose bytes differ from the source's (a half-written file would)."""
    got = g.tree_digest(folder)
    return [p for p, h in got.items() if h != "dir" and expected.get(p) != h]


def last_line_ends_like_the_end_line(image, ending=".XXXXXXX"):
    """The box's last row of text ends in the end line's last word, 'errors.' (or, with ending
    ".XXXXXX", 'error.') after a gap: glyphs and gaps in the cells of the monospace log font. (The
    words themselves are checked by the unit tests; a row of the log's other lines ends otherwise.)"""
    # Grey glyph edges count as ink too: the box's background is dark, and a thin '.' may have
    # no pixel bright enough to pass as white.
    lines = g.text_lines(image, g.LOG_BOX_TEXT, ink=lambda r, gr, b: min(r, gr, b) >= 120)
    if not lines:
        return False, "no text"
    cells = sorted({int(x // CELL) for x, y in lines[-1]})
    last = cells[-1]
    ink = set(cells)
    # A row start counts as a gap: the line may wrap before its last word.
    pattern = "." + "".join("X" if c in ink else "." for c in range(max(0, last - 9), last + 1))
    return pattern.endswith(ending), pattern


def start(dest_env=None):
    p = g.Installer(exe, run_dir, home, log_dir=work)
    report.require(p.wait_window(60, size=(g.SCENE_W, g.SCENE_H)), "the installer's window appears")
    time.sleep(1.0)
    return p


def install_into(p, dest):
    p.click(g.LABEL_INSTALL)
    report.require(g.choose_folder(dest), "the chooser takes the folder %s" % dest)


g.set_desktop_colour()
p = start()

# ---- 1. A long run beside a live scene --------------------------------------------------------------
report.step("1. [INSTALL] of 100 000 files")
dest = os.path.join(work, "installed")
os.makedirs(dest)
install_into(p, dest)
report.check(g.wait_until(lambda: files_in(dest) >= 200, 30), "files arrive")


def shot_with_strip():
    """A screenshot that shows the strip, of at most three (a screenshot can catch a frame of the
    window without its controls)."""
    for _ in range(3):
        image = p.window_image()
        if g.log_strip_shown(image):
            break
    return image


a = shot_with_strip()
time.sleep(1.0)
b = shot_with_strip()
during = files_in(dest)
report.check(during < files_total, "the run still goes a second later (%d of %d files)" % (during, files_total))
moved = g.differing_pixels(a, b, SCROLL_BAND)
report.check(moved > 50, "the scroll text moved while the run goes (%d pixels differ)" % moved)
report.check(g.log_strip_shown(a) and g.log_strip_shown(b), "the log box shows its progress strip (bar share %.2f, %.2f)"
             % (g.log_strip_share(a), g.log_strip_share(b)))
progress = g.differing_pixels(a, b, g.LOG_STRIP)
report.check(progress > 20, "the progress strip changed within the second (%d pixels differ)" % progress)
report.check(g.wait_until(lambda: g.tree_digest(dest) == expected, 180, 1.0),
             "the installed tree equals the source tree (%d files)" % files_total)
report.check(g.wait_until(lambda: not g.log_strip_shown(p.window_image()), 20), "the strip is gone when the run ends")
time.sleep(0.5)
ok, pattern = last_line_ends_like_the_end_line(p.window_image())
report.check(ok, "the box's last line is the end line, '...errors.' (cells %s)" % pattern)

# ---- 2. Files that would be replaced: asked once -------------------------------------------------
report.step("2. [INSTALL] over the installed folder")
edited = os.path.join(dest, "set07", "piece0123.txt")
with open(edited, "wb") as fh:
    fh.write(b"the user's own edit\r\n")
install_into(p, dest)
box = g.wait_dialog("KRY Installer", 30)
report.require(box, "a question box \"KRY Installer\" asks before anything is replaced")
g.answer_box(box, "alt+n")
report.check(g.wait_dialog_gone("KRY Installer"), "No answers it")
time.sleep(2.0)
report.check(open(edited, "rb").read() == b"the user's own edit\r\n", "No leaves the edited file alone")
report.check(not g.log_strip_shown(p.window_image()), "and starts no run")
install_into(p, dest)
box = g.wait_dialog("KRY Installer", 30)
report.require(box, "the question comes again")
g.answer_box(box, "alt+y")   # No is the default button: Yes is asked for by name
report.check(g.wait_dialog_gone("KRY Installer"), "Yes answers it")
report.check(g.wait_until(lambda: g.tree_digest(dest) == expected, 180, 1.0), "Yes replaces the edited file")
# The tree is whole as soon as the edited file is written again; the run goes on rewriting the
# others. The next [INSTALL] waits for its end (the strip goes), as a user would.
report.require(g.wait_until(lambda: not g.log_strip_shown(p.window_image()), 180, 1.0), "the run ends")

# ---- 3. Escape during a run ---------------------------------------------------------------------------
report.step("3. Escape while a run goes")
stopped = os.path.join(work, "stopped")
os.makedirs(stopped)
install_into(p, stopped)
report.check(g.wait_until(lambda: files_in(stopped) >= 100, 30), "files arrive")
p.activate()
g.key("Escape")
rc = p.wait_exit(30)
report.check(rc == 0, "Escape ends the program with exit code 0 (got %s)" % rc)
left = files_in(stopped)
report.check(left < files_total, "the run stopped early (%d of %d files)" % (left, files_total))
bad = partial_files(stopped)
report.check(not bad, "every file left is whole (%d files; differing: %s)" % (left, bad[:3]))

# ---- 4. A full disk -------------------------------------------------------------------------------
report.step("4. a full disk")
small = os.path.join(work, "small-disk")
os.makedirs(small)
mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=2m", "tmpfs", small],
                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode == 0
if not mounted:
    report.skip("the full-disk part: no tmpfs can be mounted here (needs root)")
else:
    try:
        p = start()
        install_into(p, small)
        # The free-space question comes first: 2 MB is less than the release; go on (Yes).
        box = g.wait_dialog("KRY Installer", 30)
        report.require(box, "the free-space question comes before the run")
        g.answer_box(box, "alt+y")   # No is the default button: Yes is asked for by name
        report.check(g.wait_dialog_gone("KRY Installer"), "Yes goes on")
        # The run has begun once its strip shows or files arrive (no strip is drawn before it has
        # begun either, on a busy machine), and ended once the strip has gone and the count of
        # files has held still over three looks.
        report.check(g.wait_until(lambda: files_in(small) > 0 or g.log_strip_shown(p.window_image()), 60, 0.2),
                     "the run begins")
        looks = []

        def ended():
            looks.append((g.log_strip_shown(p.window_image()), files_in(small)))
            last = looks[-3:]
            return len(last) == 3 and not any(shown for shown, _ in last) and len({n for _, n in last}) == 1
        report.check(g.wait_until(ended, 120, 0.5), "the run ends")
        count = files_in(small)
        report.check(0 < count < files_total, "it stopped at the full disk (%d of %d files)" % (count, files_total))
        bad = partial_files(small)
        report.check(not bad, "every file left is whole (differing: %s)" % bad[:3])
        # The end line, then the list of what failed (the file the disk had no room for): read
        # whole from the log window (L), Ctrl+A, Ctrl+C.
        p.activate()
        g.key("l")
        log_window = g.wait_dialog("KRY Installer - log", 20)
        report.require(log_window, "L opens the log window")
        g.focus(log_window)
        g.key("ctrl+a", "ctrl+c")
        text = g.wait_until(lambda: g.selection().replace("\r\n", "\n") if "What failed:" in g.selection() else "", 10)
        end = text.rfind("Stopped: ")
        report.check(end >= 0 and text[end:].split("\n", 1)[0].endswith("; 1 error."),
                     "the log's last run ends with the end line, '...1 error.'")
        report.check(end >= 0 and "\n\nWhat failed:\n  - " in text[end:] and
                     text[end:].rstrip("\n").endswith(": not written, no space left on the disk"),
                     "followed by the list naming the file the disk had no room for")
        g.key("Escape")
        report.check(g.wait_dialog_gone("KRY Installer - log"), "Escape closes the log window")
        p.activate()
        g.key("Escape")
        report.check(p.wait_exit(20) == 0, "the program goes on and ends with Escape, exit code 0")
    finally:
        subprocess.run(["umount", small])

report.finish(work)
