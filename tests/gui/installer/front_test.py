#!/usr/bin/python3
# front_test.py - the labels of the installer's window as a person uses them: [MAKEDIR] with its
# edit field (the default path, a path typed at 2 ms per key, Return, Escape and Tab), the window
# drag on bare skin,
# [NFO] viewers (the file's text, OK, three at once), the [?] release note, and [_] minimising.
#
#   x-session.sh front_test.py BUILD_DIR SOURCE_DIR
import os
import sys
import time

sys.dont_write_bytecode = True   # no __pycache__ in the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import kry_gui as g

build_dir, source_dir, exe, report, work, home = g.setup("front")

# An NFO of our own: five lines of full blocks (code page 437 byte 0xDB) at the top, then text
# lines, so its text shows as solid white in the viewer's top-left corner and nowhere low down.
with open(os.path.join(work, "Ruvodir.nfo"), "wb") as f:
    f.write(b"\xdb" * 40 + b"\r\n")
    f.write((b"\xdb" * 40 + b"\n") * 4)
    f.write(b"front test\r\n")

g.set_desktop_colour()
screen_w, screen_h = g.screen_size()


def skin_intact(image, text):
    """The scene still shows its skin (a window whose textures were lost turns white)."""
    share = g.fraction(image, (26, 14, 516, 261), g.is_white)
    report.check(share < 0.2, "%s: the window shows the skin (white share %.2f)" % (text, share))


def cpu_seconds(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def cpu_share(pid, seconds=2.0):
    start = cpu_seconds(pid)
    time.sleep(seconds)
    return (cpu_seconds(pid) - start) / seconds


p = g.Installer(exe, work, home, log_dir=work)
report.require(p.wait_window(60, size=(g.SCENE_W, g.SCENE_H)), "the installer's window appears")
time.sleep(1.0)
first = p.window_image()
field = g.MAKEDIR_EDIT

# ---- [MAKEDIR]: the field, the default path, a typed path, Escape while typing ----------------
report.step("[MAKEDIR] with the default path")
report.check(not g.makedir_controls_shown(first), "no make-directory controls before the click")
report.check(p.open_makedir(), "[MAKEDIR] shows its controls")
img = p.window_image()
light = g.fraction(img, field, lambda r, g_, b: max(r, g_, b) > 150)
report.check(g.makedir_controls_shown(img) and light > 0.6,
             "[MAKEDIR] shows the edit field (light share %.2f) and its OK and Cancel buttons" % light)
p.click(g.centre(g.MAKEDIR_OK), settle=0.8)
default_dir = os.path.join(home, "ZORURI")
report.check(g.wait_until(lambda: os.path.isdir(default_dir), 20), "OK creates the default $HOME/ZORURI")
report.check(g.wait_until(lambda: not g.makedir_controls_shown(p.window_image()), 5), "OK removes the controls")

report.step("[MAKEDIR]: a path typed at 2 ms per key, Return")
# Far faster than frames are drawn: every character must still reach the field, in order.
typed_dir = os.path.join(work, "a folder typed by hand at 2 ms a key, longer than forty-nine (49) chars")
report.require(p.open_makedir(), "[MAKEDIR] shows its controls")
g.key("ctrl+a")
g.type_text(typed_dir, delay=2)
g.key("Return")
report.check(g.wait_until(lambda: os.path.isdir(typed_dir), 30),
             "Return in the field is OK: exactly the typed directory (%d characters) exists" % len(typed_dir))
report.check(g.wait_until(lambda: not g.makedir_controls_shown(p.window_image()), 10), "Return removes the controls")
report.check(sorted(os.listdir(work)) == sorted(["home", "Ruvodir.nfo", "installer-output.txt",
                                                 os.path.basename(typed_dir)]),
             "nothing else was created: %s" % sorted(os.listdir(work)))

report.step("[MAKEDIR]: Escape in the field is Cancel")
report.require(p.open_makedir(), "[MAKEDIR] shows its controls")
g.key("ctrl+a")
g.type_text(os.path.join(work, "escaped"), delay=2)
g.key("Escape")
report.check(g.wait_until(lambda: not g.makedir_controls_shown(p.window_image()), 10), "Escape removes the controls")
time.sleep(1.0)
report.check(p.running(), "Escape in the field did not end the program")
report.check(not os.path.exists(os.path.join(work, "escaped")), "Escape creates nothing")

report.step("[MAKEDIR]: Tab moves from the field to OK, then to Cancel")
report.require(p.open_makedir(), "[MAKEDIR] shows its controls")
g.key("ctrl+a")
g.type_text(os.path.join(work, "tabbed"), delay=2)
g.key("Tab", "Tab", "Return")        # field -> OK -> Cancel; Return clicks the focused Cancel
report.check(g.wait_until(lambda: not g.makedir_controls_shown(p.window_image()), 10),
             "Tab, Tab, Return closes the controls")
time.sleep(0.5)
report.check(not os.path.exists(os.path.join(work, "tabbed")), "... as Cancel: nothing is created")
report.require(p.open_makedir(), "[MAKEDIR] shows its controls")
g.key("ctrl+a")
g.type_text(os.path.join(work, "tabbed"), delay=2)
g.key("Tab", "space")                # field -> OK; Space clicks the focused button
report.check(g.wait_until(lambda: os.path.isdir(os.path.join(work, "tabbed")), 10), "Tab, Space is OK: the folder exists")

report.step("[MAKEDIR], Cancel")
report.require(p.open_makedir(), "[MAKEDIR] shows its controls")
report.check(p.type_into_field(os.path.join(work, "cancelled")), "the field holds the typed path")
p.click(g.centre(g.MAKEDIR_CANCEL), settle=0.8)
report.check(g.wait_until(lambda: not g.makedir_controls_shown(p.window_image()), 20), "Cancel removes the controls")
report.check(not os.path.exists(os.path.join(work, "cancelled")), "Cancel creates nothing")

# ---- Drag on bare skin ---------------------------------------------------------------------
report.step("drag on bare skin")
dx, dy = -40, -200   # up, so the [NFO] label ends above the viewers that open mid-screen
moved = p.drag(g.BARE_SKIN, dx, dy)
report.check(moved == (dx, dy),
             "the window moved by the mouse's distance (%d,%d), wanted (%d,%d)" % (moved + (dx, dy)))

# ---- [NFO] viewers ---------------------------------------------------------------------------
report.step("[NFO] viewer")
vx, vy = (screen_w - 600) // 2, (screen_h - 500) // 2
p.click(g.LABEL_NFO)
viewer = g.wait_dialog("NFO", 20)
report.require(viewer, "[NFO] opens a window titled NFO")
g.wait_until(lambda: g.fraction(g.screenshot(), (vx + 8, vy + 4, 200, 50), g.is_white) > 0.5, 10)
info = g.window_info(viewer)
report.check((info["x"], info["y"], info["w"], info["h"]) == (vx, vy, 600, 500),
             "the viewer is 600 x 500, centred on the screen (%s)" % info)
shot = g.screenshot()
text_share = g.fraction(shot, (vx + 8, vy + 4, 200, 50), g.is_white)
low_share = g.fraction(shot, (vx + 8, vy + 150, 500, 280), g.is_white)
report.check(text_share > 0.5, "the file's block characters show white at the top left (%.2f)" % text_share)
report.check(low_share < 0.01, "below the file's lines the viewer is black (%.3f)" % low_share)
g.click_at(vx + g.centre(g.VIEWER_OK)[0], vy + g.centre(g.VIEWER_OK)[1])
report.check(g.wait_dialog_gone("NFO"), "its OK button closes it")
time.sleep(1.0)
skin_intact(p.window_image(), "after the viewer closed")

report.step("three viewers")
for n in (1, 2, 3):
    p.click(g.LABEL_NFO)
    report.check(g.wait_until(lambda: len(g.viewable_windows_named("NFO")) == n, 20),
                 "click %d on [NFO]: %d viewer(s) open" % (n, len(g.viewable_windows_named("NFO"))))
for n in (2, 1, 0):
    g.click_at(vx + g.centre(g.VIEWER_OK)[0], vy + g.centre(g.VIEWER_OK)[1])
    report.check(g.wait_until(lambda: len(g.viewable_windows_named("NFO")) == n, 20),
                 "an OK closes one: %d left" % len(g.viewable_windows_named("NFO")))
time.sleep(1.0)
skin_intact(p.window_image(), "after three viewers closed")
report.check(p.running(), "the program runs on")

report.step("a long NFO scrolled to its end")
# 600 wrapped lines of blocks: far more glyphs than one GUI draw list can index with 16 bits, so
# only the lines in view may be drawn.
with open(os.path.join(work, "Ruvodir.nfo"), "wb") as f:
    f.write((b"\xdb" * 120 + b"\r\n") * 600)
    f.write(b"the end\r\n")
p.click(g.LABEL_NFO)
report.require(g.wait_until(lambda: len(g.viewable_windows_named("NFO")) == 1, 20), "[NFO] opens the long file")
time.sleep(1.0)
g.move_pointer(vx + 300, vy + 200)
for _ in range(6):
    g.xdotool("click", "--repeat", "60", "--delay", "5", "5")   # the wheel, down
    time.sleep(0.3)
time.sleep(1.0)
report.check(p.running(), "the program runs on with the long NFO scrolled to its end")
shot = g.screenshot()
report.check(g.fraction(shot, (vx + 8, vy + 4, 500, 400), g.is_white) > 0.3,
             "the scrolled viewer shows the file's blocks")
g.click_at(vx + g.centre(g.VIEWER_OK)[0], vy + g.centre(g.VIEWER_OK)[1])
report.check(g.wait_dialog_gone("NFO"), "its OK button closes it")
time.sleep(0.5)

# The same with lone CRs as line ends: one long line of text that wraps into hundreds of rows.
with open(os.path.join(work, "Ruvodir.nfo"), "wb") as f:
    f.write((b"\xdb" * 120 + b"\r") * 600)
    f.write(b"the end\r\n")
p.click(g.LABEL_NFO)
report.require(g.wait_until(lambda: len(g.viewable_windows_named("NFO")) == 1, 20), "[NFO] opens the CR-only file")
time.sleep(1.0)
g.move_pointer(vx + 300, vy + 200)
for _ in range(6):
    g.xdotool("click", "--repeat", "60", "--delay", "5", "5")
    time.sleep(0.3)
time.sleep(1.0)
report.check(p.running(), "the program runs on with the CR-only NFO scrolled to its end")
shot = g.screenshot()
report.check(g.fraction(shot, (vx + 8, vy + 4, 500, 400), g.is_white) > 0.3,
             "the scrolled viewer shows the CR-only file's blocks")
g.click_at(vx + g.centre(g.VIEWER_OK)[0], vy + g.centre(g.VIEWER_OK)[1])
report.check(g.wait_dialog_gone("NFO"), "its OK button closes it")
time.sleep(0.5)

# ---- [?] release note, right after a plain click on bare skin ----------------------------------
report.step("[?] release note")
before = p.origin()
p.click(g.BARE_SKIN, settle=0.8)
report.check(p.origin() == before, "a click on bare skin without a move leaves the window in place")
p.click(g.LABEL_NOTE)
note = g.wait_dialog("KRY Installer", 20)
report.require(note, "[?] shows a box titled \"KRY Installer\"")
report.check(g.answer_box(note, "Return"), "the box takes the keyboard")
report.check(g.wait_dialog_gone("KRY Installer"), "Return closes it")
report.check(p.running(), "the program runs on")

# ---- [_] minimise ---------------------------------------------------------------------------
report.step("[_] minimise")
busy = cpu_share(p.proc.pid)
p.click(g.LABEL_MINIMISE)
report.check(g.wait_until(lambda: g.wm_state(p.window) == "Iconic", 10),
             "[_] minimises the window (WM_STATE %s)" % g.wm_state(p.window))
report.check("_NET_WM_STATE_HIDDEN" in g.net_wm_state(p.window), "the window manager marks it hidden")
time.sleep(0.5)
idle = cpu_share(p.proc.pid)
print("    cpu: %.2f of a core drawing frames, %.2f minimised" % (busy, idle))
report.check(idle < 0.35, "no frames are drawn while minimised (%.2f of a core)" % idle)
report.check(p.running(), "the program runs on while minimised")
p.activate()
report.check(g.wait_until(lambda: g.wm_state(p.window) == "Normal", 10), "the window comes back")
time.sleep(1.0)
a = p.window_image()
time.sleep(0.5)
b = p.window_image()
report.check(g.differing_pixels(a, b, (26, 14, 516, 261)) > 500, "frames are drawn again")
skin_intact(b, "after restoring")

# ---- Escape ---------------------------------------------------------------------------------
report.step("Escape")
p.activate()
g.key("Escape")
rc = p.wait_exit(20)
report.check(rc == 0, "Escape ends the program with exit code 0 (got %s)" % rc)

# ---- Controls when the closest installed faces are Type 1 fonts ------------------------------
report.step("controls with only Type 1 faces installed")
fonts_conf = os.path.join(work, "fonts.conf")
with open(fonts_conf, "w") as f:
    f.write('<?xml version="1.0"?>\n<!DOCTYPE fontconfig SYSTEM "fonts.dtd">\n<fontconfig>\n'
            '<dir>/usr/share/fonts/X11/Type1</dir>\n<cachedir>%s</cachedir>\n</fontconfig>\n'
            % os.path.join(work, "fc-cache"))
if os.path.isdir("/usr/share/fonts/X11/Type1"):
    p = g.Installer(exe, work, home, log_dir=work, extra_env={"FONTCONFIG_FILE": fonts_conf})
    report.require(p.wait_window(60, size=(g.SCENE_W, g.SCENE_H)), "the installer's window appears")
    time.sleep(1.0)
    p.click(g.LABEL_MAKEDIR, settle=1.0)
    p.click(g.LABEL_NFO, settle=1.0)
    time.sleep(1.0)
    report.check(p.running(), "the program runs on with controls in the built-in face")
    report.check(g.wait_until(lambda: len(g.viewable_windows_named("NFO")) == 1, 10), "the NFO viewer is open")
    p.kill()

report.finish(work)
