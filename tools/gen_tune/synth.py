# Sample synthesis for the installer's background tune: band-limited single-cycle
# waveforms for the tonal instruments and decaying noise/tone drums, all rendered to
# signed 8-bit values. Pure functions over plain lists; run by gen_tune.py only.
# Everything is deterministic (own LFSR noise, no random module) so that the committed
# module can be rebuilt byte for byte.

import math

# Rates at which the replay plays a sample in Amiga frequency mode for a given 0-based
# note (finetune 0): 14317056 / period, with period = trunc(13.375 * 2^((132 - n) / 12)).
def amiga_period(note):
    return int(13.375 * 2.0 ** ((132 - note) / 12.0))


def play_rate(note):
    return 14317056.0 / amiga_period(note)


RATE_C4 = play_rate(48)   # ~8363 Hz
RATE_C5 = play_rate(60)   # ~16726 Hz


def to_s8(values, peak=118.0):
    """Scale floats so the largest magnitude becomes `peak`, round and clip to int8."""
    top = max(abs(v) for v in values) or 1.0
    out = []
    for v in values:
        s = int(round(v * peak / top))
        out.append(max(-128, min(127, s)))
    return out


def lanczos(k, kmax):
    # Sigma factor that tames the Gibbs ringing of a truncated Fourier series.
    if k == 0:
        return 1.0
    x = math.pi * k / (kmax + 1)
    return math.sin(x) / x


def additive_cycle(length, harmonics):
    """One cycle of `length` samples from a list of (k, amplitude, phase) partials."""
    out = []
    for i in range(length):
        t = i / length
        out.append(sum(a * math.sin(2.0 * math.pi * k * t + ph) for k, a, ph in harmonics))
    return out


def pulse_cycle(length, duty, kmax):
    # Fourier series of a pulse of width `duty` (0..1), DC removed, band-limited to kmax.
    parts = []
    for k in range(1, kmax + 1):
        a = 2.0 / (k * math.pi) * math.sin(k * math.pi * duty) * lanczos(k, kmax)
        # cos(2 pi k (t - duty/2)) written as a sine with a phase.
        parts.append((k, a, math.pi / 2.0 - 2.0 * math.pi * k * duty / 2.0))
    return additive_cycle(length, parts)


def saw_cycle(length, kmax):
    parts = [(k, ((-1) ** (k + 1)) / k * lanczos(k, kmax), 0.0) for k in range(1, kmax + 1)]
    return additive_cycle(length, parts)


def triangle_cycle(length, kmax):
    parts = []
    for k in range(1, kmax + 1, 2):
        sign = 1.0 if (k // 2) % 2 == 0 else -1.0
        parts.append((k, sign / (k * k), 0.0))
    return additive_cycle(length, parts)


class Lfsr:
    """15-bit Galois LFSR, the noise source of many sound chips; gives values in -1..1."""

    def __init__(self, seed):
        self.state = seed & 0x7FFF or 1

    def bit(self):
        lsb = self.state & 1
        self.state >>= 1
        if lsb:
            self.state ^= 0x6000
        return lsb

    def value(self):
        # Eight bits per value give a flat, white-ish spectrum.
        v = 0
        for _ in range(8):
            v = (v << 1) | self.bit()
        return (v - 127.5) / 127.5


# --- tonal instruments: one cycle of 32 values plays C-4 at the C-4 rate (8363/32 Hz) ---

def lead_wave():
    # Square with a touch of saw: the hollow chip lead, slightly warmer than a bare square.
    sq = pulse_cycle(32, 0.5, 15)
    sw = saw_cycle(32, 15)
    return to_s8([a + 0.25 * b for a, b in zip(sq, sw)], peak=112)


def arp_wave():
    # Narrow pulse: the bright, nasal voice that carries the fast chord arpeggios.
    return to_s8(pulse_cycle(32, 0.25, 15), peak=112)


def pad_wave():
    # Soft: fundamental with gentle upper partials, close to a rounded triangle.
    parts = [(1, 1.0, 0.0), (2, 0.28, 0.4), (3, 0.16, 0.0), (4, 0.06, 1.1), (5, 0.05, 0.0)]
    return to_s8(additive_cycle(32, parts), peak=112)


def echo_wave():
    # Band-limited saw for the intro and breakdown counter-melody.
    return to_s8(saw_cycle(32, 14), peak=108)


def bass_wave():
    # 64 values per cycle (played an octave up through the relative note) so that low
    # notes keep enough harmonics: triangle body plus some saw bite.
    tri = triangle_cycle(64, 31)
    sw = saw_cycle(64, 24)
    return to_s8([a + 0.35 * b for a, b in zip(tri, sw)], peak=116)


# --- drums: one-shot, rendered at the rate of the note they are written with ---

def kick(rate=RATE_C4, seconds=0.23):
    n = int(rate * seconds)
    out, phase = [], 0.0
    for i in range(n):
        t = i / rate
        f = 44.0 + 150.0 * math.exp(-t / 0.028)
        phase += 2.0 * math.pi * f / rate
        amp = math.exp(-t / 0.11)
        body = math.tanh(1.8 * math.sin(phase)) * amp
        click = 0.5 * math.exp(-t / 0.0025)
        out.append(body + click * (1.0 if i % 2 == 0 else -0.4))
    # Short fade at the very end so the one-shot stops without a step.
    for i in range(64):
        out[n - 1 - i] *= i / 64.0
    return to_s8(out, peak=124)


def snare(rate=RATE_C5, seconds=0.17):
    n = int(rate * seconds)
    noise = Lfsr(0x1ACE)
    out, phase, prev = [], 0.0, 0.0
    for i in range(n):
        t = i / rate
        f = 180.0 + 70.0 * math.exp(-t / 0.012)
        phase += 2.0 * math.pi * f / rate
        tone = math.sin(phase) * math.exp(-t / 0.045)
        nz = noise.value()
        bright = nz - 0.55 * prev          # mild high-pass: crisp rather than hissy
        prev = nz
        rattle = bright * (0.85 * math.exp(-t / 0.055) + 0.15 * math.exp(-t / 0.012))
        out.append(0.8 * tone + rattle)
    for i in range(96):
        out[n - 1 - i] *= i / 96.0
    return to_s8(out, peak=122)


def hihat(rate=RATE_C5, seconds=0.15):
    # Noise through a first difference (high-pass) mixed with six inharmonic squares,
    # the classic metallic hat; long tail for the open hat, cut short by ECx for closed.
    n = int(rate * seconds)
    noise = Lfsr(0x3D55)
    freqs = [2050.0, 3110.0, 3570.0, 4640.0, 5300.0, 6120.0]
    out, prev = [], 0.0
    for i in range(n):
        t = i / rate
        nz = noise.value()
        hp = nz - prev
        prev = nz
        metal = sum(1.0 if math.sin(2.0 * math.pi * f * t) >= 0 else -1.0 for f in freqs) / 6.0
        env = 0.75 * math.exp(-t / 0.045) + 0.25 * math.exp(-t / 0.010)
        out.append((0.8 * hp + 0.35 * metal) * env)
    for i in range(96):
        out[n - 1 - i] *= i / 96.0
    return to_s8(out, peak=110)
