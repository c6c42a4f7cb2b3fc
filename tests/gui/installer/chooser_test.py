#!/usr/bin/python3
# chooser_test.py - the destination folder chooser as a user meets it: it leaves part of the
# installer in sight, starts in the home folder the first time and in the last chosen folder after
# that (Return at once confirms the folder it starts in), and a typed folder that has exactly one
# subfolder is the folder installed into (GTK's inline completion must not turn "dest" into
# "dest/zz/"); a typed folder that does not exist is offered to be made (one question).
#
#   x-session.sh chooser_test.py BUILD_DIR SOURCE_DIR
import os
import sys
import time

sys.dont_write_bytecode = True   # no __pycache__ in the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import kry_gui as g

build_dir, source_dir, exe, report, work, home = g.setup("chooser")
run_dir = os.path.join(work, "release")
dest = os.path.join(work, "dest")
os.makedirs(run_dir)
os.makedirs(os.path.join(dest, "zz"))          # exactly one subfolder

installed_in = g.one_file_release(build_dir, work, run_dir, b"the chooser test's release\r\n")


def open_chooser():
    p.click(g.LABEL_INSTALL, settle=0.5)
    dialog = g.wait_dialog("Select Destination", 20)
    if dialog:
        time.sleep(1.0)
        g.focus(dialog)
    return dialog


g.set_desktop_colour()
p = g.Installer(exe, run_dir, home, log_dir=work)
report.require(p.wait_window(60, size=(g.SCENE_W, g.SCENE_H)), "the installer's window appears")
time.sleep(1.0)

report.step("[INSTALL]: the chooser leaves the installer in sight and starts in the home folder")
before = g.screenshot()
dialog = open_chooser()
report.require(dialog, "[INSTALL] opens the chooser")
c, i = g.window_info(dialog), p.info()
covers = c["x"] <= i["x"] and c["y"] <= i["y"] and c["x"] + c["w"] >= i["x"] + i["w"] and c["y"] + c["h"] >= i["y"] + i["h"]
report.check(not covers, "the chooser (%dx%d at %d,%d) does not cover the whole installer (%dx%d at %d,%d)"
             % (c["w"], c["h"], c["x"], c["y"], i["w"], i["h"], i["x"], i["y"]))
title = (i["x"] + 40, i["y"] + 18, 200, 30)     # "KRY Ruvodir" in the title tab (sparks fly over it)
# The scene goes on moving behind the chooser, sparks and all: what counts is that no light face
# of the chooser has come over the title.
during = g.screenshot()
pb, pd = before.load(), during.load()
grey = lambda p: min(p) >= 190 and max(p) - min(p) < 20
changed = sum(1 for y in range(title[1], title[1] + title[3]) for x in range(title[0], title[0] + title[2])
              if grey(pd[x, y]) and not grey(pb[x, y])) / float(title[2] * title[3])
report.check(changed < 0.3, "the installer's title is still in sight (%.2f of it covered)" % changed)
report.check(c["y"] - 30 >= title[1] + title[3] or c["x"] >= title[0] + title[2] or c["x"] + c["w"] <= title[0],
             "the chooser (at %d,%d), with room for its title bar, lies clear of the installer's title (%d,%d %dx%d)"
             % (c["x"], c["y"], title[0], title[1], title[2], title[3]))
g.key("Return")                                      # confirm the folder it starts in
report.check(g.wait_dialog_gone("Select Destination"), "Return confirms the folder it starts in")
report.check(g.wait_until(lambda: installed_in(home), 20), "... which is the home folder: the release is in $HOME")

report.step("a typed folder with exactly one subfolder, Return")
report.require(open_chooser(), "[INSTALL] opens the chooser again")
# Typed, not pasted: the inline completion of typed keys is what this step is about. On a loaded
# machine GTK may still be loading a folder it completes from when the next keys arrive and drop
# them (the field kept "/tmp/" once, and Return then opened /tmp instead of closing): the keys
# are typed again, from the start, while the chooser stays open.
closed = False
for attempt in range(3):
    g.key("ctrl+l")
    time.sleep(0.3)
    g.key("ctrl+a")
    g.type_text(dest)
    time.sleep(1.5)                                  # time for GTK to complete "dest" inline
    g.key("Return")
    closed = g.wait_dialog_gone("Select Destination", 10.0 + 5 * attempt)
    if closed:
        break
    print("    (the chooser is still open after typing the folder, attempt %d: typing it again)" % (attempt + 1))
report.check(closed, "Return closes the chooser")
report.check(g.wait_until(lambda: installed_in(dest), 20), "the release is installed into the typed folder")
report.check(not os.path.exists(os.path.join(dest, "zz", "kit")), "not into its only subfolder")

report.step("[INSTALL] again: the chooser starts in the last chosen folder")
import shutil
shutil.rmtree(os.path.join(dest, "kit"))
report.require(open_chooser(), "[INSTALL] opens the chooser a third time")
g.key("Return")
report.check(g.wait_dialog_gone("Select Destination"), "Return confirms the folder it starts in")
report.check(g.wait_until(lambda: installed_in(dest), 20), "... which is the last chosen folder")

report.step("a typed folder that does not exist: one question, No keeps it away, Yes makes it")
fresh = os.path.join(work, "fresh", "deeper")
for answer in ("alt+n", "alt+y"):
    report.require(open_chooser(), "[INSTALL] opens the chooser")
    report.check(g.enter_location(fresh), "the location field holds the new folder")
    g.key("End", "Return")
    report.check(g.wait_dialog_gone("Select Destination"), "Return takes the typed folder")
    question = g.wait_dialog("KRY Installer", 20)
    report.require(question, "the question whether to create it follows")
    report.check(not os.path.exists(fresh), "nothing is made before the answer")
    g.answer_box(question, answer)
    report.check(g.wait_dialog_gone("KRY Installer"), "%s answers it" % answer)
    if answer == "alt+n":
        report.check(not os.path.exists(os.path.join(work, "fresh")), "No: nothing is made")
report.check(g.wait_until(lambda: installed_in(fresh), 20), "Yes: the folder and its parent are made, the release is in it")

p.activate()
g.key("Escape")
rc = p.wait_exit(20)
report.check(rc == 0, "Escape ends the program with exit code 0 (got %s)" % rc)
report.finish(work)
