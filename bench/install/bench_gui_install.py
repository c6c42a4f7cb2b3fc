#!/usr/bin/python3
# bench_gui_install.py - the Linux installer as a user meets a big release: the real kry-installer
# on a private display, its scene animating, [INSTALL] clicked and a folder entered in "Select
# Destination", next to `rarx x` of the same archive in the same run. Figures:
#   - wall seconds from the chooser's Return to the last file whole on disk and to the end of the
#     run (the log box's progress strip gone), next to the whole `rarx x` process (ratio printed);
#   - CPU seconds the installer used over the run (all its threads: unpacking, drawing, sound)
#     next to those of `rarx x`;
#   - the longest stretch during the run in which the window's picture did not change (the scene
#     scrolls every frame, so this is the worst frame delay, sampled every ~30 ms).
# Prints figures; never fails on speed.
#
# The release (FILES files, ~KB kilobytes each on average: half text, half random bytes, in 50
# folders; by default ~200 MB in 19 990 files) is packed once by rarpack -m3 into WORK.
#
#   scripts/x-session.sh /usr/bin/python3 bench/install/bench_gui_install.py BUILD_DIR
#       [--files N] [--kb K] [--rounds R] [--work DIR]
import os
import resource
import shutil
import subprocess
import sys
import time

sys.dont_write_bytecode = True
here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, here)
sys.path.insert(0, os.path.join(here, ".."))
sys.path.insert(0, os.path.join(here, "..", "..", "tests", "gui"))
import kry_gui as g
import screen_watch
from bench_common import process_cpu, take_option
from release_tree import make_release
from screen_watch import Watcher

args = sys.argv[1:]


files = int(take_option(args, "--files", "19990"))
kilobytes = int(take_option(args, "--kb", "10"))
rounds = int(take_option(args, "--rounds", "3"))
work = os.path.abspath(take_option(args, "--work", "/tmp/kry-bench-gui-install"))
build = os.path.abspath(args[0] if args else "build")
def whole(path, size):
    try:
        return os.path.getsize(path) == size
    except OSError:
        return False


def installer_run(run_dir, dest, home, first_entry, last_entry):
    """One install through the window: (first file s, last file s, end s, CPU s, watcher)."""
    shutil.rmtree(dest, ignore_errors=True)
    os.makedirs(dest)
    p = g.Installer(os.path.join(build, "kry-installer"), run_dir, home, log_dir=work)
    if not p.wait_window(60, size=(g.SCENE_W, g.SCENE_H)):
        sys.exit("the installer's window did not appear")
    time.sleep(1.0)   # the scene settles
    p.click(g.LABEL_INSTALL)
    chooser = g.wait_dialog("Select Destination", 60)
    if not chooser:
        sys.exit("the chooser did not open")
    g.focus(chooser)
    if not g.enter_location(dest, 30):
        sys.exit("the chooser's location field did not take the folder")
    ox, oy = p.origin()
    cpu_before = process_cpu(p.proc.pid)
    start = time.monotonic()
    g.key("End", "Return")
    watcher = Watcher((ox, oy, g.SCENE_W, g.SCENE_H))
    first = None
    first_path, first_size = first_entry
    last_path, last_size = last_entry
    while not whole(os.path.join(dest, last_path), last_size):
        if first is None and os.path.exists(os.path.join(dest, first_path)):
            first = time.monotonic() - start
        if not p.running():
            sys.exit("the installer ended during the run")
        time.sleep(0.02)
    written = time.monotonic() - start
    if first is None:
        first = written
    # The end of the run: the log box's progress strip gone, read straight from the server (a few
    # milliseconds a look, so the figure is not a screenshot's time late).
    display, root = screen_watch.open_display()
    sx, sy, sw, sh = g.LOG_STRIP
    strip = (ox + sx, oy + sy, sw, sh)
    while screen_watch.share_of_colours(screen_watch.grab(display, root, strip),
                                        (g.LOG_STRIP_BACK, g.LOG_STRIP_FILL)) > 0.15:
        if not p.running():
            sys.exit("the installer ended during the run")
        time.sleep(0.01)
    ended = time.monotonic() - start
    cpu = process_cpu(p.proc.pid) - cpu_before
    watcher.stop = True
    watcher.thread.join()
    count = sum(len(names) for _, _, names in os.walk(dest))
    if count != files:
        sys.exit("the run left %d files of %d" % (count, files))
    p.activate()
    g.key("Escape")
    p.wait_exit(30)
    p.kill()
    return first, written, ended, cpu, watcher


os.makedirs(work, exist_ok=True)
release = os.path.join(work, "release")
archive = os.path.join(work, "release-%d-%d.rar" % (files, kilobytes))
shutil.rmtree(release, ignore_errors=True)
sizes = make_release(release, files, kilobytes, 7)   # the sizes are needed each run; making the release takes seconds
if not os.path.exists(archive):
    subprocess.run([os.path.join(build, "rarpack"), "-m3", "-q", "-t", "20200101", archive, release], check=True)
shutil.rmtree(release, ignore_errors=True)
order = sorted(sizes, key=lambda p: p.encode())   # the archive's order: files in byte order of their names
first_entry = (order[0], sizes[order[0]])
last_entry = (order[-1], sizes[order[-1]])
size_mb = os.path.getsize(archive) / 1e6
unpacked_mb = sum(sizes.values()) / 1e6

run_dir = os.path.join(work, "run")
shutil.rmtree(run_dir, ignore_errors=True)
os.makedirs(run_dir)
shutil.copy(os.path.join(build, "demo", "Ruvodir.nfo"), run_dir)
os.link(archive, os.path.join(run_dir, "ruvodir.rar"))
home = os.path.join(work, "home")
os.makedirs(home, exist_ok=True)
dest = os.path.join(work, "dest")

g.set_desktop_colour()
print("bench_gui_install (load average %.2f at start)" % os.getloadavg()[0])
print("release: %d files, %.1f MB unpacked, archive %.1f MB (rarpack -m3)" % (files, unpacked_mb, size_mb))

rarx_wall = rarx_cpu = None
for _ in range(rounds):
    shutil.rmtree(dest, ignore_errors=True)
    os.makedirs(dest)
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.monotonic()
    subprocess.run([os.path.join(build, "rarx"), "x", archive, dest], stdout=subprocess.DEVNULL, check=True)
    wall = time.monotonic() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    rarx_wall = wall if rarx_wall is None else min(rarx_wall, wall)
    rarx_cpu = cpu if rarx_cpu is None else min(rarx_cpu, cpu)
print("rarx x:                  %6.2f s wall, %5.2f CPU s (best of %d)" % (rarx_wall, rarx_cpu, rounds))

best = None
for r in range(rounds):
    first, written, ended, cpu, watcher = installer_run(run_dir, dest, home, first_entry, last_entry)
    print("kry-installer round %d:   %6.2f s wall to the end of the run (last file whole at %.2f s, first at %.2f s), "
          "%5.2f CPU s; longest unchanged picture %.2f s from %.2f s (%d samples)"
          % (r + 1, ended, written, first, cpu, watcher.longest, watcher.longest_at, watcher.samples))
    best = ended if best is None else min(best, ended)
print("installer / rarx x:      %6.2f (wall, best of %d each)" % (best / rarx_wall, rounds))
print("load average at the end: %.2f" % os.getloadavg()[0])
shutil.rmtree(dest, ignore_errors=True)
