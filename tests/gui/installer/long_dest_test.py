#!/usr/bin/python3
# long_dest_test.py - destinations the folder chooser must not drop: a folder whose path is longer
# than 260 bytes, typed into the chooser, receives the release; and where the chooser cannot be
# shown at all (GTK finds no display it may use), [INSTALL] says so in the log box instead of
# leaving it empty.
#
#   x-session.sh long_dest_test.py BUILD_DIR SOURCE_DIR
import os
import sys
import time

sys.dont_write_bytecode = True   # no __pycache__ in the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import kry_gui as g

build_dir, source_dir, exe, report, work, home = g.setup("long-dest")
run_dir = os.path.join(work, "release")
os.makedirs(run_dir)

# Five levels of 70 characters: well past 260 bytes, each name well inside the 255 a name may have.
dest = work
for level in range(5):
    dest = os.path.join(dest, ("level%d-" % level) + "d" * 63)
os.makedirs(dest)
report.check(len(dest.encode()) > 300, "the destination's path is %d bytes long" % len(dest.encode()))

installed_in = g.one_file_release(build_dir, work, run_dir, b"the long destination test's release\r\n")


def log_ink(image):
    return g.fraction(image, g.LOG_BOX_TEXT, g.is_white)


g.set_desktop_colour()

report.step("a typed destination of more than 260 bytes receives the release")
p = g.Installer(exe, run_dir, home, log_dir=work)
report.require(p.wait_window(60, size=(g.SCENE_W, g.SCENE_H)), "the installer's window appears")
time.sleep(1.0)
p.click(g.LABEL_INSTALL, settle=0.5)
dialog = g.wait_dialog("Select Destination", 20)
report.require(dialog, "[INSTALL] opens the chooser")
g.focus(dialog)
report.check(g.enter_location(dest), "the location field holds the whole long folder")
g.key("End", "Return")
report.check(g.wait_dialog_gone("Select Destination", 20), "Return closes the chooser")
report.check(g.wait_until(lambda: installed_in(dest), 30), "the release is installed into the long folder")
p.activate()
g.key("Escape")
rc = p.wait_exit(20)
report.check(rc == 0, "Escape ends the program with exit code 0 (got %s)" % rc)

report.step("no chooser can be shown: the log box says that nothing was installed")
# GTK is allowed only its X11 backend; asked for Wayland alone, it opens no display.
p = g.Installer(exe, run_dir, home, extra_env={"GDK_BACKEND": "wayland"}, log_dir=work)
report.require(p.wait_window(60, size=(g.SCENE_W, g.SCENE_H)), "the installer's window appears")
time.sleep(1.0)
p.click(g.LABEL_INSTALL, settle=0.5)
shown = g.wait_until(lambda: g.log_box_shown(p.window_image()) and log_ink(p.window_image()) > 0.005, 20)
image = p.window_image()
report.check(shown, "the log box shows a line (text share %.3f)" % log_ink(image))
report.check(not g.viewable_windows_named("Select Destination"), "no chooser is shown")
report.check(not installed_in(home), "nothing was installed")
p.activate()
g.key("Escape")
rc = p.wait_exit(20)
report.check(rc == 0, "Escape ends the program with exit code 0 (got %s)" % rc)
report.finish(work)
