#!/usr/bin/python3
# kit_test.py - a short journey of a kit-built Windows installer under Wine: kry-kit.exe (run under
# Wine, as a release maker on Windows runs it) builds the kit tests' release folder
# (tests/gui/kit_release.py) into <name>-windows.zip with the build's own kry-installer.exe as the
# stub; the installer from the zip opens its window under the new caption, shows the new skin
# (sample points), and installs the new archive byte for byte; Escape ends it with exit code 0.
#
#   x-session.sh kit_test.py WIN_BUILD_DIR SOURCE_DIR
import os
import subprocess
import sys
import time
import zipfile

sys.dont_write_bytecode = True   # no __pycache__ in the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "gui"))
import kry_gui as g
import kit_release as kr
import wine_session as ws

build_dir, source_dir, exe, report, work, home = g.setup("wine-kit", "kry-installer.exe")
kit = os.path.join(build_dir, "kry-kit.exe")
if not os.path.isfile(kit):
    report.skip("the build has no kry-kit.exe")
    report.finish(work)

ws.start(build_dir)


windows_path = ws.windows_path


release = os.path.join(work, "release")
goods = kr.write_release(release, source_dir)
kr.write_ini(release, False)
expected = g.tree_digest(goods)

report.step("kry-kit.exe build")
out = os.path.join(work, "out")
r = subprocess.run(["wine", kit, "build", windows_path(release), "-o", windows_path(out), "--stubs", windows_path(build_dir)],
                   stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=300)
for line in r.stdout.decode(errors="replace").splitlines():
    print("    kry-kit.exe | " + line)
report.require(r.returncode == 0, "kry-kit.exe build succeeds under Wine (exit %d)" % r.returncode)
package = os.path.join(out, kr.NAME + "-windows.zip")
report.require(os.path.isfile(package), "it wrote %s" % os.path.basename(package))
with zipfile.ZipFile(package) as z:
    names = sorted(z.namelist())
    want = sorted([kr.NAME + "/", kr.NAME + "/" + kr.NAME + ".exe", kr.NAME + "/goods.rar", kr.NAME + "/Umber.nfo"])
    report.check(names == want, "the zip holds the installer, the archive and the NFO in %s/ (%s)" % (kr.NAME, names))
    report.check(z.testzip() is None, "every entry of the zip is whole")
    z.extractall(os.path.join(work, "unpacked"))
run_dir = os.path.join(work, "unpacked", kr.NAME)

report.step("the installer under Wine")
g.TITLE = kr.CAPTION
g.set_desktop_colour()
p = g.Installer(["wine", os.path.join(run_dir, kr.NAME + ".exe")], run_dir, home, log_dir=work)
report.require(p.wait_window(90, size=(g.SCENE_W, g.SCENE_H)), "a window titled \"%s\" appears" % kr.CAPTION)


def skin_shown():
    image = p.window_image()
    return all(kr.close_enough(image.getpixel(pt)[:3], colour) for pt, colour in kr.SAMPLES)


report.check(g.wait_until(skin_shown, 30),
             "the new skin is drawn (sample points %s)" % [p.window_image().getpixel(pt)[:3] for pt, _ in kr.SAMPLES])

report.step("[INSTALL]")
dest = os.path.join(work, "dest")
os.makedirs(dest)
p.click(g.LABEL_INSTALL)
report.check(ws.choose(report, dest), "a typed folder and Return confirm it")
g.check_tree(report, dest, expected, 60,
             "the installed tree equals the release's folder byte for byte (%d entries)" % len(expected))

report.step("Escape")
time.sleep(1.0)
p.activate()
g.key("Escape")
rc = p.wait_exit(30)
report.check(rc == 0, "Escape ends the program with exit code 0 (got %s)" % rc)
report.finish(work)
