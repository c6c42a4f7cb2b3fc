#!/usr/bin/python3
# mute_test.py - the speaker on the skin and the M key mute and unmute the music. Captured with
# SDL's disk audio driver: before the mute the music equals xmrender's render of the embedded
# module sample for sample; while muted the output is silence; after unmuting it equals the render
# again at the same place in time (the player ran on, muted). The speaker is drawn dimmed while muted.
#
#   x-session.sh mute_test.py BUILD_DIR SOURCE_DIR
import os
import sys
import time

sys.dont_write_bytecode = True   # no __pycache__ in the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import kry_gui as g

build_dir, source_dir, exe, report, work, home = g.setup("mute")
capture = os.path.join(work, "capture.raw")
FRAME = 4                       # 16-bit stereo
RATE = 44100
SPEAKER = (478, 168)            # the speaker grille's centre, window pixels
SPEAKER_AREA = (448, 138, 60, 60)


def captured_seconds():
    return os.path.getsize(capture) / (FRAME * RATE) if os.path.exists(capture) else 0.0


def brightness(image, rect):
    region = g.crop(image, rect)
    pixels = list(region.getdata())
    return sum(r + g_ + b for r, g_, b in pixels) / (3.0 * len(pixels))


p = g.Installer(exe, work, home, audio="disk", extra_env={"SDL_DISKAUDIOFILE": capture}, log_dir=work)
report.require(p.wait_window(60, size=(g.SCENE_W, g.SCENE_H)), "the installer's window appears")
report.require(g.wait_until(lambda: captured_seconds() > 3.0, 60, 0.2), "the music plays for 3 seconds")
g.move_pointer(*p.to_screen((520, 260)))   # away from the speaker: no hover light on it
time.sleep(0.5)
loud = brightness(p.window_image(), SPEAKER_AREA)

report.step("a click on the speaker mutes")
muted_at = time.monotonic()
p.click(SPEAKER, settle=0.2)
g.move_pointer(*p.to_screen((520, 260)))
g.wait_until(lambda: brightness(p.window_image(), SPEAKER_AREA) < 0.7 * loud, 10)
muted_look = brightness(p.window_image(), SPEAKER_AREA)
report.check(muted_look < 0.7 * loud,
             "the speaker is drawn dimmed while muted (brightness %.1f, %.1f before)" % (muted_look, loud))
report.check(p.running(), "the program runs on")
time.sleep(2.0)

report.step("M unmutes")
report.check(p.activate(), "the window has the keyboard")
g.key("m")
unmuted_at = time.monotonic()
g.wait_until(lambda: abs(brightness(p.window_image(), SPEAKER_AREA) - loud) < 0.1 * loud, 10)
again = brightness(p.window_image(), SPEAKER_AREA)
report.check(abs(again - loud) < 0.1 * loud, "the speaker looks as before (brightness %.1f)" % again)
# Four seconds of music after the unmute, however long the steps before took on a busy machine.
wanted = captured_seconds() + 4.5
report.require(g.wait_until(lambda: captured_seconds() > wanted, 60, 0.2),
               "the capture grows past %.1f seconds" % wanted)
g.key("Escape")
rc = p.wait_exit(20)
report.check(rc == 0, "Escape ends the program with exit code 0 (got %s)" % rc)

seconds = int(wanted) + 1
report.step("compare with xmrender --seconds %d --embedded" % seconds)
render = os.path.join(work, "render.wav")
g.run(os.path.join(build_dir, "xmrender"), "--seconds", str(seconds), "--embedded", render, timeout=120)
report.require(os.path.isfile(render), "xmrender renders the embedded module")
with open(capture, "rb") as f:
    captured = f.read()
reference = g.wav_data(render)

# The capture may begin with silence SDL wrote while the device was still paused (see kry_gui).
cs, rs = g._first_sound(captured), g._first_sound(reference)
report.require(cs is not None and rs is not None and cs >= rs, "both hold music (first sound %s, %s)" % (cs, rs))
lead = cs - rs
frames = min(len(captured) // FRAME - lead, len(reference) // FRAME)
zero = b"\0" * FRAME
differ = [i for i in range(frames)
          if captured[(lead + i) * FRAME:(lead + i + 1) * FRAME] != reference[i * FRAME:(i + 1) * FRAME]]
report.require(differ, "the capture differs from the render somewhere (the mute)")
first, last = differ[0], differ[-1]
span = captured[(lead + first) * FRAME:(lead + last + 1) * FRAME]
print("    %d frames compared; they differ from %.3f s to %.3f s" % (frames, first / RATE, (last + 1) / RATE))
report.check(span == zero * (last + 1 - first),
             "everything that differs is one stretch of silence (the mute)")
held = unmuted_at - muted_at     # from before the click to after the key: the mute lies within
report.check(1.5 * RATE < last + 1 - first < (held + 1.0) * RATE,
             "the silence lasts about as long as the mute (%.2f s, the mute %.2f s at most)"
             % ((last + 1 - first) / RATE, held))
report.check(first > 2.5 * RATE, "before the mute the music equals the render (%.2f s of it)" % (first / RATE))
report.check(frames - (last + 1) > 3 * RATE,
             "after unmuting it equals the render at the same place in time (%.2f s of it)"
             % ((frames - last - 1) / RATE))

report.finish(work)
