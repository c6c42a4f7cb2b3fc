# kry_gui.py - what the GUI test scripts share: starting the real installer inside the X session
# that scripts/x-session.sh made (DISPLAY is set), finding its windows by title, driving the mouse
# and keyboard with xdotool, screenshots of the root window as PIL images, pixel-region checks, and
# a small check/report harness that saves the screen when a check fails.
#
# Runs in the test script's own process; owns the installer process it starts (ended at exit).
import atexit
import hashlib
import os
import subprocess
import sys
import time

from PIL import Image

TITLE = "KRY Installer v2"
SCENE_W, SCENE_H = 546, 282

# Label centres in window pixels (where a person clicks them).
LABEL_QUIT = (447, 68)
LABEL_MINIMISE = (419, 68)
LABEL_NOTE = (391, 68)
LABEL_NFO = (363, 68)
LABEL_INSTALL = (348, 100)
LABEL_MAKEDIR = (346, 123)
BARE_SKIN = (500, 200)
MAKEDIR_EDIT = (61, 128, 180, 15)      # x, y, w, h
MAKEDIR_OK = (91, 148, 30, 25)
MAKEDIR_CANCEL = (126, 148, 50, 25)
LOG_BOX_TEXT = (46, 98, 204, 116)       # the log box's text area (its scroll bar lies right of it)
VIEWER_OK = (287, 468, 25, 15)


def centre(rect):
    return (rect[0] + rect[2] // 2, rect[1] + rect[3] // 2)


class ArtView:
    """Where a point or rectangle of the 546 x 282 artwork (the places above) lands in a window of
    another size: the artwork is scaled to fit and centred, as the program draws it."""

    def __init__(self, size):
        w, h = size
        self.s = min(w / SCENE_W, h / SCENE_H)
        sx, sy = w / SCENE_W, h / SCENE_H
        self.w = w if sx <= sy else round(SCENE_W * self.s)
        self.h = round(SCENE_H * self.s) if sx <= sy else h
        self.x, self.y = (w - self.w) // 2, (h - self.h) // 2

    def point(self, p):
        return (int(self.x + p[0] * self.s), int(self.y + p[1] * self.s))

    def rect(self, r, inset=0):
        x, y = self.point((r[0] + inset, r[1] + inset))
        return (x, y, int((r[2] - 2 * inset) * self.s), int((r[3] - 2 * inset) * self.s))


# ---------------------------------------------------------------------------------------------
# Checks and reporting
# ---------------------------------------------------------------------------------------------

class Report:
    """Collects check results; failures save the current screen next to the test's output."""

    def __init__(self, name, artefacts):
        self.name = name
        self.artefacts = artefacts
        self.failures = []
        self.skipped = []
        self.started = time.monotonic()
        os.makedirs(artefacts, exist_ok=True)
        for old in os.listdir(artefacts):   # screens of an earlier run would mislead
            if old.startswith(name + "-fail-"):
                os.remove(os.path.join(artefacts, old))

    def step(self, text):
        print("[%6.1fs] %s" % (time.monotonic() - self.started, text), flush=True)

    def check(self, condition, text):
        if condition:
            print("    ok   %s" % text, flush=True)
            return True
        print("    FAIL %s" % text, flush=True)
        self.failures.append(text)
        try:
            path = os.path.join(self.artefacts, "%s-fail-%d.png" % (self.name, len(self.failures)))
            screenshot().save(path)
            print("         screen saved to %s" % path, flush=True)
        except Exception as e:   # the screen is a diagnosis aid only
            print("         (no screenshot: %s)" % e, flush=True)
        return False

    def skip(self, text):
        """A part that cannot run here: the test ends as skipped (exit code 77) unless a check failed."""
        print("    SKIP %s" % text, flush=True)
        self.skipped.append(text)

    def require(self, condition, text):
        """A check the later steps cannot do without: stop here when it fails."""
        if not self.check(condition, text):
            self.finish(None)

    def finish(self, work=None):
        """Ends the test: on success removes the work folder (if given); on failure keeps it and
        shows what the installer wrote on its output."""
        took = time.monotonic() - self.started
        if self.failures:
            for program in Installer.started:
                text = program.output().strip().splitlines()
                if text:
                    print("installer output (last lines):")
                    for line in text[-30:]:
                        print("  | " + line)
            if work:
                print("work folder kept: %s" % work)
            print("%s: %d check(s) failed in %.1f s:" % (self.name, len(self.failures), took))
            for f in self.failures:
                print("  - " + f)
            sys.exit(1)
        if work:
            import shutil
            shutil.rmtree(work, ignore_errors=True)
        if self.skipped:
            print("SKIPPED: %s: every check that ran passed in %.1f s, but not all could run:" % (self.name, took))
            for s in self.skipped:
                print("  - " + s)
            sys.exit(77)
        print("%s: all checks passed in %.1f s" % (self.name, took))
        sys.exit(0)


def setup(name, program="kry-installer"):
    """The start every GUI test script shares: the build and source folders from its command line
    (BUILD_DIR SOURCE_DIR [...]), the program in the build folder, a Report whose failure screens go
    to BUILD_DIR/screenshots/failures, and a fresh work folder holding an empty home folder.
    Returns (build_dir, source_dir, exe, report, work, home)."""
    import tempfile
    build_dir, source_dir = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    report = Report(name, os.path.join(build_dir, "screenshots", "failures"))
    work = tempfile.mkdtemp(prefix="kry-gui-%s-" % name)
    home = os.path.join(work, "home")
    os.makedirs(home)
    return build_dir, source_dir, os.path.join(build_dir, program), report, work, home


def one_file_release(build_dir, work, run_dir, text):
    """A release of our own in run_dir: ruvodir.rar packed by the build's rarpack from one folder
    "kit" holding one file "read me.txt" with the given text. Returns installed_in(folder), true when
    that file has arrived under folder (what lands where is all such a test looks at)."""
    source = os.path.join(work, "source")
    os.makedirs(os.path.join(source, "kit"))
    with open(os.path.join(source, "kit", "read me.txt"), "wb") as f:
        f.write(text)
    subprocess.run([os.path.join(build_dir, "rarpack"), "-q", os.path.join(run_dir, "ruvodir.rar"), source],
                   check=True)
    return lambda folder: os.path.isfile(os.path.join(folder, "kit", "read me.txt"))


def wait_until(predicate, timeout=10.0, interval=0.1):
    """Polls predicate until it returns a true value or the time is up; returns the last value."""
    end = time.monotonic() + timeout
    while True:
        value = predicate()
        if value or time.monotonic() >= end:
            return value
        time.sleep(interval)


# ---------------------------------------------------------------------------------------------
# X helpers (xdotool, xwininfo, xprop, import)
# ---------------------------------------------------------------------------------------------

def run(*args, check=False, timeout=20):
    r = subprocess.run(list(args), stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                       timeout=timeout)
    if check and r.returncode != 0:
        raise RuntimeError("%s failed: %s" % (" ".join(args), r.stderr.strip()))
    return r.stdout


def xdotool(*args):
    return run("xdotool", *[str(a) for a in args])


def windows_named(title):
    """Ids of the mapped or unmapped windows whose title is exactly title."""
    out = xdotool("search", "--name", "^%s$" % title)
    return [int(x) for x in out.split()]


def viewable_windows_named(title):
    return [w for w in windows_named(title) if window_info(w).get("map") == "IsViewable"]


def window_info(wid):
    """Absolute position, size and map state of a window, from xwininfo."""
    out = run("xwininfo", "-id", str(wid))
    info = {}
    for line in out.splitlines():
        line = line.strip()
        if line.startswith("Absolute upper-left X:"):
            info["x"] = int(line.split(":")[1])
        elif line.startswith("Absolute upper-left Y:"):
            info["y"] = int(line.split(":")[1])
        elif line.startswith("Width:"):
            info["w"] = int(line.split(":")[1])
        elif line.startswith("Height:"):
            info["h"] = int(line.split(":")[1])
        elif line.startswith("Map State:"):
            info["map"] = line.split(":")[1].strip()
    return info


def shape_extents(wid):
    """The bounding shape's extents as (w, h, x, y), or None when the window has no shape."""
    out = run("xwininfo", "-shape", "-id", str(wid))
    for line in out.splitlines():
        line = line.strip()
        if line.startswith("Window shape extents:"):
            geo = line.split(":")[1].strip()          # e.g. 516x261+26+14
            size, x, y = geo.split("+")[0], geo.split("+")[1], geo.split("+")[2]
            w, h = size.split("x")
            return (int(w), int(h), int(x), int(y))
    return None


def xprop(wid, *props):
    return run("xprop", "-id", str(wid), *props)


def wm_state(wid):
    out = xprop(wid, "WM_STATE")
    for line in out.splitlines():
        if "window state:" in line:
            return line.split(":")[1].strip()
    return None


def net_wm_state(wid):
    return xprop(wid, "_NET_WM_STATE")


def screen_size():
    out = run("xdpyinfo")
    for line in out.splitlines():
        if "dimensions:" in line:
            w, h = line.split()[1].split("x")
            return int(w), int(h)
    raise RuntimeError("no screen size")


def current_mode():
    """The current display mode from xrandr, e.g. '640x480'."""
    out = run("xrandr")
    for line in out.splitlines():
        if "*" in line:
            return line.split()[0]
    return None


def pointer_window():
    """The top-level window under the pointer (what a click there reaches)."""
    out = xdotool("getmouselocation", "--shell")
    for line in out.splitlines():
        if line.startswith("WINDOW="):
            return int(line.split("=")[1])
    return None


def root_window():
    out = run("xwininfo", "-root")
    for line in out.splitlines():
        if "Window id:" in line:
            return int(line.split("Window id:")[1].split()[0], 16)
    return None


def cursor_visible():
    """True when the cursor the pointer shows now has any visible pixel (XFixes cursor image)."""
    import ctypes

    class CursorImage(ctypes.Structure):
        _fields_ = [("x", ctypes.c_short), ("y", ctypes.c_short),
                    ("width", ctypes.c_ushort), ("height", ctypes.c_ushort),
                    ("xhot", ctypes.c_ushort), ("yhot", ctypes.c_ushort),
                    ("serial", ctypes.c_ulong), ("pixels", ctypes.POINTER(ctypes.c_ulong)),
                    ("atom", ctypes.c_ulong), ("name", ctypes.c_char_p)]

    x11 = ctypes.CDLL("libX11.so.6")
    xfixes = ctypes.CDLL("libXfixes.so.3")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    x11.XFree.argtypes = [ctypes.c_void_p]
    xfixes.XFixesQueryVersion.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_int)]
    xfixes.XFixesGetCursorImage.restype = ctypes.POINTER(CursorImage)
    xfixes.XFixesGetCursorImage.argtypes = [ctypes.c_void_p]
    display = x11.XOpenDisplay(None)
    if not display:
        return None
    try:
        major, minor = ctypes.c_int(6), ctypes.c_int(0)
        xfixes.XFixesQueryVersion(display, ctypes.byref(major), ctypes.byref(minor))
        image = xfixes.XFixesGetCursorImage(display)
        if not image:
            return None
        c = image.contents
        visible = any(c.pixels[i] >> 24 for i in range(c.width * c.height))
        x11.XFree(image)
        return visible
    finally:
        x11.XCloseDisplay(display)


def screenshot():
    data = subprocess.run(["import", "-window", "root", "png:-"], stdout=subprocess.PIPE,
                          stderr=subprocess.DEVNULL, timeout=30, check=True).stdout
    import io
    return Image.open(io.BytesIO(data)).convert("RGB")


def pointer_position():
    out = xdotool("getmouselocation", "--shell")
    values = dict(line.split("=", 1) for line in out.split() if "=" in line)
    return int(values.get("X", -1)), int(values.get("Y", -1))


def move_pointer(x, y):
    # Not "mousemove --sync": it waits for a motion that never comes when the pointer is there
    # already. Move, then poll the position instead.
    xdotool("mousemove", x, y)
    wait_until(lambda: pointer_position() == (x, y), 3.0, 0.02)


def click_at(x, y, settle=0.15):
    move_pointer(x, y)
    time.sleep(0.05)
    xdotool("click", 1)
    time.sleep(settle)


def key(*keys):
    xdotool("key", "--delay", 60, *keys)


def focused_window():
    out = xdotool("getwindowfocus").strip()
    return int(out) if out.isdigit() else None


def focus(wid, timeout=10.0):
    """Activates a window through the window manager and waits until it has the keyboard focus
    and has drawn itself (a dialog mapped but not drawn yet may not take keys), so that keys sent
    next reach it. Returns whether it got there. The activation is asked for again while the focus
    has not come (a window manager busy with a window it is still taking on may drop the request)."""
    def focused():
        for _ in range(max(1, int(timeout / 5.0))):
            xdotool("windowactivate", "--sync", wid)
            if wait_until(lambda: focused_window() == wid, 5.0, 0.05):
                return True
        return False

    def drawn():
        i = window_info(wid)
        if not i.get("w") or not i.get("h"):
            return False
        region = screenshot().crop((i["x"], i["y"], i["x"] + i["w"], i["y"] + i["h"]))
        return len(set(region.getdata())) > 8
    return focused() and bool(wait_until(drawn, timeout, 0.1))


def answer_box(box, *keys):
    """Answers one of the program's message boxes with keys: focus(), then waits until the box's
    picture holds still (GTK draws the focus on its default button once it has taken the keyboard;
    a key sent before that went by now and then on a busy machine), then sends the keys."""
    ok = focus(box, 30.0)
    i = window_info(box)
    rect = (i.get("x", 0), i.get("y", 0), i.get("w", 1), i.get("h", 1))

    def still():
        a = crop(screenshot(), rect)
        time.sleep(0.05)
        return differing_pixels(a, crop(screenshot(), rect), (0, 0, rect[2], rect[3])) == 0
    ok = bool(wait_until(still, 10, 0.1)) and ok
    key(*keys)
    return ok


def selection(which="clipboard"):
    """The text of an X selection ("clipboard" or "primary"), line ends as they are."""
    return run("xclip", "-o", "-selection", which)


def type_text(text, delay=40):
    xdotool("type", "--delay", delay, text)


def set_desktop_colour(colour="#ff00ff"):
    """A desktop of one loud colour, so what is not the window shows plainly."""
    run("xsetroot", "-solid", colour)


DESKTOP = (255, 0, 255)


# ---------------------------------------------------------------------------------------------
# Pixel regions
# ---------------------------------------------------------------------------------------------

def crop(image, rect):
    x, y, w, h = rect
    return image.crop((x, y, x + w, y + h))


def fraction(image, rect, predicate):
    """Share of the pixels of rect (x, y, w, h) for which predicate(r, g, b) holds."""
    region = crop(image, rect)
    pixels = list(region.getdata())
    if not pixels:
        return 0.0
    return sum(1 for p in pixels if predicate(*p)) / len(pixels)


def is_white(r, g, b):
    return r >= 200 and g >= 200 and b >= 200


def is_desktop(r, g, b):
    return (r, g, b) == DESKTOP


def is_button_grey(r, g, b):
    return abs(r - 212) < 24 and abs(g - 208) < 24 and abs(b - 200) < 24


def makedir_controls_shown(window_image):
    """The make-directory controls are on the window (of any size): the OK and Cancel buttons'
    grey faces."""
    view = ArtView(window_image.size)
    return min(fraction(window_image, view.rect(MAKEDIR_OK), is_button_grey),
               fraction(window_image, view.rect(MAKEDIR_CANCEL), is_button_grey)) > 0.4


LOG_BOX_SCROLL_BAR = (250, 98, 20, 116)


def log_box_shown(window_image):
    """The log box is on the window (of any size): its scroll bar's light grey track (and thumb)."""
    return fraction(window_image, ArtView(window_image.size).rect(LOG_BOX_SCROLL_BAR, 2),
                    lambda r, g, b: r == g == b and 150 <= r <= 240) > 0.9


LOG_STRIP = (46, 182, 224, 32)          # the log box's progress strip during a run (its last two rows)
LOG_STRIP_BACK, LOG_STRIP_FILL = (16, 24, 48), (40, 96, 200)


def colour_share(image, rect, colour):
    return fraction(image, rect, lambda r, g, b: abs(r - colour[0]) <= 3 and abs(g - colour[1]) <= 3
                    and abs(b - colour[2]) <= 3)


def log_strip_share(window_image):
    """Share of the progress strip's pixels in the bar's two colours (about a third while it is
    shown) on a window at its own size."""
    return colour_share(window_image, LOG_STRIP, LOG_STRIP_BACK) + colour_share(window_image, LOG_STRIP, LOG_STRIP_FILL)


def log_strip_shown(window_image):
    return log_strip_share(window_image) > 0.15


def differing_pixels(a, b, rect):
    ra, rb = list(crop(a, rect).getdata()), list(crop(b, rect).getdata())
    return sum(1 for p, q in zip(ra, rb) if p != q)


# ---------------------------------------------------------------------------------------------
# The program
# ---------------------------------------------------------------------------------------------

class Installer:
    """The real kry-installer, started in a folder of the test's choosing."""

    started = []   # every installer this test started, for the failure report

    def __init__(self, exe, cwd, home, audio="dummy", extra_env=None, log_dir=None):
        env = dict(os.environ)
        env["HOME"] = home
        env["SDL_AUDIODRIVER"] = audio
        env.update(extra_env or {})
        self.log_path = os.path.join(log_dir or cwd, "installer-output.txt")
        self.log = open(self.log_path, "w")
        command = list(exe) if isinstance(exe, (list, tuple)) else [exe]   # a list: a launcher first (wine)
        self.proc = subprocess.Popen(command, cwd=cwd, env=env, stdout=self.log, stderr=subprocess.STDOUT)
        self.window = None
        Installer.started.append(self)
        atexit.register(self.kill)

    def wait_window(self, timeout=20.0, size=None, replacing=None):
        """Waits for a viewable window titled TITLE (of the given size, if any, and other than the
        window it replaces, if any); returns its id."""
        def found():
            for w in windows_named(TITLE):
                if w == replacing:
                    continue
                info = window_info(w)
                if info.get("map") != "IsViewable":
                    continue
                if size and (info.get("w"), info.get("h")) != size:
                    continue
                return w
            return None
        self.window = wait_until(found, timeout)
        return self.window

    def info(self):
        return window_info(self.window)

    def origin(self):
        i = self.info()
        return i["x"], i["y"]

    def to_screen(self, point):
        x, y = self.origin()
        return x + point[0], y + point[1]

    def click(self, point, settle=0.3):
        """A left click at a point given in window pixels."""
        sx, sy = self.to_screen(point)
        click_at(sx, sy, settle)

    def drag(self, point, dx, dy):
        """Presses on a point given in window pixels, moves the mouse by (dx, dy) in ten steps and
        releases; returns how far the window moved."""
        x0, y0 = self.origin()
        sx, sy = self.to_screen(point)
        move_pointer(sx, sy)
        xdotool("mousedown", 1)
        time.sleep(0.3)
        for i in range(1, 11):
            move_pointer(sx + dx * i // 10, sy + dy * i // 10)
            time.sleep(0.03)
        time.sleep(0.3)
        xdotool("mouseup", 1)
        time.sleep(0.5)
        x1, y1 = self.origin()
        return x1 - x0, y1 - y0

    def scroll_log_box(self, notches):
        """Turns the mouse wheel over the log box: negative notches scroll up, positive down."""
        sx, sy = self.to_screen(centre(LOG_BOX_TEXT))
        move_pointer(sx, sy)
        time.sleep(0.1)
        for _ in range(abs(notches)):
            xdotool("click", 4 if notches < 0 else 5)
            time.sleep(0.03)

    def activate(self):
        """The keyboard to the installer's window: returns once it has the focus."""
        return focus(self.window)

    def open_makedir(self, point=None):
        """Clicks [MAKEDIR] (at point, in window pixels, when the window is not the 546 x 282 one)
        and waits for the field and its buttons to be drawn; the field has the keyboard then."""
        self.click(point or LABEL_MAKEDIR, settle=0.1)
        return bool(wait_until(lambda: makedir_controls_shown(self.window_image()), 20))

    def field_holds(self, text, timeout=10.0):
        """Selects the make-directory field's whole text (Home, Shift+End: the caret ends at the
        end, the end of the text in view), which offers it as the X primary selection, and waits
        until that is the given text: what was typed or pasted before is in the field. The program
        answers the request only after drawing the frame that selected the text. The keys go at
        once, Shift let go right after the End, as a quick hand does: within one frame."""
        xdotool("key", "--delay", 0, "Home", "shift+End")
        return bool(wait_until(lambda: selection("primary") == text, timeout, 0.1))

    def type_into_field(self, text, delay=40):
        """Replaces the open field's text with a typed one and waits until the field holds it."""
        key("ctrl+a")
        type_text(text, delay)
        return self.field_holds(text)

    def window_image(self, image=None):
        """The window's pixels, cut from a screenshot of the root window."""
        image = image or screenshot()
        i = self.info()
        return image.crop((i["x"], i["y"], i["x"] + i["w"], i["y"] + i["h"]))

    def running(self):
        return self.proc.poll() is None

    def wait_exit(self, timeout=15.0):
        try:
            return self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            return None

    def output(self):
        self.log.flush()
        with open(self.log_path, errors="replace") as f:
            return f.read()

    def kill(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()


# ---------------------------------------------------------------------------------------------
# Dialogs of the program (GTK)
# ---------------------------------------------------------------------------------------------

def wait_dialog(title, timeout=20.0):
    def found():
        ws = viewable_windows_named(title)
        return ws[0] if ws else None
    return wait_until(found, timeout)


def wait_dialog_gone(title, timeout=10.0):
    return wait_until(lambda: not viewable_windows_named(title), timeout)


def put_clipboard(text):
    """Makes text the clipboard's content (xclip stays behind to serve it)."""
    subprocess.run(["xclip", "-i", "-selection", "clipboard"], input=text.encode(), check=True, timeout=10)


def field_text(timeout=3.0):
    """The whole text of the focused text field, read back through the clipboard (Ctrl+A, Ctrl+C;
    the field's text stays selected afterwards); None when the field gave nothing."""
    unread = "\u2400 not copied"
    put_clipboard(unread)
    key("ctrl+a", "ctrl+c")
    got = wait_until(lambda: (lambda t: t if t != unread else None)(selection()), timeout, 0.1)
    return got


def enter_location(path, timeout=10.0):
    """Puts path into the focused chooser's location field (Ctrl+L) as one paste, which the
    field's inline completion cannot split as it can typed keys, and reads it back until the field
    holds exactly path. Returns whether it does; the text is then selected."""
    key("ctrl+l")
    def holds():
        put_clipboard(path)
        key("ctrl+a", "ctrl+v")
        # GTK completes a folder name inline ("dest" -> "dest/", the added part selected); Return
        # would take that and open the folder. Delete drops such a completion (and nothing else:
        # the cursor is at the end). A completion that comes later shows in the read-back.
        key("Delete")
        return field_text() == path
    return bool(wait_until(holds, timeout, 0.3))


def choose_folder(path, timeout=30.0):
    """Drives the open "Select Destination" chooser: the path in its location field (read back to
    be sure), End (no completion of the field's own selected) and Return. Returns whether the
    chooser took it (closed)."""
    dialog = wait_dialog("Select Destination", timeout)
    if not dialog:
        return False
    for attempt in range(4):
        focus(dialog)
        if not enter_location(path, 10.0 + 5 * attempt):
            print("    (the location field does not hold the folder after attempt %d: %r)" % (attempt + 1, field_text()))
            continue
        key("End", "Return")
        if wait_dialog_gone("Select Destination", 5.0 + 5 * attempt):
            return True
        print("    (the chooser is still open after attempt %d; entering the folder again)" % (attempt + 1))
    return False


# ---------------------------------------------------------------------------------------------
# Files
# ---------------------------------------------------------------------------------------------

def tree_digest(top):
    """{relative path: sha256 or 'dir'} for every file and folder under top."""
    result = {}
    for folder, dirs, files in os.walk(top):
        for d in dirs:
            result[os.path.relpath(os.path.join(folder, d), top)] = "dir"
        for f in files:
            p = os.path.join(folder, f)
            with open(p, "rb") as fh:
                result[os.path.relpath(p, top)] = hashlib.sha256(fh.read()).hexdigest()
    return result


def check_tree(report, dest, expected, timeout, text):
    """Waits until the tree under dest equals expected (a tree_digest), checks it under text, and
    prints every path that differs; returns whether it matched."""
    ok = report.check(wait_until(lambda: tree_digest(dest) == expected, timeout), text)
    got = tree_digest(dest)
    for path in sorted(set(expected) | set(got)):
        if expected.get(path) != got.get(path):
            print("    differs: %s (wanted %s, got %s)" % (path, expected.get(path), got.get(path)))
    return ok


# ---------------------------------------------------------------------------------------------
# Sound
# ---------------------------------------------------------------------------------------------

def wav_data(path):
    """The bytes of a WAV file's "data" chunk (the header's length is not assumed)."""
    import struct
    with open(path, "rb") as f:
        wav = f.read()
    if wav[:4] != b"RIFF" or wav[8:12] != b"WAVE":
        raise ValueError("%s is not a WAV file" % path)
    pos = 12
    while pos + 8 <= len(wav):
        cid, size = wav[pos:pos + 4], struct.unpack("<I", wav[pos + 4:pos + 8])[0]
        if cid == b"data":
            return wav[pos + 8:pos + 8 + size]
        pos += 8 + size + (size & 1)
    raise ValueError("%s has no data chunk" % path)


def _first_sound(pcm):
    """Index of the first frame (4 bytes) that is not silence, or None."""
    stripped = len(pcm) - len(pcm.lstrip(b"\0"))
    return stripped // 4 if stripped < len(pcm) else None


def compare_pcm(captured, reference):
    """Compares a capture's start with a reference, frame for frame (16-bit stereo: 4 bytes).

    SDL's audio thread runs from the moment the device is opened and, while the device is still
    paused (the program opens it, loads the song and pre-fills the ring before it starts the
    loop), hands the disk driver silence; so a capture may begin with a few device buffers of
    silence that the program never produced. Returns {"equal": the capture equals the reference
    from its first frame, "lead": extra leading silent frames in the capture, "equal_after_lead":
    after them it equals the reference, "text": what was found, and on a difference where and
    how}."""
    n = len(reference)
    result = {"equal": captured[:n] == reference, "lead": 0, "equal_after_lead": captured[:n] == reference}
    if result["equal"]:
        result["text"] = "equal: %d frames, the capture starts with the render's first frame" % (n // 4)
        return result
    cs, rs = _first_sound(captured), _first_sound(reference)
    if cs is not None and rs is not None and cs > rs:
        lead = cs - rs
        result["lead"] = lead
        result["equal_after_lead"] = captured[4 * lead:4 * lead + n] == reference
    lines = []
    if result["lead"]:
        lines.append("the capture starts with %d extra frames of silence (%.1f ms)"
                     % (result["lead"], result["lead"] * 1000.0 / 44100))
        if result["equal_after_lead"]:
            lines.append("after them it equals the render for all %d frames" % (n // 4))
    if not result["equal_after_lead"]:
        shifted = captured[4 * result["lead"]:]
        if len(shifted) < n:
            lines.append("the capture is short: %d of %d frames" % (len(shifted) // 4, n // 4))
        frames = min(len(shifted), n) // 4
        diffs = [i for i in range(frames) if shifted[4 * i:4 * i + 4] != reference[4 * i:4 * i + 4]]
        if diffs:
            lines.append("first differing frame %d (%.3f s), %d of %d frames differ"
                         % (diffs[0], diffs[0] / 44100.0, len(diffs), frames))
        lines.append("first non-silent frame: capture %s, render %s" % (cs, rs))
    result["text"] = "; ".join(lines)
    return result


def check_capture(report, captured, reference):
    """The music test's verdict on a capture (see compare_pcm): the capture, after at most one
    second of leading device silence, equals the reference sample for sample."""
    verdict = compare_pcm(captured, reference)
    print("    " + verdict["text"])
    if verdict["lead"]:
        print("    (the silence was written by SDL's audio thread while the device was open but paused,")
        print("     before the program started the sound loop; the program's own stream starts after it)")
    report.check(verdict["equal_after_lead"] and verdict["lead"] < 44100,
                 "the first 10 seconds of the music equal xmrender's render sample for sample%s"
                 % (" (after %d frames of leading device silence)" % verdict["lead"] if verdict["lead"] else ""))


# ---------------------------------------------------------------------------------------------
# Text lines in a box
# ---------------------------------------------------------------------------------------------

def text_lines(image, rect, ink=is_white):
    """The lines of text in rect: bands of pixel rows holding ink, each as a set of (x, y) ink
    pixels relative to the band's top, in top-to-bottom order."""
    region = crop(image, rect)
    w, h = region.size
    px = region.load()
    rows = [[x for x in range(w) if ink(*px[x, y])] for y in range(h)]
    lines, current, top = [], None, 0
    for y in range(h):
        if rows[y]:
            if current is None:
                current, top = set(), y
            current.update((x, y - top) for x in rows[y])
        elif current is not None:
            lines.append(current)
            current = None
    if current is not None and top + 6 < h:   # a line cut by the box's bottom edge is left out
        lines.append(current)
    return lines


def same_line(a, b, tolerance=0.08):
    """Two lines of text look alike (the same words; anti-aliased edges may differ a little)."""
    if not a or not b:
        return a == b
    return len(a ^ b) <= tolerance * max(len(a), len(b))
