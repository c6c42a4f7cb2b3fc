#!/usr/bin/python3
# dialog_frames_test.py - the scene never freezes behind a dialog of the program, and a dialog is
# modal: while the folder chooser is open the scroll text moves (two screenshots a second apart
# differ in its band) and clicks on [X] in the scene do nothing, not even after the chooser
# closed; once it has closed, a frame drawn after it shows no piece of it (none of the chooser's
# light faces where it lay: without a compositor only the program's own drawing removes them);
# the release note's box does not freeze the scene either.
#
#   x-session.sh dialog_frames_test.py BUILD_DIR SOURCE_DIR
import os
import sys
import time

sys.dont_write_bytecode = True   # no __pycache__ in the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import kry_gui as g

build_dir, source_dir, exe, report, work, home = g.setup("dialog_frames")
run_dir = os.path.join(work, "release")
os.makedirs(run_dir)
g.one_file_release(build_dir, work, run_dir, b"the dialog test's release\r\n")

SCROLL_BAND = (30, 60, 292, 12)      # the scroll text, above where the chooser opens
LOG_BOX = (46, 98, 224, 116)         # appears with the chooser; the fountain sprays over it


def scroll_moved(before, timeout=5.0):
    """Waits until the scroll band differs from before's (a frame was drawn since); returns the
    window's picture then, or None."""
    def moved():
        now = p.window_image()
        return now if g.differing_pixels(before, now, SCROLL_BAND) > 50 else None
    return g.wait_until(moved, timeout, 0.2)


def band_moves_in_a_second(report, what):
    """Two screenshots a second apart differ in the scroll band (a second pair when the first fell
    between the two texts' turns)."""
    for attempt in range(2):
        a = p.window_image()
        time.sleep(1.0)
        b = p.window_image()
        moved = g.differing_pixels(a, b, SCROLL_BAND)
        if moved > 50:
            break
    report.check(moved > 50, "%s: a second later the scroll text has moved (%d pixels differ)" % (what, moved))


def is_dialog_grey(r, g_, b):
    """The light, nearly grey faces of a GTK dialog (the skin beneath is dark; sparks are orange)."""
    return min(r, g_, b) >= 190 and max(r, g_, b) - min(r, g_, b) < 20


def new_dialog_grey(a, b, rect):
    """Pixels of rect (window pixels) that are dialog grey in b but were not in a, leaving out the
    log box, which came with the chooser (its scroll bar is grey)."""
    x0, y0, w, h = rect
    pa, pb = a.load(), b.load()
    n = 0
    for y in range(max(0, y0), min(a.size[1], y0 + h)):
        for x in range(max(0, x0), min(a.size[0], x0 + w)):
            if LOG_BOX[0] <= x < LOG_BOX[0] + LOG_BOX[2] and LOG_BOX[1] <= y < LOG_BOX[1] + LOG_BOX[3]:
                continue
            if is_dialog_grey(*pb[x, y]) and not is_dialog_grey(*pa[x, y]):
                n += 1
    return n


g.set_desktop_colour()
p = g.Installer(exe, run_dir, home, log_dir=work)
report.require(p.wait_window(60, size=(g.SCENE_W, g.SCENE_H)), "the installer's window appears")
report.require(scroll_moved(p.window_image(), 20) is not None, "the scene draws (the scroll text moves)")

report.step("[INSTALL]: the scene moves behind the open chooser")
before = p.window_image()
p.click(g.LABEL_INSTALL, settle=0.3)
dialog = g.wait_dialog("Select Destination", 20)
report.require(dialog, "[INSTALL] opens the chooser")
report.require(g.focus(dialog), "the chooser is drawn and has the keyboard")
band_moves_in_a_second(report, "chooser open")

report.step("clicks on [X] while the chooser is open do nothing")
# The first click may only give the scene window the focus; the second would be an ordinary click.
p.click(g.LABEL_QUIT, settle=0.3)
g.wait_until(lambda: g.focused_window() == p.window, 3, 0.05)
p.click(g.LABEL_QUIT, settle=0.3)
report.check(g.focus(dialog), "the chooser takes the keyboard again")
g.key("Escape")
report.require(g.wait_dialog_gone("Select Destination"), "Escape closes the chooser")
after = scroll_moved(p.window_image(), 10)
report.require(after is not None, "the scene draws after the chooser closed")

report.step("no piece of the chooser remains in the window")
covered = (0, g.SCENE_H // 3, g.SCENE_W, g.SCENE_H - g.SCENE_H // 3)   # where the chooser lay
area = covered[2] * covered[3]
changed = new_dialog_grey(before, after, covered)
report.check(changed < 0.005 * area,
             "where the chooser lay, a frame drawn after it closed shows none of its light faces "
             "(%d of %d pixels turned light grey since before it opened)" % (changed, area))

report.check(p.running() and not g.viewable_windows_named("KRY Installer"),
             "frames later the clicks on [X] have not been acted on (the program runs, no box opened)")

report.step("[?]: the scene moves behind the release note")
p.click(g.LABEL_NOTE)
note = g.wait_dialog("KRY Installer", 20)
report.require(note, "[?] shows the release note")
band_moves_in_a_second(report, "release note open")
g.answer_box(note, "Return")
report.check(g.wait_dialog_gone("KRY Installer"), "Return closes it")

p.activate()
g.key("Escape")
rc = p.wait_exit(20)
report.check(rc == 0, "Escape ends the program with exit code 0 (got %s)" % rc)
report.finish(work)
