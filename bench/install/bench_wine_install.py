#!/usr/bin/python3
# bench_wine_install.py - the Windows installer as a user under Wine meets a big release: the real
# kry-installer.exe on a private display, [INSTALL] clicked and a folder typed into "Select
# Destination", next to `wine rarx.exe x` of the same archive in the same run. Figures:
#   - wall seconds from the chooser's Return to the end line in the log box (read with the tests'
#     wine_probe.exe) and to the last file on disk, next to the whole `wine rarx.exe x` process
#     (ratio printed);
#   - seconds from the chooser's Return to the first file on disk (the checks before a run);
#   - the longest stretch during the run in which the window's picture did not change (the scene
#     scrolls every frame, so this is the worst frame delay, sampled every ~40 ms).
# Prints figures; never fails on speed.
#
# The release (FILES files, ~KB kilobytes each on average: half text, half random bytes, in 50
# folders) is packed once by the Linux build's rarpack -m3 into WORK (same seed, same release).
#
#   scripts/x-session.sh /usr/bin/python3 bench/install/bench_wine_install.py WIN_BUILD LINUX_BUILD
#       [--files N] [--kb K] [--rounds R] [--work DIR] [--exe OTHER.exe]   (an earlier build's installer)
import os
import shutil
import subprocess
import sys
import time

sys.dont_write_bytecode = True
here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, here)
sys.path.insert(0, os.path.join(here, ".."))
sys.path.insert(0, os.path.join(here, "..", "..", "tests", "gui"))
sys.path.insert(0, os.path.join(here, "..", "..", "tests", "wine", "gui"))
import kry_gui as g
import wine_session as ws
from bench_common import take_option
from release_tree import make_release
from screen_watch import Watcher

args = sys.argv[1:]


files = int(take_option(args, "--files", "10000"))
kilobytes = int(take_option(args, "--kb", "20"))
rounds = int(take_option(args, "--rounds", "2"))
work = os.path.abspath(take_option(args, "--work", "/tmp/kry-bench-wine-install"))
exe = take_option(args, "--exe", None)
win_build = os.path.abspath(args[0] if args else "build-win")
linux_build = os.path.abspath(args[1] if len(args) > 1 else "build")
def count_files(root):
    return sum(len(names) for _, _, names in os.walk(root))


def log_texts():
    """The texts of the installer window's child controls, by wine_probe.exe."""
    out = subprocess.run(["wine", probe_exe, g.TITLE], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                         timeout=60).stdout.decode("utf-8", "replace")
    return [line for line in out.splitlines() if line.startswith("child ")]


def installer_run(run_dir, dest, home):
    """One install through the window: (seconds to the first file, seconds to the end, worst stall)."""
    shutil.rmtree(dest, ignore_errors=True)
    os.makedirs(dest)
    p = g.Installer(["wine", os.path.join(run_dir, "kry-installer.exe")], run_dir, home, log_dir=work)
    if not p.wait_window(120, size=(g.SCENE_W, g.SCENE_H)):
        sys.exit("the installer's window did not appear")
    time.sleep(2.0)   # the scene settles
    p.click(g.LABEL_INSTALL)
    chooser = g.wait_dialog("Select Destination", 60)
    g.focus(chooser)
    time.sleep(1.0)
    g.type_text(ws.windows_path(dest))
    time.sleep(0.5)
    ox, oy = p.origin()
    start = time.monotonic()
    g.key("Return")
    g.wait_dialog_gone("Select Destination", 30)
    watcher = Watcher((ox, oy, g.SCENE_W, g.SCENE_H))
    first = None
    while True:
        n = count_files(dest)
        if first is None and n > 0:
            first = time.monotonic() - start
        if n >= files:
            break
        if not p.running():
            sys.exit("the installer ended during the run")
        time.sleep(0.05)
    written = time.monotonic() - start
    during = (watcher.longest, watcher.longest_at)   # while the files are written
    # The end line in the log box (read from the installer's side: under Wine the child controls
    # over the GL scene are not drawn).
    while not any("Done: " in child for child in log_texts()):
        if not p.running():
            sys.exit("the installer ended during the run")
        time.sleep(0.2)
    ended = time.monotonic() - start
    watcher.stop = True
    watcher.thread.join()
    p.activate()
    g.key("Escape")
    p.wait_exit(60)
    return first, written, ended, watcher, during




os.makedirs(work, exist_ok=True)
release = os.path.join(work, "release")
archive = os.path.join(work, "release-%d-%d.rar" % (files, kilobytes))
if not os.path.exists(archive):
    shutil.rmtree(release, ignore_errors=True)
    make_release(release, files, kilobytes, 11)
    subprocess.run([os.path.join(linux_build, "rarpack"), "-m3", "-q", "-t", "20200101", archive, release], check=True)
    shutil.rmtree(release, ignore_errors=True)
size_mb = os.path.getsize(archive) / 1e6

run_dir = os.path.join(work, "run")
shutil.rmtree(run_dir, ignore_errors=True)
os.makedirs(run_dir)
shutil.copy(os.path.abspath(exe) if exe else os.path.join(win_build, "kry-installer.exe"),
            os.path.join(run_dir, "kry-installer.exe"))
shutil.copy(os.path.join(win_build, "demo", "Ruvodir.nfo"), run_dir)
os.link(archive, os.path.join(run_dir, "ruvodir.rar"))
home = os.path.join(work, "home")
os.makedirs(home, exist_ok=True)
dest = os.path.join(work, "dest")
probe_exe = os.path.join(win_build, "tests", "wine", "gui", "wine_probe.exe")

ws.start(win_build)
g.set_desktop_colour()
print("release: %d files, archive %.1f MB (rarpack -m3)" % (files, size_mb))

rarx_best = None
for _ in range(rounds):
    shutil.rmtree(dest, ignore_errors=True)
    os.makedirs(dest)
    start = time.monotonic()
    subprocess.run(["wine", os.path.join(win_build, "rarx.exe"), "x", ws.windows_path(archive), ws.windows_path(dest)],
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
    wall = time.monotonic() - start
    rarx_best = wall if rarx_best is None else min(rarx_best, wall)
print("wine rarx.exe x:           %7.2f s wall (best of %d)" % (rarx_best, rounds))

best = None
for r in range(rounds):
    first, written, ended, watcher, during = installer_run(run_dir, dest, home)
    print("kry-installer.exe round %d: %7.2f s wall to the end line (last file at %.2f s, first at %.2f s); "
          "longest unchanged picture %.2f s from %.2f s while writing, %.2f s from %.2f s in all (%d samples)"
          % (r + 1, ended, written, first, during[0], during[1], watcher.longest, watcher.longest_at, watcher.samples))
    best = ended if best is None else min(best, ended)
print("installer / rarx.exe:      %7.2f" % (best / rarx_best))
shutil.rmtree(dest, ignore_errors=True)
