#!/usr/bin/python3
# journey_test.py - the whole user journey, as a person walks it, in one run of the real program
# started the way the README's run command starts it: build/kry-installer, no arguments, in a
# folder holding the demo release (a copy of build/demo: ruvodir.rar and Ruvodir.nfo), with the
# music captured by SDL's disk audio driver.
#
#   1. the shaped window appears centred, the desktop shows outside its shape, the scroll text
#      moves and the fountain lives;      2. [NFO] shows the NFO, OK closes it;
#   3. [MAKEDIR], a typed name, OK;       4. [INSTALL], the chooser, a folder: the installed tree
#      equals the demo release byte for byte and the log box shows the make-directory line above
#      the install lines;                 5. [?] and Return;
#   6. a drag, then [_];                  7. F1 to full screen and back to a window;
#   8. Escape ends with exit code 0;      9. the music equals xmrender's render for 10 seconds.
#
# Leaves build/screenshots/journey.png: the window with the log box, transparent outside its shape.
#
#   x-session.sh journey_test.py BUILD_DIR SOURCE_DIR
import os
import shutil
import sys
import time

sys.dont_write_bytecode = True   # no __pycache__ in the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import kry_gui as g

build_dir, source_dir, exe, report, work, home = g.setup("journey")
shots = os.path.join(build_dir, "screenshots")
demo = os.path.join(build_dir, "demo")
release_source = os.path.join(source_dir, "demo", "release")
for needed in (os.path.join(demo, "ruvodir.rar"), os.path.join(demo, "Ruvodir.nfo"), release_source):
    report.require(os.path.exists(needed), "the demo release is built: %s" % needed)

run_dir = os.path.join(work, "demo")
dest = os.path.join(work, "installed")
capture = os.path.join(work, "capture.raw")
os.makedirs(dest)
os.makedirs(run_dir)
for name in ("ruvodir.rar", "Ruvodir.nfo"):
    shutil.copy(os.path.join(demo, name), run_dir)

g.set_desktop_colour()
screen_w, screen_h = g.screen_size()
SCROLL_BAND = (30, 60, 292, 12)
FOUNTAIN = (46, 98, 204, 116)
SHAPE_BOX = (26, 14, 516, 261)

p = g.Installer(exe, run_dir, home, audio="disk", extra_env={"SDL_DISKAUDIOFILE": capture}, log_dir=work)

# ---- 1. The shaped window, centred; the scroll text and the fountain move ------------------------
report.step("1. the window appears")
report.require(p.wait_window(60, size=(g.SCENE_W, g.SCENE_H)), "a 546 x 282 window titled \"%s\" appears" % g.TITLE)
time.sleep(1.0)
info = p.info()
report.check((info["x"], info["y"]) == ((screen_w - 546) // 2, (screen_h - 282) // 2),
             "it is centred on the %dx%d desktop (at %d,%d)" % (screen_w, screen_h, info["x"], info["y"]))
report.check(g.shape_extents(p.window) == (516, 261, 26, 14), "it is cut to its shape (%s)" % (g.shape_extents(p.window),))
a = p.window_image()
outside = [(10, 10), (0, 0), (545, 0), (0, 281), (545, 281)]
report.check(all(g.is_desktop(*a.getpixel(pt)) for pt in outside), "outside the shape the desktop shows")
report.check(g.fraction(a, SHAPE_BOX, g.is_desktop) < 0.2, "inside, the skin shows")


def scroll_text(image):
    x0, y0, w, h = SCROLL_BAND
    return {(x, y) for x in range(x0, x0 + w) for y in range(y0, y0 + h) if g.is_white(*image.getpixel((x, y)))}


# Two screenshots a second apart; a second pair if the first fell between the two texts' turns.
for attempt in range(2):
    time.sleep(1.0)
    b = p.window_image()
    text_a, text_b = scroll_text(a), scroll_text(b)
    moved = len(text_a | text_b) > 50 and len(text_a ^ text_b) > 50
    if moved:
        break
    a = b
report.check(moved, "a second later the scroll text has moved (%d of %d text pixels changed)"
             % (len(text_a ^ text_b), len(text_a | text_b)))
report.check(g.differing_pixels(a, b, FOUNTAIN) > 500,
             "the fountain is alive (%d pixels changed)" % g.differing_pixels(a, b, FOUNTAIN))

# ---- 2. [NFO] -----------------------------------------------------------------------------------
report.step("2. [NFO]")
p.click(g.LABEL_NFO)
viewer = g.wait_dialog("NFO", 20)
report.require(viewer, "[NFO] opens the viewer")
time.sleep(1.0)
vi = g.window_info(viewer)
report.check((vi["w"], vi["h"]) == (600, 500), "the viewer is 600 x 500")
shot = g.screenshot()
text_share = g.fraction(shot, (vi["x"], vi["y"], 570, 440), g.is_white)
report.check(text_share > 0.02, "it shows the NFO's text (white share %.3f)" % text_share)
g.click_at(vi["x"] + g.centre(g.VIEWER_OK)[0], vi["y"] + g.centre(g.VIEWER_OK)[1])
report.check(g.wait_dialog_gone("NFO"), "its OK closes it")

# ---- 3. [MAKEDIR] -------------------------------------------------------------------------------
report.step("3. [MAKEDIR]")
report.require(p.open_makedir(), "[MAKEDIR] shows its controls")
# A name: made in the current folder, and one short line in the log.
report.check(p.type_into_field("mk"), "the field holds the typed name")
p.click(g.centre(g.MAKEDIR_OK), settle=0.8)
report.check(g.wait_until(lambda: os.path.isdir(os.path.join(run_dir, "mk")), 20), "the typed directory exists")

# ---- 4. [INSTALL] -------------------------------------------------------------------------------
report.step("4. [INSTALL]")
p.click(g.LABEL_INSTALL)
report.require(g.choose_folder(dest), "the \"Select Destination\" chooser takes the typed folder")
report.check(g.wait_dialog_gone("Select Destination", 20), "Return confirms it")
expected = g.tree_digest(release_source)
report.check(g.wait_until(lambda: g.tree_digest(dest) == expected, 30),
             "the installed tree equals the demo release byte for byte (%d entries)" % len(expected))
got = g.tree_digest(dest)
for path in sorted(set(expected) | set(got)):
    if expected.get(path) != got.get(path):
        print("    differs: %s (release %s, installed %s)" % (path, expected.get(path), got.get(path)))
time.sleep(1.0)
# The box follows the log to its newest line; the wheel takes it back to the top.
p.scroll_log_box(-100)   # two lines a notch: a page of the box is three notches
time.sleep(0.5)
image = p.window_image()
lines = g.text_lines(image, g.LOG_BOX_TEXT)
# The archive begins with its four folders: the install's lines start with a run of identical
# "Dir created" lines. The make-directory line must stand above that run.
run_at = next((i for i in range(len(lines) - 2)
               if g.same_line(lines[i], lines[i + 1]) and g.same_line(lines[i], lines[i + 2])), None)
report.check(len(lines) >= 4, "the log box shows lines of text (%d)" % len(lines))
report.check(run_at is not None and run_at >= 1 and not g.same_line(lines[0], lines[run_at]),
             "the make-directory line stands above the install's \"Dir created\" lines (run at line %s)" % run_at)
# The picture for the README: the window with its log, transparent outside the shape.
picture = image.convert("RGBA")
picture.putdata([(r, g_, b, 0) if (r, g_, b) == g.DESKTOP else (r, g_, b, 255) for r, g_, b, _ in picture.getdata()])
os.makedirs(shots, exist_ok=True)
picture.save(os.path.join(shots, "journey.png"))
print("    saved %s" % os.path.join(shots, "journey.png"))

# ---- 5. [?] -------------------------------------------------------------------------------------
report.step("5. [?]")
p.click(g.LABEL_NOTE)
note = g.wait_dialog("KRY Installer", 20)
report.require(note, "[?] shows the release note")
g.focus(note)
g.key("Return")
report.check(g.wait_dialog_gone("KRY Installer"), "Return closes it")

# ---- 6. Drag, then [_] --------------------------------------------------------------------------
report.step("6. drag and minimise")
dx, dy = 60, -120
moved = p.drag(g.BARE_SKIN, dx, dy)
report.check(moved == (dx, dy), "a drag on bare skin moves the window by (%d,%d)" % moved)
p.click(g.LABEL_MINIMISE)
report.check(g.wait_until(lambda: g.wm_state(p.window) == "Iconic", 10), "[_] minimises it")
time.sleep(1.0)
p.activate()
report.check(g.wait_until(lambda: g.wm_state(p.window) == "Normal", 10), "it comes back when activated")
time.sleep(0.5)

# ---- 7. F1 twice --------------------------------------------------------------------------------
report.step("7. F1, F1")
p.activate()
g.key("F1")
report.require(p.wait_window(30, size=(640, 480)), "F1 gives a 640 x 480 window")
report.check(g.wait_until(lambda: g.current_mode() == "640x480", 10), "full screen: the display runs at 640x480")
time.sleep(1.0)
report.check((p.info()["x"], p.info()["y"]) == (0, 0), "the full-screen window sits at 0,0")
old = p.window
p.activate()
g.key("F1")
report.require(p.wait_window(30, size=(640, 480), replacing=old), "the second F1 gives a new 640 x 480 window")
report.check(g.wait_until(lambda: g.current_mode() == "%dx%d" % (screen_w, screen_h), 10), "the desktop mode is back")
time.sleep(1.0)
info = p.info()
report.check((info["x"], info["y"]) == ((screen_w - 640) // 2, (screen_h - 480) // 2), "the window is centred")
report.check(g.shape_extents(p.window) in (None, (640, 480, 0, 0)), "and has no shape")

# ---- 8. Escape ----------------------------------------------------------------------------------
report.step("8. Escape")
p.activate()
g.key("Escape")
rc = p.wait_exit(20)
report.check(rc == 0, "Escape ends the program with exit code 0 (got %s)" % rc)

# ---- 9. The music -------------------------------------------------------------------------------
report.step("9. the music against xmrender")
render = os.path.join(work, "render.wav")
g.run(os.path.join(build_dir, "xmrender"), "--seconds", "10", "--embedded", render, timeout=120)
report.require(os.path.isfile(render), "xmrender renders the embedded module")
with open(capture, "rb") as f:
    captured = f.read()
print("    captured %.1f s of music" % (len(captured) / 4 / 44100.0))
g.check_capture(report, captured, g.wav_data(render))

report.finish(work)
