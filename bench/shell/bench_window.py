#!/usr/bin/python3
# bench_window.py - what a user of the real installer waits for and what the idle window costs:
#   - start-up: from starting the program to its window being mapped (polled with xdotool), and
#     to the first picture of the scene on the screen (a pixel of the skin, read from the server);
#   - CPU of the idle window: user + system time of the process over a few seconds while it only
#     draws its scene (software GL here), in cores (1.0 = one whole core).
# Prints figures; never fails on speed. Runs inside a private X session:
#   scripts/x-session.sh /usr/bin/python3 bench/shell/bench_window.py BUILD_DIR [ROUNDS] [SECONDS]
#       [--compare OTHER_INSTALLER]   (e.g. an earlier build, measured in turn with this one)
#       [--first]                     (the programs at nice -15, ahead of other work; needs root)
import os
import subprocess
import sys
import tempfile
import time

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "gui"))
import kry_gui as g
import screen_watch
from bench_common import process_cpu

args = sys.argv[1:]
others = []
while "--compare" in args:               # --compare OTHER_INSTALLER: measured in turn with this one
    i = args.index("--compare")
    others.append(os.path.abspath(args[i + 1]))
    del args[i:i + 2]
build_dir = os.path.abspath(args[0])
rounds = int(args[1]) if len(args) > 1 else 5
seconds = float(args[2]) if len(args) > 2 else 8.0
cpu_rounds = 2
priority = []
if "--first" in args:                    # run the programs at nice -15, ahead of other work on a
    args.remove("--first")               # shared machine (needs root); said in the output
    priority = ["nice", "-n", "-15"]
exe = os.path.join(build_dir, "kry-installer")

display, root = screen_watch.open_display()


def root_pixel(x, y):
    """The colour (r, g, b) of one pixel of the screen, or None."""
    data = screen_watch.grab(display, root, (x, y, 1, 1))
    return (data[2], data[1], data[0]) if data else None


g.set_desktop_colour("#ff00ff")
sw, sh = g.screen_size()
wx, wy = (sw - g.SCENE_W) // 2, (sh - g.SCENE_H) // 2
probe = (wx + g.BARE_SKIN[0], wy + g.BARE_SKIN[1])   # a spot of plain skin
programs = [("this build", exe)] + [("compared: " + p, p) for p in others]
print("bench_window (load average %.2f at start; figures move with other work; programs measured "
      "in turn, so each sees the same load%s)" % (os.getloadavg()[0], "; run at nice -15" if priority else ""))


def one_start(program, measure_cpu):
    work = tempfile.mkdtemp(prefix="kry-bench-window-")
    os.makedirs(os.path.join(work, "home"))
    env = dict(os.environ, HOME=os.path.join(work, "home"), SDL_AUDIODRIVER="dummy")
    subprocess.run(["xsetroot", "-solid", "#ff00ff"])
    time.sleep(0.3)
    start = time.monotonic()
    proc = subprocess.Popen(priority + [program], cwd=work, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    mapped = picture = None
    while time.monotonic() - start < 30 and picture is None:
        px = root_pixel(*probe)
        now = time.monotonic() - start
        if mapped is None and g.xdotool("search", "--onlyvisible", "--name", "^%s$" % g.TITLE).strip():
            mapped = now        # the window is mapped (its content may still be missing)
        if px is not None and px != g.DESKTOP and px != (0, 0, 0) and max(px) > 40:
            picture = now       # the skin is drawn
        time.sleep(0.002)
    cpu = None
    if measure_cpu:
        time.sleep(2.0)         # settle, then measure the idle window
        c0, t0 = process_cpu(proc.pid), time.monotonic()
        time.sleep(seconds)
        c1, t1 = process_cpu(proc.pid), time.monotonic()
        cpu = (c1 - c0) / (t1 - t0)
    proc.terminate()
    proc.wait(10)
    subprocess.run(["rm", "-rf", work])
    return mapped, picture, cpu


results = {name: ([], [], []) for name, _ in programs}
for r in range(rounds):
    for name, program in programs:
        mapped, picture, cpu = one_start(program, r < cpu_rounds)
        results[name][0].append(mapped)
        results[name][1].append(picture)
        if cpu is not None:
            results[name][2].append(cpu)


def summary(values, scale=1000, unit="ms"):
    v = sorted(x for x in values if x is not None)
    if not v:
        return "n/a"
    return "median %.2f %s (min %.2f, max %.2f, %d runs)" % (scale * v[len(v) // 2], unit, scale * v[0],
                                                         scale * v[-1], len(v))


for name, program in programs:
    mapped, picture, cpu = results[name]
    print("  %s" % name)
    print("    start-up to the window mapped:              %s" % summary(mapped))
    print("    start-up to the first picture of the scene: %s" % summary(picture))
    print("    idle window at 546x282, CPU over %.0f s:     %s" % (seconds, summary(cpu, 1, "cores")))
print("  load average at the end: %.2f" % os.getloadavg()[0])
