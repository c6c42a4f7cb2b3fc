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

# A free display number: no lock file and no socket.
display=
for n in $(seq 90 140); do
  if [ ! -e "/tmp/.X$n-lock" ] && [ ! -e "/tmp/.X11-unix/X$n" ]; then display=":$n"; break; fi
done
[ -n "$display" ] || { echo "x-session: no free display" >&2; exit 2; }

work="$(mktemp -d /tmp/kry-x.XXXXXX)"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT INT TERM

if [ "$server" = xorg ] && command -v Xorg >/dev/null; then
  Xorg "$display" -noreset -nolisten tcp -config "$here/x/dummy-xorg.conf" \
       -logfile "$work/xorg.log" >"$work/server.out" 2>&1 &
else
  Xvfb "$display" -screen 0 1024x768x24 +extension RANDR -nolisten tcp >"$work/server.out" 2>&1 &
fi
pids+=($!)
export DISPLAY="$display"
for i in $(seq 1 100); do
  xdpyinfo >/dev/null 2>&1 && break
  sleep 0.1
done
xdpyinfo >/dev/null 2>&1 || { echo "x-session: X server did not start" >&2; cat "$work/server.out" >&2; exit 2; }

if [ "$wm" = 1 ]; then
  openbox --sm-disable >"$work/openbox.out" 2>&1 &
  pids+=($!)
  for i in $(seq 1 50); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
    sleep 0.1
  done
fi

export GSETTINGS_BACKEND=memory NO_AT_BRIDGE=1 LIBGL_ALWAYS_SOFTWARE=1
"$@"
rc=$?
exit $rc
