#!/usr/bin/python3
# journey_test.py - the whole user journey, as a person walks it, in one run of the real program
# started the way the README's run command starts it: build/kry-installer, no arguments, in a
# folder holding the demo release (a copy of build/demo: ruvodir.rar and Ruvodir.nfo), with the
# music captured by SDL's disk audio driver.
#
#   1. the shaped window appears centred, the desktop shows outside its shape, the scroll text
#      moves and the fountain lives;      2. [NFO] shows the NFO, OK closes it;
#   3. [MAKEDIR], a typed name, OK;       4. [INSTALL], the chooser, a folder: the installed tree
#      equals the demo release byte for byte, carries the archive's dates, and the log box shows
#      the make-directory line above the install lines;                 5. [?] and Return;
#   6. a drag, then [_];                  7. F1 to full screen and back to a window;
#   8. Escape ends with exit code 0;      9. the music equals xmrender's render for 10 seconds.
#
# Leaves build/screenshots/journey.png: the window with the log box, transparent outside its shape.
#
#   x-session.sh journey_test.py BUILD_DIR SOURCE_DIR
import os
import sys
import time

sys.dont_write_bytecode = True   # no __pycache__ in the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import journey_steps as js
import kry_gui as g

build_dir, source_dir, exe, report, work, home = g.setup("journey")
shots = os.path.join(build_dir, "screenshots")
run_dir, dest, release_source = js.demo_release(build_dir, source_dir, work, report)
capture = os.path.join(work, "capture.raw")

g.set_desktop_colour()
screen_w, screen_h = g.screen_size()
SCROLL_BAND = (30, 60, 292, 12)
FOUNTAIN = (46, 98, 204, 116)

p = g.Installer(exe, run_dir, home, audio="disk", extra_env={"SDL_DISKAUDIOFILE": capture}, log_dir=work)

# ---- 1. The shaped window, centred; the scroll text and the fountain move ------------------------
report.step("1. the window appears")
report.require(p.wait_window(60, size=(g.SCENE_W, g.SCENE_H)), "a 546 x 282 window titled \"%s\" appears" % g.TITLE)
time.sleep(1.0)
a = js.check_window_placed(p, report, screen_w, screen_h)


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
vi = js.open_viewer(p, report, screen_w, screen_h)
text_share = g.wait_until(lambda: g.fraction(g.screenshot(), (vi["x"], vi["y"], 570, 440), g.is_white) > 0.02, 10)
text_share = g.fraction(g.screenshot(), (vi["x"], vi["y"], 570, 440), g.is_white)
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
js.check_installed_tree(report, release_source, dest, 30)
js.check_installed_dates(report, os.path.join(run_dir, "ruvodir.rar"), dest)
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

report.step("4. [INSTALL] again over an edited file")
js.replace_question_default(p, report, dest, g.choose_folder)

# ---- 5. [?] -------------------------------------------------------------------------------------
report.step("5. [?]")
js.note_and_return(p, report)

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
js.f1_twice(p, report, screen_w, screen_h)

# ---- 8. Escape ----------------------------------------------------------------------------------
report.step("8. Escape")
js.escape_ends(p, report)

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
