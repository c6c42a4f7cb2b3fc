#!/usr/bin/python3
# Listening aid for the tune: reads a 16-bit stereo WAV render (openmpt123, xmp or the
# program's own xmrender) and prints peak and RMS level per order position, so silent
# orders, clipping and level jumps at the loop stand out. Standard library only.
#
#   /usr/bin/python3 tools/gen_tune/levels.py render.wav [seconds_per_order=5.12] [skip=0]

import array
import math
import sys
import wave


def db(x):
    return 20.0 * math.log10(x) if x > 0 else float("-inf")


def main():
    path = sys.argv[1]
    span = float(sys.argv[2]) if len(sys.argv) > 2 else 5.12
    skip = float(sys.argv[3]) if len(sys.argv) > 3 else 0.0
    with wave.open(path, "rb") as w:
        assert w.getsampwidth() == 2 and w.getnchannels() == 2, "need 16-bit stereo"
        rate = w.getframerate()
        pcm = array.array("h", w.readframes(w.getnframes()))
    if sys.byteorder == "big":
        pcm.byteswap()
    frames = len(pcm) // 2
    step = int(round(span * rate))
    start = int(round(skip * rate))
    print("%s: %.2f s, %d Hz" % (path, frames / rate, rate))
    print("order   peak dBFS   rms dBFS   clipped")
    order, top, silent = 0, 0, []
    for at in range(start, frames, step):
        part = pcm[2 * at: 2 * min(frames, at + step)]
        if len(part) < 2 * rate // 10:
            break
        peak = max(abs(min(part)), max(part))
        rms = math.sqrt(sum(v * v for v in part) / len(part))
        clipped = sum(1 for v in part if v >= 32767 or v <= -32768)
        top = max(top, peak)
        if rms < 30:
            silent.append(order)
        print("%5d   %9.1f   %8.1f   %7d" % (order, db(peak / 32768.0), db(rms / 32768.0), clipped))
        order += 1
    print("overall peak %.1f dBFS; silent orders: %s" % (db(top / 32768.0), silent or "none"))


if __name__ == "__main__":
    main()
