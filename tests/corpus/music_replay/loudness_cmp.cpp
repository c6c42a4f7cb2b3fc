// loudness_cmp - compares two WAV renders of the same music as the peer comparison test does and
// prints the scores with the ten worst 10-second windows per side. A helper for looking into a
// song the peer table flags; not a test.
//
//   loudness_cmp A.wav B.wav
#include <cstdio>
#include <utility>

#include "loudness.h"

using namespace loudness;

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: loudness_cmp A.wav B.wav\n");
        return 2;
    }
    Bins a = WavBins(argv[1]), b = WavBins(argv[2]);
    Scores s = Compare(a, b);
    if (!s.ok) {
        std::fprintf(stderr, "loudness_cmp: %s\n", s.error.c_str());
        return 1;
    }
    std::printf("corr %.3f worst %.3f p95 %.2f dB balance %.3f dlen %.2f s lag %.2f s\n", s.corr, s.worst, s.p95,
                s.balance, s.lengthDelta, s.lagSeconds);
    int lag = int(s.lagSeconds * RATE / BIN_FRAMES + (s.lagSeconds >= 0 ? 0.5 : -0.5));
    long from = std::max(0L, long(-lag));
    long to = std::min(long(a.left.size()), long(b.left.size()) - lag);
    long points = (to - from) / CURVE_BINS;
    for (int side = 0; side < 2; side++) {
        std::vector<double> ca = Curve(side ? a.right : a.left, from, points);
        std::vector<double> cb = Curve(side ? b.right : b.left, from + lag, points);
        // Overall gain removed as the comparison does: the median difference of the curves.
        std::vector<double> diff(ca.size());
        for (size_t i = 0; i < ca.size(); i++)
            diff[i] = ca[i] - cb[i];
        double gain = Percentile(diff, 0.5);
        for (double& v : cb)
            v += gain;
        std::vector<std::pair<double, size_t>> windows;
        for (size_t w = 0; w + WINDOW_POINTS <= ca.size(); w += 10)
            windows.push_back({WindowScore(&ca[w], &cb[w], 0.0), w});
        std::sort(windows.begin(), windows.end());
        std::printf("%s side, worst windows (start s: corr):", side ? "right" : "left");
        for (size_t i = 0; i < windows.size() && i < 10; i++)
            std::printf(" %.0f:%.3f", windows[i].second * 0.1, windows[i].first);
        std::printf("\n");
    }
    return 0;
}
