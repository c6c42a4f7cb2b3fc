#!/usr/bin/python3
# bench_release.py - a whole release unpacked as users run it: `rarx x` and the installer's own
# run (`bench_install --run`, the program's install without its window) next to `unar` (and
# `unrar`/`7z` where installed) on the same archives, each a whole process writing every file to
# disk. The figure is CPU seconds (user + system of the process, best of ROUNDS), the fair one on
# a shared machine; wall seconds are printed beside it. Prints figures and ratios; never fails on
# speed.
#
# The release (~MB megabytes, default 200) is made once into WORK: a quarter each of text, log
# lines, random bytes and patterned bytes, in ~30 KB files with a 2 MB one every 300 files, packed
# by rarpack -m3 as it is and solid. The same seed gives the same release.
#
#   python3 bench/rar/bench_release.py BUILD_DIR [--mb MB] [--rounds N] [--work DIR]
import os
import random
import resource
import shutil
import subprocess
import sys
import time

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from bench_common import take_option

args = sys.argv[1:]


megabytes = int(take_option(args, "--mb", "200"))
rounds = int(take_option(args, "--rounds", "3"))
work = os.path.abspath(take_option(args, "--work", "/tmp/kry-bench-release"))
build = os.path.abspath(args[0] if args else "build")
rarx = os.path.join(build, "rarx")
rarpack = os.path.join(build, "rarpack")
bench_install = os.path.join(build, "bench", "bench_install")

WORDS = ("pixel artpack release KRY ruvodir greetings palette logo font sketch the and of a to in is for "
         "with demo scene music tracker").split()


def make_release(root):
    rng = random.Random(7)
    total = n = 0
    kinds = ("text", "log", "random", "pattern")
    while total < megabytes * 1000000:
        kind = kinds[n % 4]
        folder = os.path.join(root, kind, "d%02d" % (n % 40))
        os.makedirs(folder, exist_ok=True)
        size = 2000000 if n % 300 == 0 else rng.choice((2000, 8000, 15000, 30000, 60000))
        if kind == "text":
            lines, got = [], 0
            while got < size:
                line = " ".join(rng.choices(WORDS, k=rng.randint(5, 14))) + "\r\n"
                lines.append(line)
                got += len(line)
            data = "".join(lines).encode()[:size]
        elif kind == "log":
            lines, got, t = [], 0, 1000000 + n * 37
            while got < size:
                t += rng.randint(1, 9)
                line = "2026-12-%02d %02d:%02d:%02d [%s] worker-%d handled request %d in %d ms\n" % (
                    t % 28 + 1, t // 3600 % 24, t // 60 % 60, t % 60, rng.choice(("INFO", "WARN", "DEBUG")),
                    t % 7, t, rng.randint(1, 900))
                lines.append(line)
                got += len(line)
            data = "".join(lines).encode()[:size]
        elif kind == "random":
            data = rng.randbytes(size)
        else:
            block = bytes((j * j + n) & 0xFF for j in range(4096))
            data = (block * (size // 4096 + 1))[:size]
        with open(os.path.join(folder, "f%05d.%s" % (n, kind[:3])), "wb") as f:
            f.write(data)
        total += size
        n += 1
    return n, total


def cpu_of(command, out):
    """Best (CPU s, wall s) of a whole process over the rounds, each into an empty folder."""
    best = None
    for _ in range(rounds):
        shutil.rmtree(out, ignore_errors=True)
        os.makedirs(out)
        before = resource.getrusage(resource.RUSAGE_CHILDREN)
        start = time.monotonic()
        done = subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, cwd=out)
        wall = time.monotonic() - start
        after = resource.getrusage(resource.RUSAGE_CHILDREN)
        if done.returncode != 0:
            return None
        cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
        if best is None or cpu < best[0]:
            best = (cpu, wall)
    shutil.rmtree(out, ignore_errors=True)
    return best


os.makedirs(work, exist_ok=True)
release = os.path.join(work, "release")
archives = {"plain": os.path.join(work, "release.rar"), "solid": os.path.join(work, "release-solid.rar")}
stamp = os.path.join(work, "made-%d" % megabytes)
if not os.path.exists(stamp):
    shutil.rmtree(release, ignore_errors=True)
    files, total = make_release(release)
    for kind, path in archives.items():
        if os.path.exists(path):
            os.remove(path)
        subprocess.run([rarpack, "-q", "-t", "20261216"] + (["-s"] if kind == "solid" else []) + [path, release],
                       check=True)
    with open(stamp, "w") as f:
        f.write("%d %d\n" % (files, total))
files, total = (int(v) for v in open(stamp).read().split())

print("A release of %d files, %.1f MB, unpacked whole (CPU s = user + system, best of %d):" %
      (files, total / 1e6, rounds))
peers = [("unar", lambda a, o: ["unar", "-q", "-f", "-o", o, a])]
if shutil.which("unrar"):
    peers.append(("unrar", lambda a, o: ["unrar", "x", "-inul", a, o + "/"]))
if shutil.which("7z"):
    peers.append(("7z", lambda a, o: ["7z", "x", "-bd", "-y", "-o" + o, a]))
for kind, archive in archives.items():
    print("  %s archive, %.1f MB:" % (kind, os.path.getsize(archive) / 1e6))
    out = os.path.join(work, "out")
    ours = cpu_of([rarx, "x", archive, out], out)
    if ours is None:
        print("    rarx x failed")
        continue
    print("    %-8s %6.2f CPU s %6.2f wall s" % ("rarx x", ours[0], ours[1]))
    # The installer's own run (list, check, unpack and write every entry, log), as a process.
    run = cpu_of([bench_install, "--run", archive, out], out) if os.path.exists(bench_install) else None
    if run:
        print("    %-8s %6.2f CPU s %6.2f wall s   (the install run, bench_install --run)" % ("install", run[0], run[1]))
    for name, command in peers:
        if not shutil.which(name):
            print("    %-8s not installed" % name)
            continue
        theirs = cpu_of(command(archive, out), out)
        if theirs is None:
            print("    %-8s failed on this archive" % name)
            continue
        print("    %-8s %6.2f CPU s %6.2f wall s   %s / rarx = %.2f (CPU), %.2f (wall)" %
              (name, theirs[0], theirs[1], name, theirs[0] / ours[0], theirs[1] / ours[1]) +
              ("; %s / install = %.2f (CPU)" % (name, theirs[0] / run[0]) if run else ""))
