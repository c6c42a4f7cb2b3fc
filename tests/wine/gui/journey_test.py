#!/usr/bin/python3
# journey_test.py - the user journey of the Windows build: the real kry-installer.exe under Wine on
# the test display (scripts/x-session.sh), driven with xdotool as a person drives it, in a folder
# holding the demo release (ruvodir.rar and Ruvodir.nfo).
#
#   1. the shaped 546 x 282 window appears centred; outside its shape the desktop shows and the
#      pointer there is over what lies behind; a press there drags nothing;
#   2. [NFO]: the viewer holds the NFO's text (drawn: it is a plain window), OK closes it;
#   3. [MAKEDIR]: the real edit control offers C:\ZORURI; a typed name with a non-ASCII letter
#      and OK create that folder, and the log box comes back ending in its line;
#   4. [INSTALL]: "Select Destination" (the scene moves behind it), a typed folder and Return:
#      the installed tree equals the demo release byte for byte, carries the archive's dates
#      (SetFileTime), and the log box holds the make-directory line and the log; a second
#      [INSTALL] over an edited file asks first, with No the default button: Return keeps it;
#   4b. [INSTALL] into a folder that does not exist: the question, Yes, the release installed there;
#   5. [?] shows the release note, Return closes it;   6. [_] minimises, activation restores;
#   7. F1 to full screen at 640 x 480 and back to a window; [MAKEDIR] on the new window takes a
#      name longer than the field and than 49 characters whole;
#   8. Escape ends the program with exit code 0;       9. a second run: [X] ends it with 0.
#
# Under Wine the child controls laid over the GL scene take clicks and typing but are not drawn,
# so what they show is read with wine_probe.exe (the controls' texts, from the installer's side).
#
#   x-session.sh journey_test.py WIN_BUILD_DIR SOURCE_DIR
import os
import shutil
import subprocess
import sys
import time

sys.dont_write_bytecode = True   # no __pycache__ in the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "gui"))
import journey_steps as js
import wine_session as ws
import kry_gui as g

build_dir, source_dir, exe, report, work, home = g.setup("wine-journey", "kry-installer.exe")
probe_exe = os.path.join(build_dir, "tests", "wine", "gui", "wine_probe.exe")
shots = os.path.join(build_dir, "screenshots")
report.require(shutil.which("wine") is not None, "wine is installed (scripts/setup.sh)")

ws.start(build_dir)

run_dir, dest, release_source = js.demo_release(build_dir, source_dir, work, report, (exe, probe_exe))


windows_path = ws.windows_path


def probe(title):
    """[(class, style, x, y, w, h, text)] of the children of every window titled title; None when
    no such window is shown."""
    out = subprocess.run(["wine", probe_exe, title], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                         timeout=60).stdout.decode("utf-8", "replace")
    if not out.startswith("window"):
        return None
    children = []
    for line in out.splitlines():
        if not line.startswith("child "):
            continue
        parts = line.split(" ", 5)
        text = parts[5] if len(parts) > 5 else ""
        text = text.replace("\\\\", "\0").replace("\\r", "\r").replace("\\n", "\n").replace("\0", "\\")
        x, y = (int(v) for v in parts[3].split(","))
        w, h = (int(v) for v in parts[4].split("x"))
        children.append((parts[1].lower(), int(parts[2], 16), x, y, w, h, text))
    return children


def alerts(title):
    """[[(from, to), ...]] of the log boxes of the window titled title: the runs of text each shows
    as failures, in UTF-16 units."""
    out = subprocess.run(["wine", probe_exe, title], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                         timeout=60).stdout.decode("utf-8", "replace")
    runs = []
    for line in out.splitlines():
        if line.startswith("alerts"):
            values = [int(v) for v in line.split()[1:]]
            runs.append(list(zip(values[0::2], values[1::2])))
    return runs


def installer_backtrace():
    """Where each thread of the running installer is, as a diagnosis aid for a check that found it
    stuck: winedbg's backtraces, with the program's own frames named through its debug info."""
    try:
        listing = subprocess.run(["winedbg", "--command", "info process"], stdout=subprocess.PIPE,
                                 stderr=subprocess.DEVNULL, timeout=60).stdout.decode(errors="replace")
        pid = next((l.split()[0].lstrip("=") for l in listing.splitlines() if "kry-installer" in l), None)
        if not pid:
            print("    (no installer process to trace)")
            return
        out = subprocess.run(["winedbg", "--command", "attach 0x" + pid, "--command", "bt all"],
                             stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=120).stdout.decode(errors="replace")
        ours = False
        for line in out.splitlines():
            if "Backtracing for thread" in line:
                ours = "kry-installer" in line
            if not ours or not line.strip():
                continue
            if "kry-installer (+0x" in line:
                offset = int(line.split("kry-installer (+0x")[1].split(")")[0], 16)
                name = subprocess.run(["x86_64-w64-mingw32-addr2line", "-f", "-C", "-e", exe, hex(0x140000000 + offset)],
                                      stdout=subprocess.PIPE, stderr=subprocess.DEVNULL).stdout.decode().split("\n")
                line += "   " + " ".join(n for n in name[:2] if n)
            print("    | " + line.strip()[:240])
    except Exception as e:   # only a diagnosis aid
        print("    (no backtrace: %s)" % e)


def edits(children):
    return [c for c in children or [] if c[0] == "edit"]


def log_boxes_in(children):
    """The installer's read-only text boxes (the log box, the NFO viewer's text) are a window class
    of its own (KryLogBox), not edit controls."""
    return [c for c in children or [] if c[0] == "krylogbox"]


def buttons(children):
    return [c for c in children or [] if c[0] == "button"]


def log_box_ends_with(name):
    """After [MAKEDIR] OK: no button or edit field is left, and the one text control is the
    read-only log box (ES_READONLY), its text ending in the line of the folder made."""
    children = probe(g.TITLE)
    boxes = log_boxes_in(children)
    return (not buttons(children) and not edits(children) and len(boxes) == 1 and boxes[0][1] & 0x800 == 0x800
            and boxes[0][6].endswith('Directory "%s" created.\r\n' % name))


g.set_desktop_colour()
# xdotool types a letter that is not on the keyboard by mapping it to a spare key for a moment,
# and Wine takes a new key map only after the key has gone by. So the letters the journey types
# are put on two spare keys before Wine starts (a private test display: nothing else sees it).
NON_ASCII = "\u00e9\u00fc"
g.run("xmodmap", "-e", "keycode 247 = eacute Eacute", "-e", "keycode 248 = udiaeresis Udiaeresis", check=True)
screen_w, screen_h = g.screen_size()


def start():
    p = g.Installer(["wine", exe], run_dir, home, log_dir=work)
    report.require(p.wait_window(90, size=(g.SCENE_W, g.SCENE_H)),
                   "a 546 x 282 window titled \"%s\" appears" % g.TITLE)
    return p


# ---- 1. The shaped window, centred; a click outside the shape reaches what lies behind ----------
report.step("1. the window appears")
started = time.monotonic()
p = start()
print("    (the window appeared %.1f s after the start)" % (time.monotonic() - started))
time.sleep(1.5)
a = js.check_window_placed(p, report, screen_w, screen_h)
before = p.origin()
sx, sy = p.to_screen((10, 10))
g.move_pointer(sx, sy)
report.check(g.pointer_window() == g.root_window(),
             "the pointer at window pixel (10, 10) is over the root window (%s)" % g.pointer_window())
g.xdotool("mousedown", 1)
g.move_pointer(sx + 40, sy + 30)
g.xdotool("mouseup", 1)
time.sleep(0.5)
report.check(p.origin() == before and p.running(), "a press-and-move there does not drag the window")
time.sleep(1.0)
b = p.window_image()
report.check(g.differing_pixels(a, b, (46, 98, 204, 116)) > 500, "the scene is alive (the fountain moves)")

# ---- 2. [NFO] ------------------------------------------------------------------------------------
report.step("2. [NFO]")
vi = js.open_viewer(p, report, screen_w, screen_h)
with open(os.path.join(run_dir, "Ruvodir.nfo"), "rb") as f:
    nfo = f.read().split(b"\x1a")[0].replace(b"\r\n", b"\n").decode("cp437")
g.wait_until(lambda: log_boxes_in(probe("NFO")), 20)
boxes = log_boxes_in(probe("NFO"))
shown = boxes[0][6].replace("\r\n", "\n") if boxes else ""
report.check(len(boxes) == 1 and boxes[0][2:6] == (0, 0, 600, 450), "its text box lies at 0,0, 600 x 450")
report.check(shown.rstrip("\n") == nfo.rstrip("\n"),
             "the text box holds the whole NFO (%d of %d characters)" % (len(shown), len(nfo)))
report.check(g.wait_until(lambda: g.fraction(g.screenshot(), (vi["x"], vi["y"], 570, 440), g.is_white) > 0.01, 10),
             "the text is drawn, white on black")
g.click_at(vi["x"] + g.centre(g.VIEWER_OK)[0], vi["y"] + g.centre(g.VIEWER_OK)[1])
report.check(g.wait_dialog_gone("NFO"), "its OK closes it")

# ---- 3. [MAKEDIR] --------------------------------------------------------------------------------
report.step("3. [MAKEDIR]")
p.click(g.LABEL_MAKEDIR, settle=0.1)
g.wait_until(lambda: edits(probe(g.TITLE)), 20)
children = probe(g.TITLE)
report.check([c[6] for c in edits(children)] == ["C:\\ZORURI"], "the edit field offers C:\\ZORURI (%s)" %
             [c[6] for c in edits(children)])
report.check(sorted(c[6] for c in buttons(children)) == ["Cancel", "OK"], "beside OK and Cancel")
typed = "mk-" + NON_ASCII + "t"
g.type_text(typed)   # the field has the focus and its text selected: typing replaces it
g.wait_until(lambda: [c[6] for c in edits(probe(g.TITLE))] == [typed], 10)
field = [c[6] for c in edits(probe(g.TITLE))]
report.check(field == [typed], "the field holds the typed name %r (%r)" % (typed, field))
p.click(g.centre(g.MAKEDIR_OK), settle=0.8)
report.check(g.wait_until(lambda: os.path.isdir(os.path.join(run_dir, typed)), 20),
             "OK creates the typed folder, non-ASCII letters and all")
report.check(g.wait_until(lambda: log_box_ends_with(typed), 10),
             "and removes the controls; the log box comes back ending in the folder's line")

# ---- 4. [INSTALL] --------------------------------------------------------------------------------
report.step("4. [INSTALL]")


def choose(folder, behind=None):
    return ws.choose(report, folder, behind)


p.click(g.LABEL_INSTALL)
def scene_moves_behind_the_chooser(chooser):
    # Wine opens the chooser over the whole window: moved below it, the scene is in sight.
    below = p.info()["y"] + p.info()["h"] + 10
    g.xdotool("windowmove", chooser, 0, below)
    g.wait_until(lambda: g.window_info(chooser).get("y", 0) >= below - 40, 10)
    js.check_scene_moves_behind(p, report, chooser, "\"Select Destination\" open")


report.check(choose(dest, behind=scene_moves_behind_the_chooser), "a typed folder and Return confirm it")
expected = js.check_installed_tree(report, release_source, dest, 60)
js.check_installed_dates(report, os.path.join(run_dir, "ruvodir.rar"), dest)
# The run goes on a worker thread: its end line ("Done: ...") reaches the box a frame later, and
# the progress strip under the box's text goes away.
def log_boxes():
    return log_boxes_in(probe(g.TITLE))


if not report.check(g.wait_until(lambda: any("Done: " in b[6] and b[5] == 116 for b in log_boxes()), 60, 0.5),
                    "the run ends: the end line is in the log box and its progress strip is gone"):
    installer_backtrace()
boxes = log_boxes()
log = boxes[0][6] if boxes else ""
report.check(len(boxes) == 1 and boxes[0][1] & 0x50200804 == 0x50200804 and boxes[0][2:6] == (46, 98, 224, 116),
             "one read-only multi-line log box at 46,98, 224 x 116 (%s)" % ([b[:6] for b in boxes],))
first_line = "Directory \"%s\" created.\r\n" % typed
report.check(log.startswith(first_line), "the log starts with the make-directory line (%r)" % log[:80])
report.check(log.count("Dir created\r\n") >= 1 and log.count("  o writing ") == sum(1 for v in expected.values() if v != "dir"),
             "and then holds a \"Dir created\" line per folder and a writing line per file")
report.check(windows_path(dest) + "\\" in log, "the log names the target paths under the chosen folder (%r)" % log[:400])


def no_is_the_default(box):
    """The system's box marks its default button BS_DEFPUSHBUTTON: that must be No."""
    shown = buttons(probe("KRY Installer"))
    default = [b[6] for b in shown if b[1] & 0xF == 0x1]
    report.check(default == ["&No"], "No is the default button, shown as such (%s)" % [(b[6], hex(b[1])) for b in shown])


report.step("4. [INSTALL] again over an edited file")
js.replace_question_default(p, report, dest, choose, no_is_the_default)

# ---- 4b. [INSTALL] into a folder that does not exist yet: one question, then the folder ------------
report.step("4b. [INSTALL] into a folder that does not exist")
fresh = os.path.join(work, "fresh", "deeper")
p.click(g.LABEL_INSTALL)
chooser = g.wait_dialog("Select Destination", 30)
report.require(chooser, "[INSTALL] opens \"Select Destination\" again")
for attempt in range(3):
    g.focus(chooser)
    time.sleep(1.0 + attempt)
    g.key("ctrl+a", "BackSpace")
    g.type_text(windows_path(fresh))
    time.sleep(0.5)
    g.key("Return")
    if g.wait_dialog_gone("Select Destination", 5.0):
        break
question = g.wait_dialog("KRY Installer", 20)
report.require(question, "a typed folder that does not exist is taken, and a question follows")
report.check(not os.path.exists(fresh), "nothing is made before the answer")
g.answer_box(question, "alt+y")
report.check(g.wait_until(lambda: g.tree_digest(fresh) == expected, 60),
             "Yes makes the folder (and its parent) and installs the release into it")
js.check_installed_dates(report, os.path.join(run_dir, "ruvodir.rar"), fresh)

# ---- 5. [?] --------------------------------------------------------------------------------------
report.step("5. [?]")
js.note_and_return(p, report)

# ---- 6. [_] --------------------------------------------------------------------------------------
report.step("6. [_]")
time.sleep(0.5)
p.click(g.LABEL_MINIMISE)
report.check(g.wait_until(lambda: g.wm_state(p.window) == "Iconic" or g.window_info(p.window).get("map") != "IsViewable", 10),
             "[_] minimises the window")
time.sleep(1.0)
g.xdotool("windowmap", p.window)
p.activate()
report.check(g.wait_until(lambda: g.window_info(p.window).get("map") == "IsViewable", 10), "activation brings it back")
time.sleep(1.0)

# ---- 7. F1, F1 -----------------------------------------------------------------------------------
report.step("7. F1, F1")
js.f1_twice(p, report, screen_w, screen_h,
            lambda: report.check(not log_boxes_in(probe(g.TITLE)), "the log box died with the old window"))
# In the 640 x 480 window the artwork is scaled to fit (letterboxed) and the controls with it;
# an older front stretched the artwork and left the controls at their pixels.
view = g.ArtView((640, 480)) if hasattr(g, "ArtView") else None
makedir_640 = view.point(g.LABEL_MAKEDIR) if view else (445, 205)
ok_640 = view.point(g.centre(g.MAKEDIR_OK)) if view else g.centre(g.MAKEDIR_OK)
p.click(makedir_640, settle=0.1)   # [MAKEDIR], drawn larger in the 640 x 480 window
g.wait_until(lambda: edits(probe(g.TITLE)), 20)
report.check([c[6] for c in edits(probe(g.TITLE))] == ["C:\\ZORURI"], "[MAKEDIR] shows its field on the new window")
g.key("Escape")   # the field has the keys: Escape there never ends the program
g.wait_until(lambda: not edits(probe(g.TITLE)), 10)   # Escape in the field is Cancel
report.check(p.running(), "Escape while the field has the keys does not end the program")
if not edits(probe(g.TITLE)):
    p.click(makedir_640, settle=0.1)
    g.wait_until(lambda: edits(probe(g.TITLE)), 20)
# A name far longer than the field is wide (and than the 49 characters of old): taken whole.
long_name = "a folder named at length, longer than forty-nine characters and than the field"
g.type_text(long_name)
report.check(g.wait_until(lambda: [c[6] for c in edits(probe(g.TITLE))] == [long_name], 10),
             "the field holds the whole name")
p.click(ok_640, settle=0.8)
report.check(g.wait_until(lambda: os.path.isdir(os.path.join(run_dir, long_name)), 20),
             "OK creates the typed folder with its whole %d-character name" % len(long_name))
report.check(g.wait_until(lambda: log_box_ends_with(long_name), 10),
             "and removes the controls; the log box comes back ending in the folder's line")

# A folder that cannot be made (under a file): its line ends the log box, and stands out (the box
# draws it on its red band: the runs it draws so are read with the probe).
p.click(makedir_640, settle=0.1)
g.wait_until(lambda: len(edits(probe(g.TITLE))) == 1 and buttons(probe(g.TITLE)), 20)
g.type_text("ruvodir.rar\\sub")
g.wait_until(lambda: [c[6] for c in edits(probe(g.TITLE))] == ["ruvodir.rar\\sub"], 10)
g.key("Return")
failed_head = 'Directory "ruvodir.rar\\sub" not created: '


def last_line(text):
    """The last line of a text whose lines end in CR LF, with its line end."""
    return text[text.rstrip("\r\n").rfind("\r\n") + 2:] if "\r\n" in text.rstrip("\r\n") else text


report.check(g.wait_until(lambda: [last_line(b[6]).startswith(failed_head) for b in log_boxes()] == [True], 10),
             "Return on a path under a file: the log box comes back ending in the line that says why")
box_text = (log_boxes() or [(0, 0, 0, 0, 0, 0, "")])[0][6]
line_start = len(box_text) - len(last_line(box_text))
marked = alerts(g.TITLE)
report.check(len(marked) == 1 and any(a <= line_start and len(box_text) <= b for a, b in marked[0]),
             "that line stands out as a failure (alert runs %s, the line at %d..%d)" % (marked, line_start, len(box_text)))

# ---- 8. Escape -----------------------------------------------------------------------------------
report.step("8. Escape")
js.escape_ends(p, report, 30)

# ---- 9. [X] --------------------------------------------------------------------------------------
report.step("9. [X] in a second run")
p = start()
time.sleep(1.5)
p.click(g.LABEL_QUIT)
rc = p.wait_exit(30)
report.check(rc == 0, "[X] ends the program with exit code 0 (got %s)" % rc)
report.check(sorted(os.listdir(run_dir)) == sorted(["ruvodir.rar", "Ruvodir.nfo", typed, long_name]),
             "nothing else was made in the current folder (%s)" % sorted(os.listdir(run_dir)))

report.finish(work)
