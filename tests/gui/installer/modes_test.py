#!/usr/bin/python3
# modes_test.py - the installer in its three window modes looks finished: the 546 x 282 shaped
# window, F1 full screen at 640 x 480 and F1 again, a 640 x 480 window. In the two large modes the
# artwork keeps its shape (scaled to the width, bars above and below), everything outside the skin's
# face is black (no key blue, no sparks), and the labels, the make-directory field with its prompt
# and the log box sit over the same spots of the skin as in the small window. Screenshots of the
# three modes are kept in build/screenshots/modes-*.png.
#
#   x-session.sh modes_test.py BUILD_DIR SOURCE_DIR
import os
import sys
import time

sys.dont_write_bytecode = True   # no __pycache__ in the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import kry_gui as g
from PIL import Image

build_dir, source_dir, exe, report, work, home = g.setup("modes")
shots = os.path.join(build_dir, "screenshots")

# Where the skin is its key colour (outside the face), eroded by 3 pixels so the soft edge of the
# scaled image does not count.
skin = Image.open(os.path.join(source_dir, "resources", "art", "skin.bmp")).convert("RGB")
sp = skin.load()


def is_key(x, y):
    r, g_, b = sp[x, y]
    return b >= 240 and r <= 48 and abs(g_ - 115) <= 48


outside = [(x, y) for y in range(0, g.SCENE_H, 5) for x in range(0, g.SCENE_W, 5)
           if all(is_key(min(max(x + dx, 0), g.SCENE_W - 1), min(max(y + dy, 0), g.SCENE_H - 1))
                  for dx in (-3, 0, 3) for dy in (-3, 0, 3))]
print("    %d sample points outside the face" % len(outside))


def light(r, g_, b):
    return max(r, g_, b) > 150


def ink(r, g_, b):
    return r > 200 and g_ > 200 and b > 200


PROMPT = (30, 98, 170, 16)      # "Verzeichnisname:" in the small window


def check_mode(name, view, size, shaped=False):
    """[MAKEDIR] and the log box in one mode, checked against the artwork's own places."""
    report.step("%s: labels, field, prompt, log box, black outside the face" % name)
    p.click(view.point((500, 250)), settle=0.3)           # bare skin: the keyboard back to the window
    report.check(p.open_makedir(view.point(g.LABEL_MAKEDIR)), "%s: [MAKEDIR] shows its controls" % name)
    g.move_pointer(*p.to_screen(view.point((520, 260))))  # no hover light in the picture
    time.sleep(0.8)                                       # the hover light's fade
    img = p.window_image(g.screenshot())
    img.save(os.path.join(shots, "modes-%s.png" % name))
    report.check(img.size == size, "%s: the window is %dx%d" % (name, img.size[0], img.size[1]))
    field = g.fraction(img, view.rect(g.MAKEDIR_EDIT, 2), light)
    report.check(field > 0.6, "%s: the field lies where the artwork puts it (light share %.2f)" % (name, field))
    ok = min(g.fraction(img, view.rect(g.MAKEDIR_OK, 3), g.is_button_grey),
             g.fraction(img, view.rect(g.MAKEDIR_CANCEL, 3), g.is_button_grey))
    report.check(ok > 0.4, "%s: OK and Cancel lie where the artwork puts them (%.2f)" % (name, ok))
    prompt = g.fraction(img, view.rect(PROMPT), ink)
    report.check(0.08 < prompt < 0.6, "%s: the prompt is drawn over its place (ink share %.2f)" % (name, prompt))
    # The prompt's first letter starts right of the face's left edge: nothing runs off.
    left = view.rect((0, 98, 40, 16))
    cut = g.fraction(img, (left[0], left[1], int(26 * view.s), left[3]), ink)
    report.check(cut < 0.02, "%s: no text left of the face's edge (%.3f)" % (name, cut))
    dark_blue = g.fraction(img, view.rect((441, 63, 12, 10)), lambda r, g_, b: b > 60 and r < 60 and g_ < 60)
    report.check(dark_blue > 0.3, "%s: [X] sits on its place in the tray (%.2f)" % (name, dark_blue))
    px = img.load()
    if shaped:
        # The shape cuts the window: the desktop shows outside the face.
        cut = sum(1 for (x, y) in outside if px[view.point((x, y))] == g.DESKTOP)
        report.check(cut == len(outside), "%s: outside the face the desktop shows (%d of %d points)"
                     % (name, cut, len(outside)))
    else:
        black = sum(1 for (x, y) in outside if max(px[view.point((x, y))]) < 24)
        report.check(black >= 0.99 * len(outside),
                     "%s: outside the face everything is black (%d of %d points)" % (name, black, len(outside)))
    if view.y > 0:
        bars = min(g.fraction(img, (0, 0, size[0], view.y), lambda r, g_, b: max(r, g_, b) < 24),
                   g.fraction(img, (0, view.y + view.h, size[0], size[1] - view.y - view.h),
                              lambda r, g_, b: max(r, g_, b) < 24))
        report.check(bars > 0.99, "%s: the bars above and below the artwork are black (%.3f)" % (name, bars))
    # The log box over its panel: [INSTALL], the chooser cancelled.
    p.click(view.point(g.LABEL_INSTALL), settle=0.5)
    chooser = g.wait_dialog("Select Destination", 20)
    report.require(chooser, "%s: [INSTALL] opens the chooser" % name)
    g.focus(chooser)
    g.key("Escape")
    report.check(g.wait_dialog_gone("Select Destination"), "%s: Escape closes it" % name)
    g.wait_until(lambda: g.log_box_shown(p.window_image()), 10)
    img = p.window_image()
    report.check(g.log_box_shown(img), "%s: the log box's scroll bar lies where the artwork puts it" % name)
    img.save(os.path.join(shots, "modes-%s-log.png" % name))


g.set_desktop_colour()
p = g.Installer(exe, work, home, log_dir=work)
report.require(p.wait_window(60, size=(g.SCENE_W, g.SCENE_H)), "the installer's window appears")
time.sleep(1.0)
check_mode("546x282", g.ArtView((g.SCENE_W, g.SCENE_H)), (g.SCENE_W, g.SCENE_H), shaped=True)

report.step("F1: full screen")
p.click((500, 250), settle=0.3)
p.activate()
old = p.window
g.key("F1")
report.require(p.wait_window(30, size=(640, 480), replacing=old), "F1 gives a 640 x 480 window")
report.check(g.wait_until(lambda: g.current_mode() == "640x480", 10), "the display runs at 640x480")
time.sleep(1.5)
check_mode("fullscreen", g.ArtView((640, 480)), (640, 480))

report.step("F1: a 640 x 480 window")
p.click(g.ArtView((640, 480)).point((500, 250)), settle=0.3)
p.activate()
old = p.window
g.key("F1")
report.require(p.wait_window(30, size=(640, 480), replacing=old), "F1 again gives a 640 x 480 window")
report.check(g.wait_until(lambda: g.current_mode() != "640x480", 10), "the desktop mode is back")
time.sleep(1.5)
check_mode("640x480", g.ArtView((640, 480)), (640, 480))

p.activate()
g.key("Escape")
rc = p.wait_exit(20)
report.check(rc == 0, "Escape ends the program with exit code 0 (got %s)" % rc)
report.finish(work)
