#!/usr/bin/python3
# results_test.py - what the user sees of the outcome of each action, and the safe answers:
#   1. [MAKEDIR] OK (a click) and Return: the log box comes back with the new line at its end; a
#      directory that cannot be made stands out (a dark red band in the box);
#   2. the muted speaker is crossed out in red (M), and is plain again when unmuted;
#   3. an install with a file that cannot be written: the box shows the failure standing out; L
#      opens the whole log in a large, resizable window whose text (Ctrl+A, Ctrl+C) holds the end
#      line, naming the keys O and L, and the list of what failed with the reason; Ctrl+F and a
#      word find and mark it; Escape closes the field, then the window;
#   4. O opens the installed folder through xdg-open (a stand-in that notes its arguments): the
#      folder, whose name holds blanks, quotes and $( ), arrives as one argument, untouched by any
#      shell;
#   5. installing again over an edited file asks first; the default answer is No (Return) and
#      Escape is No too: the edited file stays as the user left it;
#   6. an idle NFO viewer costs (next to) nothing: the program's processor time with the viewer open
#      and idle is measured against the time without it, and printed.
#
#   x-session.sh results_test.py BUILD_DIR SOURCE_DIR
import os
import shutil
import subprocess
import sys
import time

sys.dont_write_bytecode = True   # no __pycache__ in the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import kry_gui as g

build_dir, source_dir, exe, report, work, home = g.setup("results")
shots = os.path.join(build_dir, "screenshots")
os.makedirs(shots, exist_ok=True)

LOG_TITLE = "KRY Installer - log"
ALERT_BAND = (150, 0, 0)
SPEAKER_AREA = (448, 138, 60, 60)


def is_alert_band(r, gr, b):
    return abs(r - ALERT_BAND[0]) <= 6 and gr <= 6 and b <= 6


def is_cross_red(r, gr, b):
    return r > 150 and gr < 60 and b < 60


def alert_share(image):
    return g.fraction(image, g.LOG_BOX_TEXT, is_alert_band)


# ---- The release: two files in "kit"; an opener that notes its arguments -----------------------
run_dir = os.path.join(work, "release")
os.makedirs(run_dir)
source = os.path.join(work, "source")
os.makedirs(os.path.join(source, "kit"))
with open(os.path.join(source, "kit", "read me.txt"), "wb") as f:
    f.write(b"the release's own text\r\n")
with open(os.path.join(source, "kit", "blocked.txt"), "wb") as f:
    f.write(b"this one cannot be written\r\n")
subprocess.run([os.path.join(build_dir, "rarpack"), "-q", os.path.join(run_dir, "ruvodir.rar"), source], check=True)
demo_nfo = os.path.join(build_dir, "demo", "Ruvodir.nfo")
if os.path.isfile(demo_nfo):
    shutil.copy(demo_nfo, run_dir)

fake_bin = os.path.join(work, "bin")
os.makedirs(fake_bin)
opened_note = os.path.join(work, "opened.txt")
with open(os.path.join(fake_bin, "xdg-open"), "w") as f:
    f.write("#!/bin/sh\nfor a in \"$@\"; do printf '%%s\\n' \"$a\"; done > '%s.part'\nmv '%s.part' '%s'\n"
            % (opened_note, opened_note, opened_note))
os.chmod(os.path.join(fake_bin, "xdg-open"), 0o755)
env = {"PATH": fake_bin + os.pathsep + os.environ.get("PATH", "")}

# A destination a shell would split and run: blanks, quotes, $( ).
dest = os.path.join(work, "dest $(touch pwned) 'q' \"d\"")
os.makedirs(os.path.join(dest, "kit", "blocked.txt"))   # a folder where a file goes: not writable

g.set_desktop_colour()
p = g.Installer(exe, run_dir, home, log_dir=work, extra_env=env)
report.require(p.wait_window(60, size=(g.SCENE_W, g.SCENE_H)), "the installer's window appears")
g.move_pointer(*p.to_screen((520, 260)))   # off the labels and the speaker: no hover light

# ---- 1. [MAKEDIR]: the outcome in sight -----------------------------------------------------------
report.step("1. [MAKEDIR] under a file: OK clicked")
with open(os.path.join(work, "a file"), "w") as f:
    f.write("not a folder\n")
report.require(p.open_makedir(), "[MAKEDIR] shows the field")
report.check(p.type_into_field(os.path.join(work, "a file", "sub")), "the field holds the typed path")
p.click(g.centre(g.MAKEDIR_OK), settle=0.1)
report.check(g.wait_until(lambda: g.log_box_shown(p.window_image()), 20), "OK brings the log box back")
report.check(not g.makedir_controls_shown(p.window_image()), "the field is gone")
report.check(g.wait_until(lambda: alert_share(p.window_image()) > 0.04, 10),
             "the line that says it was not created stands out (a dark red band: %.3f of the box)"
             % alert_share(p.window_image()))
p.window_image().save(os.path.join(shots, "results-makedir-failed.png"))

report.step("1. [MAKEDIR] that works: Return")
made = os.path.join(work, "made")
report.require(p.open_makedir(), "[MAKEDIR] shows the field again")
report.check(p.type_into_field(made), "the field holds the typed path")
band_before = alert_share(p.window_image())
g.key("Return")
report.check(g.wait_until(lambda: g.log_box_shown(p.window_image()), 20), "Return brings the log box back")
report.check(g.wait_until(lambda: os.path.isdir(made), 10), "the folder is made")
# The new line is the box's last: the failure's band moved up by the success line's rows, and the
# last row of text is not in the band.
rows = g.text_lines(p.window_image(), g.LOG_BOX_TEXT)
report.check(len(rows) >= 2, "the box shows both lines (%d rows of text)" % len(rows))
image = p.window_image()
x, y, w, h = g.LOG_BOX_TEXT
last_band = [yy for yy in range(y, y + h) if g.fraction(image, (x, yy, w, 1), is_alert_band) > 0.5]
text_rows = [yy for yy in range(y, y + h) if g.fraction(image, (x, yy, w, 1), g.is_white) > 0]
report.check(bool(last_band) and bool(text_rows) and max(text_rows) > max(last_band),
             "the success line is drawn below the failure, at the end, and does not stand out")
p.window_image().save(os.path.join(shots, "results-makedir-made.png"))

# ---- 2. The muted speaker -------------------------------------------------------------------------
report.step("2. M mutes: the speaker is crossed out")
p.activate()
red_before = g.fraction(p.window_image(), SPEAKER_AREA, is_cross_red)
g.key("m")
report.check(g.wait_until(lambda: g.fraction(p.window_image(), SPEAKER_AREA, is_cross_red) > 0.05, 10),
             "muted: red bars cross the speaker (%.3f of its area, %.3f before)"
             % (g.fraction(p.window_image(), SPEAKER_AREA, is_cross_red), red_before))
p.window_image().save(os.path.join(shots, "results-muted.png"))
g.key("m")
report.check(g.wait_until(lambda: g.fraction(p.window_image(), SPEAKER_AREA, is_cross_red) < 0.005, 10),
             "unmuted: no red on the speaker")

# ---- 3. An install with a failure; the whole log in a window ----------------------------------------
report.step("3. [INSTALL] with a file that cannot be written")
p.click(g.LABEL_INSTALL)
report.require(g.choose_folder(dest), "the chooser takes the destination")
report.check(g.wait_until(lambda: os.path.isfile(os.path.join(dest, "kit", "read me.txt")), 30), "the good file arrives")
report.check(g.wait_until(lambda: alert_share(p.window_image()) > 0.04, 20), "the failures stand out in the box")
p.window_image().save(os.path.join(shots, "results-install-failed.png"))

report.step("3. L: the whole log in a window")
p.activate()
g.key("l")
log_window = g.wait_dialog(LOG_TITLE, 20)
report.require(log_window, "L opens a window titled %r" % LOG_TITLE)
sw, sh = g.screen_size()
info = g.window_info(log_window)
report.check(info["w"] >= sw * 3 // 5 and info["h"] >= sh * 3 // 5,
             "it is large (%dx%d on a %dx%d screen)" % (info["w"], info["h"], sw, sh))
report.check(g.focus(log_window), "it takes the keyboard")
g.key("ctrl+a", "ctrl+c")
text = g.wait_until(lambda: g.selection().replace("\r\n", "\n") if "What failed:" in g.selection() else "", 10)
report.check("(O opens it, L shows the whole log); 1 error." in text, "the end line names the keys O and L")
report.check("What failed:\n  - kit\\blocked.txt: not written, a link, folder or special file stands in its place\n"
             in text, "after it, the list names the file and the reason")
report.check(text.count("Directory \"") == 2, "the two [MAKEDIR] lines are in it too")

report.step("3. the window is resizable; Ctrl+F finds")
g.xdotool("windowsize", log_window, 500, 300)
report.check(g.wait_until(lambda: (g.window_info(log_window)["w"], g.window_info(log_window)["h"]) == (500, 300), 10),
             "the window takes a new size")
info = g.window_info(log_window)
report.check(g.wait_until(lambda: g.fraction(g.screenshot(), (info["x"] + info["w"] - 18, info["y"] + 10, 14, 40),
                                             lambda r, gr, b: r == gr == b and r >= 120) > 0.8, 10),
             "its text box follows: the scroll bar lies at the new right edge")


def find_field_shown():
    """The find field: a white strip along the bottom of the window, under the text."""
    return g.fraction(g.screenshot(), (info["x"] + 2, info["y"] + info["h"] - 16, info["w"] // 2, 12), g.is_white) > 0.5


def open_find_field():
    # A second Ctrl+F with the field shown does nothing, so a Ctrl+F lost on a busy machine is
    # simply sent again.
    for _ in range(3):
        g.key("ctrl+f")
        if g.wait_until(find_field_shown, 5):
            return True
    return False


selection_blue = lambda r, gr, b: abs(r - 40) <= 6 and abs(gr - 90) <= 6 and abs(b - 200) <= 6


def match_marked():
    return g.fraction(g.screenshot(), (info["x"], info["y"], info["w"], info["h"]), selection_blue) > 0.001


def find_marks(word):
    """The word pasted into the find field (one event, not a key per letter) and Return."""
    g.put_clipboard(word)
    g.key("ctrl+a", "ctrl+v", "Return")
    return g.wait_until(match_marked, 5)


report.check(open_find_field(), "Ctrl+F shows the find field under the text")
report.check(any(find_marks("what failed") for _ in range(3)), "Ctrl+F, a word and Return mark the match")
g.crop(g.screenshot(), (info["x"], info["y"], info["w"], info["h"])).save(os.path.join(shots, "results-log-window.png"))
g.key("Escape")
time.sleep(0.3)
report.check(bool(g.viewable_windows_named(LOG_TITLE)), "Escape in the find field closes the field, not the window")
g.focus(log_window)
g.key("Escape")
report.check(g.wait_dialog_gone(LOG_TITLE), "Escape again closes the window")

# ---- 4. O: the installed folder in the file manager --------------------------------------------------
report.step("4. O opens the installed folder")
p.activate()
g.key("o")
report.check(g.wait_until(lambda: os.path.isfile(opened_note), 10), "the opener was started")
got = open(opened_note).read() if os.path.isfile(opened_note) else ""
report.check(got == dest + "\n", "with the folder as its one argument, as it is (%r)" % got)
report.check(not any(os.path.exists(os.path.join(d, "pwned")) for d in (run_dir, work, dest, home)),
             "no shell ran anything in the folder's name")

# ---- 5. The replace question: No by default ------------------------------------------------------------
report.step("5. [INSTALL] over the edited file: Return")
edited = os.path.join(dest, "kit", "read me.txt")
with open(edited, "wb") as f:
    f.write(b"the user's own edit\r\n")
for answer in ("Return", "Escape"):
    p.click(g.LABEL_INSTALL)
    report.require(g.choose_folder(dest), "the chooser takes the destination")
    box = g.wait_dialog("KRY Installer", 30)
    report.require(box, "a question asks before the file is replaced")
    if answer == "Return":
        i = g.window_info(box)
        g.focus(box)
        picture = g.crop(g.screenshot(), (i["x"], i["y"], i["w"], i["h"]))
        picture.save(os.path.join(shots, "results-replace-question.png"))
        # GTK's buttons lie side by side along the bottom, No first: the default one is drawn in the
        # theme's blue.
        blue = lambda r, gr, b: b > 180 and r < 120 and b - r > 80
        row = (0, i["h"] - 36, i["w"], 30)
        no_half, yes_half = (0, row[1], i["w"] // 2, 30), (i["w"] // 2, row[1], i["w"] - i["w"] // 2, 30)
        report.check(g.fraction(picture, no_half, blue) > 0.3 and g.fraction(picture, yes_half, blue) < 0.05,
                     "No is shown as the default button (blue: %.2f of No's half, %.2f of Yes's)"
                     % (g.fraction(picture, no_half, blue), g.fraction(picture, yes_half, blue)))
    g.answer_box(box, answer)
    report.check(g.wait_dialog_gone("KRY Installer"), "%s answers it" % answer)
    time.sleep(1.0)
    report.check(open(edited, "rb").read() == b"the user's own edit\r\n", "%s is No: the edited file is left alone" % answer)

# ---- 6. An idle viewer costs nothing --------------------------------------------------------------
report.step("6. the processor time of an idle NFO viewer")


def cpu_seconds(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def cores_used(seconds=4.0):
    a, t0 = cpu_seconds(p.proc.pid), time.monotonic()
    time.sleep(seconds)
    return (cpu_seconds(p.proc.pid) - a) / (time.monotonic() - t0)


# The scene's own share varies with the machine's load (other work on it, the fountain): three
# rounds of (without, with, without), each viewer figure against the mean of its two neighbours,
# and the middle one of the three is the viewer's. (Drawn every turn, as it once was, an idle viewer
# took a third of a core and more here.)
costs = []
for round_ in range(3):
    g.move_pointer(2, 2)   # the pointer off every window: nothing moves over them
    time.sleep(0.5)
    without = cores_used(2.5)
    p.click(g.LABEL_NFO)
    viewer = g.wait_dialog("NFO", 20)
    report.require(viewer, "[NFO] opens the viewer")
    g.move_pointer(2, 2)
    time.sleep(2.5)   # made, its fonts built and its first frames drawn: idle from here on
    with_viewer = cores_used(2.5)
    g.focus(viewer)
    g.key("Escape")
    report.require(g.wait_dialog_gone("NFO"), "Escape closes the viewer")
    g.move_pointer(2, 2)
    time.sleep(1.5)
    without_after = cores_used(2.5)
    costs.append(with_viewer - (without + without_after) / 2)
    print("    round %d: %.3f / %.3f of a core without a viewer (before / after), %.3f with an idle viewer"
          % (round_ + 1, without, without_after, with_viewer), flush=True)
cost = sorted(costs)[1]
print("    figure: an idle NFO viewer costs %.3f of a core (rounds: %s)" % (cost, ", ".join("%.3f" % c for c in costs)),
      flush=True)
report.check(cost < 0.15, "an idle viewer adds next to nothing (%.3f of a core; well under the third it took "
                          "when drawn every turn)" % cost)

p.activate()
g.key("Escape")
report.check(p.wait_exit(20) == 0, "Escape ends the program")
report.finish(work)
