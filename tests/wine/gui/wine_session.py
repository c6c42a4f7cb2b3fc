# wine_session.py - what every Wine GUI test does first and the one dialog each of them drives:
# the build's own Wine prefix and environment on this test display, and the "Select Destination"
# chooser answered with a typed folder.
#
# Runs in the test script's process; checks go to the script's Report.
import atexit
import os
import subprocess
import time

import kry_gui as g

WINE_SCRIPTS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")


def start(build_dir):
    """The build's own prefix (made once by wine-prefix.sh) and the environment every Wine run uses,
    put into this process's environment; a Wine server left from an earlier run (it holds that
    run's display, or none) is stopped first, and none is left behind. Returns the prefix."""
    prefix = os.path.join(build_dir, "wine-prefix")
    subprocess.run(["bash", os.path.join(WINE_SCRIPTS, "wine-prefix.sh"), prefix], check=True, timeout=300)
    env_lines = subprocess.run(["bash", "-c", '. "$1" "$2" && env -0', "-", os.path.join(WINE_SCRIPTS, "wine-env.sh"),
                                prefix], stdout=subprocess.PIPE, check=True).stdout.decode().split("\0")
    wine_env = dict(line.split("=", 1) for line in env_lines if "=" in line)
    os.environ.update({k: v for k, v in wine_env.items() if k.startswith(("WINE", "PULSE"))})
    subprocess.run(["wineserver", "-k"], stderr=subprocess.DEVNULL)
    subprocess.run(["wineserver", "-w"], stderr=subprocess.DEVNULL, timeout=60)
    atexit.register(lambda: subprocess.run(["wineserver", "-k"], stderr=subprocess.DEVNULL))
    return prefix


def windows_path(path):
    """Wine's drive Z: is the Unix root."""
    return "Z:" + path.replace("/", "\\")


def choose(report, folder, behind=None):
    """Drives the open "Select Destination" chooser: the typed folder and Return. Returns whether
    the chooser took it (closed). behind(chooser), if given, runs first, while the chooser is open."""
    chooser = g.wait_dialog("Select Destination", 30)
    report.require(chooser, "[INSTALL] opens \"Select Destination\"")
    if behind:
        behind(chooser)
    for attempt in range(3):
        g.focus(chooser)
        time.sleep(1.0 + attempt)
        g.type_text(windows_path(folder))
        time.sleep(0.5)
        g.key("Return")
        if g.wait_dialog_gone("Select Destination", 5.0):
            return True
        print("    (the chooser is still open after attempt %d)" % (attempt + 1))
        g.key("ctrl+a", "BackSpace")
    return bool(g.wait_dialog_gone("Select Destination", 5))
