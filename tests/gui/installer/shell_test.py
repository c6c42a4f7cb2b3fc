#!/usr/bin/python3
# shell_test.py - the installer's window and loop as a person sees them: the shaped 546 x 282
# start-up window centred on the desktop, the desktop showing (and taking clicks) outside the
# shape, Escape and the close command ending the program with exit code 0, and F1 switching to a
# 640 x 480 full-screen display and back to a plain, unshaped 640 x 480 window.
#
# With --no-640-mode (run under Xvfb, whose display offers no 640 x 480 mode) F1 asks the
# "Quon GL" question instead: Yes gives a windowed 640 x 480 window, No ends the program.
#
#   x-session.sh [--xvfb] shell_test.py BUILD_DIR SOURCE_DIR [--no-640-mode]
import os
import sys
import time

sys.dont_write_bytecode = True   # no __pycache__ in the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import kry_gui as g

no_640_mode = "--no-640-mode" in sys.argv[3:]
build_dir, source_dir, exe, report, work, home = g.setup("shell-no640" if no_640_mode else "shell")
g.set_desktop_colour()
screen_w, screen_h = g.screen_size()


def start():
    p = g.Installer(exe, work, home, log_dir=work)
    report.require(p.wait_window(60, size=(g.SCENE_W, g.SCENE_H)), "the 546 x 282 window appears")
    time.sleep(0.5)
    return p


def check_plain_640_window(p, old, text):
    """A windowed, centred, unshaped 640 x 480 scene window."""
    w = p.wait_window(30, size=(640, 480), replacing=old)
    report.require(w, "%s: a new 640 x 480 window appears" % text)
    time.sleep(1.0)
    info = p.info()
    report.check((info["x"], info["y"]) == ((screen_w - 640) // 2, (screen_h - 480) // 2),
                 "%s: it is centred on the %dx%d desktop (at %d,%d)" % (text, screen_w, screen_h, info["x"], info["y"]))
    extents = g.shape_extents(w)
    report.check(extents in (None, (640, 480, 0, 0)), "%s: it has no shape (extents %s)" % (text, extents))
    img = p.window_image()
    corners = [img.getpixel(c) for c in ((1, 1), (638, 1), (1, 478), (638, 478), (10, 10))]
    report.check(not any(g.is_desktop(*c) for c in corners),
                 "%s: its corners show the scene, not the desktop %s" % (text, corners))


def end_with_escape(p, text):
    p.activate()
    g.key("Escape")
    rc = p.wait_exit(20)
    report.check(rc == 0, "%s: Escape ends the program with exit code 0 (got %s)" % (text, rc))


if not no_640_mode:
    # ---- Start-up window, shape, clicks outside it, Escape --------------------------------------
    report.step("start-up window")
    p = start()
    info = p.info()
    report.check((info["w"], info["h"]) == (546, 282), "client size 546 x 282 (%dx%d)" % (info["w"], info["h"]))
    report.check((info["x"], info["y"]) == ((screen_w - 546) // 2, (screen_h - 282) // 2),
                 "centred on the %dx%d desktop (at %d,%d)" % (screen_w, screen_h, info["x"], info["y"]))
    report.check(g.shape_extents(p.window) == (516, 261, 26, 14),
                 "the window is cut to the skin's shape (extents %s)" % (g.shape_extents(p.window),))

    img = p.window_image()
    outside = [(10, 10), (0, 0), (545, 0), (0, 281), (545, 281), (20, 140), (543, 30)]
    inside = [(300, 150), (100, 150), (480, 140), (200, 260)]
    report.check(all(g.is_desktop(*img.getpixel(pt)) for pt in outside),
                 "outside the shape the desktop shows: %s" % [img.getpixel(pt) for pt in outside])
    report.check(not any(g.is_desktop(*img.getpixel(pt)) for pt in inside),
                 "inside the shape the skin shows: %s" % [img.getpixel(pt) for pt in inside])

    # A click at window pixel (10, 10) lands on the desktop below, not on the window.
    before = p.origin()
    sx, sy = p.to_screen((10, 10))
    g.move_pointer(sx, sy)
    report.check(g.pointer_window() == g.root_window(),
                 "the pointer at window pixel (10, 10) is over the root window (%s)" % g.pointer_window())
    g.xdotool("mousedown", 1)
    g.move_pointer(sx + 40, sy + 30)
    g.xdotool("mouseup", 1)
    time.sleep(0.5)
    report.check(p.origin() == before and p.running(),
                 "a press-and-move at (10, 10) does not drag the window (%s -> %s)" % (before, p.origin()))
    sx, sy = p.to_screen((300, 250))
    g.move_pointer(sx, sy)
    report.check(g.pointer_window() not in (None, g.root_window()),
                 "the pointer over bare skin is over the window")
    end_with_escape(p, "start-up window")

    # ---- The close command (alt+F4 through the window manager) ----------------------------------
    report.step("close command")
    p = start()
    p.activate()
    g.xdotool("key", "alt+F4")
    rc = p.wait_exit(20)
    report.check(rc == 0, "the window manager's close ends the program with exit code 0 (got %s)" % rc)

    # ---- F1: full screen, then a plain window -----------------------------------------------------
    report.step("F1 to full screen")
    p = start()
    # Leave the make-directory controls open (the field gives up the keyboard on a click on the
    # skin): they die with the window, and the new window must show them again on [MAKEDIR].
    p.click(g.LABEL_MAKEDIR, settle=0.8)
    report.check(g.wait_until(lambda: g.makedir_controls_shown(p.window_image()), 20), "[MAKEDIR] shows its controls")
    p.click((300, 250), settle=0.8)
    p.activate()
    g.key("F1")
    w = p.wait_window(30, size=(640, 480))
    report.require(w, "F1 re-creates the window at 640 x 480")
    report.check(g.wait_until(lambda: g.current_mode() == "640x480", 10),
                 "the display runs at 640x480 (xrandr: %s)" % g.current_mode())
    time.sleep(1.0)
    info = p.info()
    report.check((info["x"], info["y"]) == (0, 0), "the full-screen window sits at 0,0 (%d,%d)" % (info["x"], info["y"]))
    shot = g.screenshot()
    report.check(shot.size == (640, 480), "the screen is 640 x 480 (%s)" % (shot.size,))
    desktop_share = g.fraction(shot, (0, 0, min(640, shot.size[0]), min(480, shot.size[1])), g.is_desktop)
    report.check(desktop_share == 0.0, "the scene covers the whole screen (desktop share %.3f)" % desktop_share)
    report.check(len(g.viewable_windows_named(g.TITLE)) == 1, "exactly one scene window is shown")
    # Full screen hides the cursor, and the child controls must not bring it back.
    g.move_pointer(300, 400)
    report.check(g.wait_until(lambda: g.cursor_visible() is False, 5),
                 "the cursor is hidden in full screen (visible: %s)" % g.cursor_visible())
    p.click(g.ArtView((640, 480)).point(g.LABEL_MAKEDIR), settle=0.8)   # [MAKEDIR], on its plate
    report.check(g.wait_until(lambda: g.makedir_controls_shown(p.window_image()), 20),
                 "[MAKEDIR] in full screen shows the controls")
    g.move_pointer(300, 400)
    time.sleep(0.5)
    report.check(g.cursor_visible() is False,
                 "the cursor stays hidden while the controls are shown (visible: %s)" % g.cursor_visible())
    p.click((300, 400), settle=0.8)   # bare skin: the field lets go of the keyboard

    report.step("F1 back to a window")
    p.activate()
    old = p.window
    g.key("F1")
    report.check(g.wait_until(lambda: g.current_mode() == "%dx%d" % (screen_w, screen_h), 10),
                 "the desktop mode is back (xrandr: %s)" % g.current_mode())
    check_plain_640_window(p, old, "second F1")
    report.check(len(g.viewable_windows_named(g.TITLE)) == 1, "exactly one scene window is shown")
    report.check(not g.makedir_controls_shown(p.window_image()), "the make-directory controls went with the old window")
    p.click(g.ArtView((640, 480)).point(g.LABEL_MAKEDIR), settle=0.8)   # [MAKEDIR], drawn larger
    report.check(g.wait_until(lambda: g.makedir_controls_shown(p.window_image()), 20),
                 "[MAKEDIR] in the new window shows the controls again")
    p.click((300, 400), settle=0.8)   # bare skin: the field lets go of the keyboard
    end_with_escape(p, "after two F1 switches")

else:
    # ---- No 640 x 480 mode: the question box ------------------------------------------------------
    report.step("F1 on a display without 640 x 480: Yes")
    p = start()
    p.activate()
    old = p.window
    g.key("F1")
    box = g.wait_dialog("Quon GL", 30)
    report.require(box, "the \"Quon GL\" question box appears")
    report.check(p.running(), "the program waits for the answer")
    g.answer_box(box, "Return")   # Yes is the default button
    report.check(g.wait_dialog_gone("Quon GL"), "Return answers the question")
    report.check(g.current_mode() == "%dx%d" % (screen_w, screen_h), "the display mode is unchanged")
    check_plain_640_window(p, old, "Yes")

    report.step("F1 again, No")
    p.activate()
    g.key("F1")
    box = g.wait_dialog("Quon GL", 30)
    report.require(box, "F1 from the window asks again")
    g.answer_box(box, "alt+n")   # the No button's mnemonic
    # The program tells the user it will close, then ends.
    closing = g.wait_dialog("ERROR", 20)
    report.check(closing, "the \"Program Will Now Close.\" box (caption ERROR) appears")
    if closing:
        g.answer_box(closing, "Return")
    rc = p.wait_exit(20)
    report.check(rc == 0, "No ends the program with exit code 0 (got %s)" % rc)

report.finish(work)
