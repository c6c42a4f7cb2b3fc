#!/usr/bin/python3
# bench_kit.py - figures of the release kit: kry-kit build time for the demo release (its archive
# as built, and its folder packed by the kit) and for a release of about 200 MB; the stubs' sizes
# (stripped); the installer's start-up to its first window without a payload, with the demo's, and
# single-file with 200 MB inside it (the payload is checked whole before the window opens). Prints
# figures; fails on nothing but a broken build.
#
#   scripts/x-session.sh bench/kit/bench_kit.py BUILD_DIR SOURCE_DIR [ROUNDS]
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

build_dir, source_dir = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
rounds = int(sys.argv[3]) if len(sys.argv) > 3 else 5
kit = os.path.join(build_dir, "kry-kit")
work = tempfile.mkdtemp(prefix="kry-bench-kit-")


def timed(args, **kw):
    t = time.monotonic()
    subprocess.run(args, check=True, stdout=subprocess.DEVNULL, **kw)
    return time.monotonic() - t


def release(name, archive, single="no"):
    folder = os.path.join(work, name)
    subprocess.run([kit, "new", folder], check=True, stdout=subprocess.DEVNULL)
    ini = open(os.path.join(folder, "release.ini")).read()
    ini = ini.replace("archive = files ", "archive = %s " % archive).replace("name = MyRelease ", "name = %s " % name)
    ini = ini.replace("passphrase = ", "passphrase = hemlocks", 1).replace("single-file = no", "single-file = %s" % single)
    open(os.path.join(folder, "release.ini"), "w").write(ini)
    return folder


def build(folder, out):
    return timed([kit, "build", folder, "-o", out, "--stubs", build_dir])


def startup(exe, cwd):
    """Seconds from the start of the process to its window being viewable (median of rounds)."""
    times = []
    for _ in range(rounds):
        t = time.monotonic()
        p = subprocess.Popen([exe], cwd=cwd, env=dict(os.environ, SDL_AUDIODRIVER="dummy", HOME=work),
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        while True:
            out = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(p.pid)],
                                 stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True).stdout
            if out.strip():
                break
            if p.poll() is not None or time.monotonic() - t > 60:
                raise SystemExit("the installer %s did not open its window" % exe)
            time.sleep(0.01)
        times.append(time.monotonic() - t)
        p.kill()
        p.wait()
    return statistics.median(times)


def size(path):
    return os.path.getsize(path)


strip = os.path.join(work, "stubs")
os.makedirs(strip)
subprocess.run(["strip", "-o", os.path.join(strip, "kry-installer"), os.path.join(build_dir, "kry-installer")], check=True)
print("stub sizes: kry-installer %d bytes stripped (%d with debug information)"
      % (size(os.path.join(strip, "kry-installer")), size(os.path.join(build_dir, "kry-installer"))))
win = os.path.join(source_dir, "build-win", "kry-installer.exe")
if os.path.isfile(win):
    subprocess.run(["x86_64-w64-mingw32-strip", "-o", os.path.join(strip, "kry-installer.exe"), win], check=True)
    print("            kry-installer.exe %d bytes stripped (%d with debug information)"
          % (size(os.path.join(strip, "kry-installer.exe")), size(win)))

# The demo: its archive as the build packed it, and its folder packed by the kit.
demo = release("demo", "ruvodir.rar")
shutil.copy(os.path.join(build_dir, "demo", "ruvodir.rar"), demo)
demo_folder = release("demofolder", os.path.join(source_dir, "demo", "release"))
print("kit build, demo (ruvodir.rar as built): %.2f s" % build(demo, os.path.join(work, "out-demo")))
print("kit build, demo (demo/release packed by the kit): %.2f s" % build(demo_folder, os.path.join(work, "out-demofolder")))

# About 200 MB: incompressible files in a stored archive (as a release of JPEGs would be).
big_src = os.path.join(work, "bigsrc")
os.makedirs(big_src)
for i in range(20):
    with open(os.path.join(big_src, "part%02d.bin" % i), "wb") as f:
        f.write(os.urandom(10 * 1024 * 1024))
big = release("big", "big.rar")
subprocess.run([os.path.join(build_dir, "rarpack"), "-q", "-m0", os.path.join(big, "big.rar"), big_src], check=True)
shutil.rmtree(big_src)
print("kit build, 200 MB release (%d bytes archive): %.2f s" % (size(os.path.join(big, "big.rar")),
                                                               build(big, os.path.join(work, "out-big"))))
big1 = release("big1", "../big/big.rar", "yes")
print("kit build, 200 MB release single-file: %.2f s" % build(big1, os.path.join(work, "out-big1")))

# Start-up to the first window.
unpacked = os.path.join(work, "unpacked")
os.makedirs(unpacked)
subprocess.run(["tar", "-xzf", os.path.join(work, "out-demo", "demo-linux.tar.gz"), "-C", unpacked], check=True)
subprocess.run(["tar", "-xzf", os.path.join(work, "out-big1", "big1-linux.tar.gz"), "-C", unpacked], check=True)
print("start-up to the window (median of %d):" % rounds)
print("  the stub, no payload:            %.3f s" % startup(os.path.join(strip, "kry-installer"), os.path.join(build_dir, "demo")))
print("  the demo built by the kit:       %.3f s" % startup(os.path.join(unpacked, "demo", "demo"), os.path.join(unpacked, "demo")))
print("  200 MB single-file:              %.3f s" % startup(os.path.join(unpacked, "big1", "big1"), os.path.join(unpacked, "big1")))
shutil.rmtree(work, ignore_errors=True)
