#!/usr/bin/python3
# habits_test.py - what a user reaches for without thinking: the NFO viewer closes on Escape and
# Return, moves when its text is dragged, scrolls with PgDn/End/Home and the wheel, and copies its
# text with Ctrl+A Ctrl+C; a missing NFO says where it was looked for; the log box copies its text;
# the ends of the button plates are the buttons, and a label under the pointer lights up; the field
# and the viewer show a Euro sign, a capital sharp s and Chinese; selecting in the field fills the
# X primary selection and a middle click pastes it.
#
#   x-session.sh habits_test.py BUILD_DIR SOURCE_DIR
import os
import sys
import time

sys.dont_write_bytecode = True   # no __pycache__ in the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import kry_gui as g

build_dir, source_dir, exe, report, work, home = g.setup("habits")
nfo = os.path.join(work, "Ruvodir.nfo")
screen_w, screen_h = g.screen_size()
vx, vy = (screen_w - 600) // 2, (screen_h - 500) // 2
VIEW_TEXT = (8, 4, 560, 440)        # the viewer's text area, viewer pixels (scroll bar right of it)


def clipboard(selection="clipboard"):
    return g.run("xclip", "-o", "-selection", selection).replace("\r\n", "\n")


def set_selection(selection, text):
    import subprocess
    subprocess.run(["xclip", "-i", "-selection", selection], input=text.encode(), check=True, timeout=10)


def open_viewer():
    p.click(g.LABEL_NFO)
    viewer = g.wait_dialog("NFO", 20)
    time.sleep(1.0)
    return viewer


def viewer_image(viewer):
    i = g.window_info(viewer)
    return g.screenshot().crop((i["x"], i["y"], i["x"] + i["w"], i["y"] + i["h"]))


def white_rows(image, rect):
    """The text rows of a box as a list of booleans: which pixel rows hold white ink."""
    region = g.crop(image, rect)
    px = region.load()
    return [any(g.is_white(*px[x, y]) for x in range(0, region.size[0], 2)) for y in range(region.size[1])]


def ink_columns(image, rect):
    """How far right white ink reaches in a box (0 when there is none)."""
    region = g.crop(image, rect)
    px = region.load()
    right = 0
    for y in range(0, region.size[1], 2):
        for x in range(region.size[0] - 1, right, -1):
            if g.is_white(*px[x, y]):
                right = x
                break
    return right


def field_holds(text):
    """Selecting the field's whole text (Home, Shift+End) offers it as the primary selection: waits
    until that is the given text (what was pasted is in) and returns the field's picture then, or
    None when the text never came. The program answers the selection's request only after drawing
    the frame that selected it, so the picture shows the text."""
    if not p.field_holds(text):
        return None
    return g.crop(p.window_image(), g.MAKEDIR_EDIT)


if not g.run("sh", "-c", "command -v xclip").strip():
    print("SKIPPED: xclip is not installed (scripts/setup.sh installs it)")
    sys.exit(77)

g.set_desktop_colour()
p = g.Installer(exe, work, home, log_dir=work)
report.require(p.wait_window(60, size=(g.SCENE_W, g.SCENE_H)), "the installer's window appears")
time.sleep(1.0)

# ---- One paste per Ctrl+V ------------------------------------------------------------------------
# xdotool lets go of Ctrl before the V, as a quick hand often does. The field must take that as one
# paste: a V the field still believes held would repeat, pasting again, as soon as Ctrl goes down
# and stays down past the key repeat's delay.
report.step("[MAKEDIR]: Ctrl+V with Ctrl let go first pastes once, however long Ctrl is held next")
p.click(g.LABEL_MAKEDIR, settle=0.3)
report.require(g.wait_until(lambda: g.makedir_controls_shown(p.window_image()), 10), "[MAKEDIR] shows the field")
p.activate()
once = os.path.join(work, "pasted once")
set_selection("clipboard", once)
g.key("End", "shift+Home", "ctrl+v")
report.check(field_holds(once) is not None, "the field holds the pasted text (%r)" % clipboard("primary"))
g.xdotool("keydown", "ctrl")
time.sleep(0.8)                           # the user's hold (past the repeat delay), not a wait
g.xdotool("keyup", "ctrl")
report.check(field_holds(once) is not None, "and still only that after Ctrl was held alone (%r)" % clipboard("primary"))
g.key("Escape")
report.check(g.wait_until(lambda: not g.makedir_controls_shown(p.window_image()), 10), "Escape closes the field")

# ---- A missing NFO ------------------------------------------------------------------------------
report.step("[NFO] without the file: one line says which file and where; Escape closes")
viewer = open_viewer()
report.require(viewer, "[NFO] opens a viewer")
img = viewer_image(viewer)
rows = white_rows(img, VIEW_TEXT)
lines = sum(1 for i in range(1, len(rows)) if rows[i] and not rows[i - 1]) + (1 if rows[0] else 0)
report.check(lines == 1, "the viewer shows exactly one line of text (%d)" % lines)
g.focus(viewer)
g.key("ctrl+a", "ctrl+c")
time.sleep(0.5)
said = clipboard().strip()
report.check(said == '"Ruvodir.nfo" was not found in %s' % work, "the line names the file and the folder: %r" % said)
g.key("Escape")
report.check(g.wait_dialog_gone("NFO"), "Escape closes the viewer")
report.check(p.running(), "and does not end the program")

# ---- A long NFO: keys, wheel, copy, drag ---------------------------------------------------------
# 40 full blocks on the first lines, 70 on the last ones, dots between: how far right the ink
# reaches tells which end of the file is in view.
lines = [b"\xdb" * 40] * 3 + [b". line %d" % i for i in range(300)] + [b"\xdb" * 70] * 3
with open(nfo, "wb") as f:
    f.write(b"\r\n".join(lines) + b"\r\n")
report.step("a long NFO: End, Home, PgDn, the wheel; Ctrl+A Ctrl+C; Return closes")
viewer = open_viewer()
report.require(viewer, "[NFO] opens a viewer")
g.focus(viewer)
top = ink_columns(viewer_image(viewer), VIEW_TEXT)
g.key("End")
time.sleep(0.6)
end = ink_columns(viewer_image(viewer), VIEW_TEXT)
report.check(top < end, "End shows the wide last lines (ink reaches %d, %d at the top)" % (end, top))
g.key("ctrl+Home")
time.sleep(0.6)
report.check(abs(ink_columns(viewer_image(viewer), VIEW_TEXT) - top) <= 2, "Ctrl+Home is back at the first line")
img = viewer_image(viewer)
first_rows = white_rows(img, VIEW_TEXT)
g.key("Next")                                         # PgDn
time.sleep(0.6)
paged = viewer_image(viewer)
report.check(ink_columns(paged, (VIEW_TEXT[0], VIEW_TEXT[1], VIEW_TEXT[2], 60)) < top - 40,
             "PgDn scrolls the blocks of the first lines out of view")
g.key("Home")
time.sleep(0.6)
g.move_pointer(vx + 300, vy + 200)
g.xdotool("click", "--repeat", "3", "--delay", "80", "5")   # three notches down
time.sleep(0.8)
wheeled = viewer_image(viewer)
report.check(g.differing_pixels(paged, wheeled, VIEW_TEXT) < 0.02 * VIEW_TEXT[2] * VIEW_TEXT[3],
             "three notches of the wheel scroll as far as PgDn (a page)")
g.key("ctrl+a", "ctrl+c")
time.sleep(0.5)
copied = clipboard()
report.check(copied.startswith("\u2588" * 40 + "\n") and copied.rstrip("\n").endswith("\u2588" * 70)
             and copied.count("\n") >= 306, "Ctrl+A Ctrl+C copies the whole text as UTF-8 (%d lines)" % copied.count("\n"))

report.step("dragging the viewer's text moves the viewer")
before = g.window_info(viewer)
g.move_pointer(before["x"] + 200, before["y"] + 150)
g.xdotool("mousedown", 1)
time.sleep(0.3)
for k in range(1, 11):
    g.move_pointer(before["x"] + 200 - 8 * k, before["y"] + 150 - 6 * k)
    time.sleep(0.03)
time.sleep(0.3)
g.xdotool("mouseup", 1)
time.sleep(0.6)
after = g.window_info(viewer)
moved = (after["x"] - before["x"], after["y"] - before["y"])
report.check(moved == (-80, -60), "the viewer moved by the mouse's distance %s" % (moved,))
g.focus(viewer)
g.key("Return")
report.check(g.wait_dialog_gone("NFO"), "Return closes the viewer")

# ---- X primary selection -------------------------------------------------------------------------
report.step("X primary selection: select in the field, paste with the middle button")
p.click(g.LABEL_MAKEDIR, settle=0.8)
g.key("ctrl+a")
time.sleep(0.5)
report.check(clipboard("primary") == os.path.join(home, "ZORURI"),
             "selecting the field's text makes it the primary selection (%r)" % clipboard("primary"))
pasted = os.path.join(work, "pasted with the middle button")
set_selection("primary", pasted)
g.key("ctrl+a", "BackSpace")
time.sleep(0.3)
sx, sy = p.to_screen(g.centre(g.MAKEDIR_EDIT))
g.move_pointer(sx, sy)
g.xdotool("click", 2)
time.sleep(0.8)
g.key("Return")
report.check(g.wait_until(lambda: os.path.isdir(pasted), 10), "a middle click pasted the primary selection into the field")

# ---- The log box copies its text ----------------------------------------------------------------
report.step("the log box: Ctrl+A Ctrl+C")
p.click(g.LABEL_INSTALL, settle=0.5)
report.require(g.wait_dialog("Select Destination", 20), "[INSTALL] opens the chooser")
time.sleep(0.5)
g.key("Escape")
g.wait_dialog_gone("Select Destination")
p.activate()
g.key("ctrl+a", "ctrl+c")
time.sleep(0.5)
log = clipboard()
report.check(('Directory "%s" created.' % pasted) in log, "the log's text is on the clipboard (%d lines)" % log.count("\n"))

# ---- Text beyond Latin-1 -------------------------------------------------------------------------
report.step("the viewer and the field show a Euro sign, a capital sharp s and Chinese")
wide = "\u20ac \u1e9e \u4e2d\u6587"
for text, name in ((wide, "utf8"), ("? ? ??", "marks")):
    with open(nfo, "wb") as f:
        f.write((text + "\n").encode("utf-8"))
    viewer = open_viewer()
    report.require(viewer, "[NFO] opens a viewer")
    globals()["nfo_" + name] = g.crop(viewer_image(viewer), (8, 4, 200, 20))
    g.focus(viewer)
    g.key("Escape")
    g.wait_dialog_gone("NFO")
drawn = g.differing_pixels(nfo_utf8, nfo_marks, (0, 0, 200, 20))
report.check(drawn > 60, "the viewer draws the characters, not question marks (%d pixels differ)" % drawn)

# Pasted (Ctrl+V): typing characters that have no key makes xdotool remap keys on the fly, which
# loses a character now and then before it reaches any program.
p.click(g.LABEL_MAKEDIR, settle=0.8)
report.check(g.wait_until(lambda: g.makedir_controls_shown(p.window_image()), 10), "[MAKEDIR] over the log box shows the field")
p.activate()                              # the keyboard back from the closed viewers
for text, name in ((os.path.join(work, "? ? ??"), "marks"), (os.path.join(work, wide), "wide")):
    set_selection("clipboard", text)
    g.key("ctrl+a", "ctrl+v")
    shown = field_holds(text)
    report.check(shown is not None, "the field holds the pasted text %r (it holds %r)" % (text, clipboard("primary")))
    globals()["field_" + name] = shown if shown else g.crop(p.window_image(), g.MAKEDIR_EDIT)
drawn = g.differing_pixels(field_wide, field_marks, (0, 0) + g.MAKEDIR_EDIT[2:])
report.check(drawn > 400, "the field draws the characters, not question marks (%d pixels differ; about 120 "
             "when they show as question marks)" % drawn)
g.key("Return")                           # the wide text is in the field
report.check(g.wait_until(lambda: os.path.isdir(os.path.join(work, wide)), 10),
             "and they reach the folder created: %r" % sorted(os.listdir(work)))

# ---- Button plates and hover ---------------------------------------------------------------------
report.step("the ends of the [INSTALL] plate are the button; a label under the pointer lights up")
origin = p.origin()
p.click((292, 104), settle=0.3)           # the left end of the plate, beside the label's text
report.check(g.wait_dialog("Select Destination", 10), "a click on the plate's end opens the chooser")
report.check(p.origin() == origin, "and does not drag the window")
time.sleep(0.5)
g.key("Escape")
g.wait_dialog_gone("Select Destination")
quit_button = (441, 63, 12, 10)
g.move_pointer(*p.to_screen((500, 250)))
time.sleep(0.5)
plain = g.crop(p.window_image(), quit_button)
g.move_pointer(*p.to_screen(g.LABEL_QUIT))
time.sleep(0.5)
lit = g.crop(p.window_image(), quit_button)
blue = lambda im: sum(b for r, g_, b in im.getdata()) / float(im.size[0] * im.size[1])
report.check(blue(lit) > blue(plain) + 30, "[X] under the pointer is brighter (blue %.0f, %.0f without)"
             % (blue(lit), blue(plain)))

p.activate()
g.key("Escape")
rc = p.wait_exit(20)
report.check(rc == 0, "Escape ends the program with exit code 0 (got %s)" % rc)
report.finish(work)
