#!/usr/bin/python3
# music_test.py - the music the real program plays, captured with SDL's disk audio driver, equals
# xmrender's offline render of the embedded module for the first 10 seconds, sample for sample:
# the sound ring, the player thread and the device callback lose, repeat or reorder nothing.
#
#   x-session.sh music_test.py BUILD_DIR SOURCE_DIR
import os
import sys
import time

sys.dont_write_bytecode = True   # no __pycache__ in the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import kry_gui as g

build_dir, source_dir, exe, report, work, home = g.setup("music")
capture = os.path.join(work, "capture.raw")

report.step("play for 12 seconds into %s" % capture)
p = g.Installer(exe, work, home, audio="disk", extra_env={"SDL_DISKAUDIOFILE": capture}, log_dir=work)
report.require(p.wait_window(60, size=(g.SCENE_W, g.SCENE_H)), "the installer's window appears")
# The disk driver writes at the pace of a real device; wait until it has more than 10 seconds.
need = 44100 * 4 * 10
report.check(g.wait_until(lambda: os.path.exists(capture) and os.path.getsize(capture) > need + 44100 * 4, 60, 0.5),
             "the capture grows past 11 seconds")
p.activate()
g.key("Escape")
rc = p.wait_exit(20)
report.check(rc == 0, "Escape ends the program with exit code 0 (got %s)" % rc)

report.step("compare with xmrender --seconds 10 --embedded")
render = os.path.join(work, "render.wav")
g.run(os.path.join(build_dir, "xmrender"), "--seconds", "10", "--embedded", render, timeout=120)
report.require(os.path.isfile(render), "xmrender renders the embedded module")
with open(capture, "rb") as f:
    captured = f.read()
reference = g.wav_data(render)
report.check(len(reference) == need, "the render holds 441000 frames (%d bytes)" % len(reference))
g.check_capture(report, captured, reference)

report.finish(work)
