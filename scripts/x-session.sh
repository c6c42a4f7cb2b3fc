#!/usr/bin/env bash
# Runs a command inside a private X session for the gl and gui tests: an X server, the openbox
# window manager and a display that offers the 640x480 mode the installer's F1 switch asks for.
#
#   scripts/x-session.sh [--xvfb] [--no-wm] COMMAND [ARGS...]
#
# By default the server is Xorg with the dummy video driver: its display lists 1024x768 and
# 640x480 and really changes modes (Xvfb keeps no mode added with xrandr). --xvfb uses Xvfb
# instead, whose only mode is 1024x768 (for the "full screen not supported" path). --no-wm starts
# no window manager. DISPLAY is exported to the command; everything is torn down afterwards and
# the command's exit code is returned.
set -u
here="$(cd "$(dirname "$0")" && pwd)"
server=xorg
wm=1
while [ $# -gt 0 ]; do
  case "$1" in
    --xvfb) server=xvfb; shift ;;
    --no-wm) wm=0; shift ;;
    *) break ;;
  esac
done
[ $# -gt 0 ] || { echo "usage: $0 [--xvfb] [--no-wm] COMMAND [ARGS...]" >&2; exit 2; }

work="$(mktemp -d /tmp/kry-x.XXXXXX)"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT INT TERM

# The server picks its own display number (-displayfd): it takes the first number whose socket it
# can bind, which no other server can hold at the same time, and writes it once it accepts
# connections. Choosing a number here by looking for a free lock file raced with sessions started
# at the same moment: the second server failed to start, the second session ran on the first
# one's display, and each test's screenshots caught the other test's installer window lying over
# its own at the same spot (a log box "without its text", a progress strip "missing").
if [ "$server" = xorg ] && command -v Xorg >/dev/null; then
  Xorg -displayfd 3 -noreset -nolisten tcp -config "$here/x/dummy-xorg.conf" \
       -logfile "$work/xorg.log" 3>"$work/display" >"$work/server.out" 2>&1 &
else
  # -noreset, as for Xorg: without it the server resets whenever its last client leaves (the
  # xdpyinfo below), and a client connecting during the reset (the window manager, next) is
  # refused: "Failed to open the display".
  Xvfb -displayfd 3 -screen 0 1024x768x24 +extension RANDR -nolisten tcp -noreset \
       3>"$work/display" >"$work/server.out" 2>&1 &
fi
server_pid=$!
pids+=($server_pid)
number=
for i in $(seq 1 200); do
  number="$(head -n 1 "$work/display" 2>/dev/null)"
  [ -n "$number" ] && break
  kill -0 "$server_pid" 2>/dev/null || break
  sleep 0.05
done
[ -n "$number" ] || { echo "x-session: X server did not start" >&2; cat "$work/server.out" >&2; exit 2; }
export DISPLAY=":$number"
# The display must be this session's own server's: answering, and that server still running.
for i in $(seq 1 100); do
  xdpyinfo >/dev/null 2>&1 && break
  sleep 0.1
done
if ! xdpyinfo >/dev/null 2>&1 || ! kill -0 "$server_pid" 2>/dev/null; then
  echo "x-session: X server did not start" >&2; cat "$work/server.out" >&2; exit 2
fi

# The command starts once the window manager has taken the screen (on a busy machine that can take
# seconds): windows made before it would be taken on late, and activations asked for before it
# would go nowhere.
wm_pid=
if [ "$wm" = 1 ]; then
  openbox --sm-disable >"$work/openbox.out" 2>&1 &
  wm_pid=$!
  pids+=($wm_pid)
  deadline=$(( $(date +%s) + 60 ))
  until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; do
    if ! kill -0 "$wm_pid" 2>/dev/null || [ "$(date +%s)" -ge "$deadline" ]; then
      echo "x-session: the window manager did not start" >&2; cat "$work/openbox.out" >&2; exit 2
    fi
    sleep 0.1
  done
fi

export GSETTINGS_BACKEND=memory NO_AT_BRIDGE=1 LIBGL_ALWAYS_SOFTWARE=1
"$@"
rc=$?
# A window manager that ended during the command explains focus and keys gone astray: say so.
if [ -n "$wm_pid" ] && ! kill -0 "$wm_pid" 2>/dev/null; then
  echo "x-session: the window manager ended during the command:" >&2; cat "$work/openbox.out" >&2
fi
exit $rc
