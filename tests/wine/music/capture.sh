#!/usr/bin/env bash
# Runs a Windows program under Wine with a sound device whose output is recorded:
#   Wine's ALSA driver -> ALSA "file" plugin (writes every byte to KRY_CAPTURE_FILE)
#                      -> ALSA "pulse" plugin -> a private PulseAudio server's null sink.
# The null sink takes the samples at the real rate, so a player that polls its play position runs
# as on a sound card; the plain file plugin over a "null" slave would run several times too fast.
# Wine's own PulseAudio driver is kept away from the server (PULSE_SERVER points nowhere, see
# wine-env.sh), so Wine falls back to its ALSA driver and the device the .asoundrc here defines.
#
#   tests/wine/music/capture.sh WINE_RUN PREFIX PROGRAM.exe [ARGS...]
#
# The program finds the capture's path in KRY_CAPTURE_FILE. Everything lives in a temporary
# folder (HOME for ALSA's ~/.asoundrc, the server's socket and state) removed afterwards.
set -u
run="$1" prefix="$2"; shift 2
command -v pulseaudio >/dev/null || { echo "[  SKIPPED ] pulseaudio is not installed"; exit 0; }
work="$(mktemp -d "${TMPDIR:-/tmp}/kry-capture.XXXXXX")"
server_pid=
cleanup() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT INT TERM
mkdir -p "$work/home" "$work/runtime" "$work/state"
chmod 700 "$work/runtime"

cat > "$work/server.pa" <<PA
load-module module-null-sink sink_name=kry_capture rate=44100 channels=2 format=s16le
load-module module-native-protocol-unix socket=$work/pulse.sock auth-anonymous=1
PA
HOME="$work/home" XDG_RUNTIME_DIR="$work/runtime" PULSE_STATE_PATH="$work/state" PULSE_RUNTIME_PATH="$work/runtime" \
  pulseaudio -n -F "$work/server.pa" --daemonize=no --exit-idle-time=-1 --use-pid-file=no \
             --disallow-exit --log-target=file:"$work/server.log" >/dev/null 2>&1 &
server_pid=$!
for i in $(seq 1 50); do [ -S "$work/pulse.sock" ] && break; sleep 0.1; done
if [ ! -S "$work/pulse.sock" ]; then
  echo "capture: the PulseAudio server did not start"; cat "$work/server.log" 2>/dev/null; exit 1
fi

cat > "$work/home/.asoundrc" <<ALSA
pcm.!default {
  type file
  slave.pcm "kry_sink"
  file "$work/capture.raw"
  format "raw"
}
pcm.kry_sink {
  type pulse
  server "unix:$work/pulse.sock"
  device "kry_capture"
}
ctl.!default {
  type pulse
  server "unix:$work/pulse.sock"
}
ALSA

# Wine's audio driver runs inside the program's process, which reads HOME/.asoundrc.
HOME="$work/home" KRY_CAPTURE_FILE="$work/capture.raw" "$run" "$prefix" "$@"
rc=$?
# The Wine server this run started has no display; a window test after it must start its own.
WINEPREFIX="$prefix" wineserver -k 2>/dev/null
exit $rc
