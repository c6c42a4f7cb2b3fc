# journey_steps.py - the steps the Linux journey (tests/gui/installer/journey_test.py) and the
# Windows journey under Wine (tests/wine/gui/journey_test.py) walk alike: the demo release copied
# into a work folder, the shaped window's place and shape, the viewer's place, the installed tree
# compared with the release and its dates with the archive's, the replace question's default (No:
# Return leaves an edited file), [?] closed with Return, F1 to full screen and back to a window, and
# Escape. Each journey keeps what only its platform shows: the drawn controls' pixels on Linux, the
# native controls' texts (read through the probe) under Wine.
#
# Runs in the test script's process; every check goes to the script's Report.
import os
import shutil
import time

import kry_gui as g

SHAPE_BOX = (26, 14, 516, 261)


def demo_release(build_dir, source_dir, work, report, also_needed=()):
    """The demo release as a user has it: a copy of build/demo (ruvodir.rar, Ruvodir.nfo) in a folder
    of its own under work, and an empty folder to install into. Returns (run_dir, dest,
    release_source), release_source being the folder the archive was packed from."""
    demo = os.path.join(build_dir, "demo")
    release_source = os.path.join(source_dir, "demo", "release")
    for needed in tuple(also_needed) + (os.path.join(demo, "ruvodir.rar"), os.path.join(demo, "Ruvodir.nfo"),
                                        release_source):
        report.require(os.path.exists(needed), "built: %s" % needed)
    run_dir = os.path.join(work, "demo")
    dest = os.path.join(work, "installed")
    os.makedirs(dest)
    os.makedirs(run_dir)
    for name in ("ruvodir.rar", "Ruvodir.nfo"):
        shutil.copy(os.path.join(demo, name), run_dir)
    return run_dir, dest, release_source


def check_window_placed(p, report, screen_w, screen_h):
    """The start-up window: centred, cut to its shape, the desktop outside the shape and the skin
    inside. Returns the window's picture."""
    info = p.info()
    report.check((info["x"], info["y"]) == ((screen_w - 546) // 2, (screen_h - 282) // 2),
                 "it is centred on the %dx%d desktop (at %d,%d)" % (screen_w, screen_h, info["x"], info["y"]))
    report.check(g.shape_extents(p.window) == (516, 261, 26, 14), "it is cut to its shape (%s)" % (g.shape_extents(p.window),))
    a = p.window_image()
    outside = [(10, 10), (0, 0), (545, 0), (0, 281), (545, 281)]
    report.check(all(g.is_desktop(*a.getpixel(pt)) for pt in outside), "outside the shape the desktop shows")
    report.check(g.fraction(a, SHAPE_BOX, g.is_desktop) < 0.2, "inside, the skin shows")
    return a


def open_viewer(p, report, screen_w, screen_h):
    """[NFO]: the viewer opens, 600 x 500, in the middle of the screen. Returns its window info."""
    p.click(g.LABEL_NFO)
    viewer = g.wait_dialog("NFO", 20)
    report.require(viewer, "[NFO] opens the viewer")
    vi = g.window_info(viewer)
    report.check((vi["w"], vi["h"]) == (600, 500), "the viewer is 600 x 500")
    report.check((vi["x"], vi["y"]) == ((screen_w - 600) // 2, (screen_h - 500) // 2), "in the middle of the screen")
    return vi


def check_scene_moves_behind(p, report, dialog, what):
    """With a dialog open, the scene goes on drawing: two screenshots a second apart differ in the
    part of the window the dialog leaves in sight (a second pair when the first fell between the
    scroll texts' turns and the sparks happened to match)."""
    d, w = g.window_info(dialog), p.info()
    moved = 0
    for attempt in range(2):
        a = g.screenshot()
        time.sleep(1.0)
        b = g.screenshot()
        pa, pb = a.load(), b.load()
        moved = 0
        for y in range(w["y"], w["y"] + w["h"]):
            for x in range(w["x"], w["x"] + w["w"]):
                if d["x"] <= x < d["x"] + d["w"] and d["y"] <= y < d["y"] + d["h"]:
                    continue
                if 0 <= x < a.size[0] and 0 <= y < a.size[1] and pa[x, y] != pb[x, y]:
                    moved += 1
        if moved > 50:
            break
    report.check(moved > 50, "%s: the scene moves behind it (%d pixels in sight changed in a second)" % (what, moved))


def check_installed_tree(report, release_source, dest, timeout):
    """The installed tree equals the release it was packed from, byte for byte; what differs is
    listed."""
    expected = g.tree_digest(release_source)
    g.check_tree(report, dest, expected, timeout,
                 "the installed tree equals the demo release byte for byte (%d entries)" % len(expected))
    return expected


def replace_question_default(p, report, dest, choose, box_default=None):
    """[INSTALL] again into dest after the user edited an installed file: a question asks before
    anything is replaced, and its default answer is No: Return leaves the edited file as it is and
    nothing is installed; so does Escape. choose(dest) drives the platform's folder chooser; box_default(box), if
    given, checks how the box shows its default button (what only one platform can read)."""
    edited = None
    for folder, dirs, files in sorted(os.walk(dest)):
        if files:
            edited = os.path.join(folder, sorted(files)[0])
            break
    report.require(edited, "an installed file to edit")
    with open(edited, "wb") as f:
        f.write(b"the user's own edit\r\n")
    for answer in ("Return", "Escape"):
        p.click(g.LABEL_INSTALL)
        report.require(choose(dest), "[INSTALL] into the same folder: the chooser takes it")
        box = g.wait_dialog("KRY Installer", 30)
        report.require(box, "a question box \"KRY Installer\" asks before the edited file is replaced")
        if box_default and answer == "Return":
            box_default(box)
        g.answer_box(box, answer)
        report.check(g.wait_dialog_gone("KRY Installer"), "%s answers it" % answer)
        time.sleep(1.0)
        with open(edited, "rb") as f:
            report.check(f.read() == b"the user's own edit\r\n", "%s is No: the edited file is left alone" % answer)


def stored_times(archive):
    """{relative path ("/" between parts): stored modification time} for every file and folder
    entry of a RAR 2.x archive, the MS-DOS time read as local time as the installer reads it."""
    import struct
    with open(archive, "rb") as f:
        data = f.read()
    times, pos = {}, 7
    while pos + 7 <= len(data):
        kind, flags, size = data[pos + 2], struct.unpack_from("<H", data, pos + 3)[0], struct.unpack_from("<H", data, pos + 5)[0]
        extra = 0
        if kind == 0x74:
            extra = struct.unpack_from("<I", data, pos + 7)[0]
            ftime = struct.unpack_from("<I", data, pos + 20)[0]
            name_size = struct.unpack_from("<H", data, pos + 26)[0]
            at = pos + (40 if flags & 0x100 else 32)
            if flags & 0x100:
                extra += struct.unpack_from("<I", data, pos + 32)[0] << 32
            name = data[at:at + name_size].split(b"\0")[0].decode("utf-8", "replace").replace("\\", "/")
            stamp = (1980 + (ftime >> 25), ftime >> 21 & 15, ftime >> 16 & 31, ftime >> 11 & 31, ftime >> 5 & 63,
                     (ftime & 31) * 2, 0, 0, -1)
            times[name] = time.mktime(stamp)
        elif flags & 0x8000:
            extra = struct.unpack_from("<I", data, pos + 7)[0]
        if size < 7:
            break
        pos += size + extra
    return times


def check_installed_dates(report, archive, dest, timeout=20):
    """Every installed file and folder carries the date the archive stored for it (to the DOS
    2-second grain), not the time of the install; what differs is listed. The folders are dated
    when the run has written its last entry: waits for that."""
    stored = stored_times(archive)

    def wrong():
        lines = []
        for name, when in sorted(stored.items()):
            path = os.path.join(dest, name)
            got = os.stat(path).st_mtime if os.path.exists(path) else None
            if got is None or not when <= got < when + 2:
                lines.append("%s: %s, stored %s" % (name, time.ctime(got) if got else "missing", time.ctime(when)))
        return lines
    report.check(stored and g.wait_until(lambda: not wrong(), timeout),
                 "the %d installed files and folders carry the dates stored in the archive" % len(stored))
    for line in wrong()[:10]:
        print("    wrong date: " + line)


def note_and_return(p, report):
    """[?] shows the release note titled "KRY Installer"; Return closes it."""
    p.click(g.LABEL_NOTE)
    note = g.wait_dialog("KRY Installer", 20)
    report.require(note, "[?] shows the release note titled \"KRY Installer\"")
    g.answer_box(note, "Return")
    report.check(g.wait_dialog_gone("KRY Installer"), "Return closes it")


def f1_twice(p, report, screen_w, screen_h, in_full_screen=None):
    """F1 to full screen at 640 x 480 (in_full_screen(), if given, checks more there), then F1 back
    to a plain 640 x 480 window, centred and without a shape."""
    old = p.window
    p.activate()
    g.key("F1")
    report.require(p.wait_window(30, size=(640, 480), replacing=old), "F1 gives a 640 x 480 window")
    report.check(g.wait_until(lambda: g.current_mode() == "640x480", 10),
                 "full screen: the display runs at 640x480 (%s)" % g.current_mode())
    report.check(g.wait_until(lambda: (p.info()["x"], p.info()["y"]) == (0, 0), 5), "the full-screen window sits at 0,0")
    if in_full_screen:
        in_full_screen()
    old = p.window
    p.activate()
    g.key("F1")
    report.require(p.wait_window(30, size=(640, 480), replacing=old), "the second F1 gives a new 640 x 480 window")
    report.check(g.wait_until(lambda: g.current_mode() == "%dx%d" % (screen_w, screen_h), 10), "the desktop mode is back")
    centred = ((screen_w - 640) // 2, (screen_h - 480) // 2)
    report.check(g.wait_until(lambda: (p.info()["x"], p.info()["y"]) == centred, 5), "the window is centred")
    report.check(g.shape_extents(p.window) in (None, (640, 480, 0, 0)), "and has no shape")


def escape_ends(p, report, timeout=20):
    """Escape in the scene window ends the program with exit code 0."""
    p.activate()
    g.key("Escape")
    rc = p.wait_exit(timeout)
    report.check(rc == 0, "Escape ends the program with exit code 0 (got %s)" % rc)
