# Sourced: the environment every Wine run of the Windows build uses, for the prefix given as $1.
#   WINEPREFIX   the build folder's own prefix (never the user's ~/.wine)
#   WINEDEBUG    quiet: Wine's own diagnostics would mix with the programs' output (KRY_WINEDEBUG
#                overrides it when looking into a failure)
#   PULSE_SERVER Wine's PulseAudio driver finds no server, so sound goes to its ALSA driver (which
#                the music capture points at a recording sink) or to no device at all
export WINEPREFIX="$1"
export WINEDEBUG="${KRY_WINEDEBUG:--all}"
export WINEARCH=win64
export PULSE_SERVER="${KRY_WINE_PULSE_SERVER:-unix:/nonexistent}"
