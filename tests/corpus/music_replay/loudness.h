// loudness.h - loudness-envelope comparison of two renders of the same music, for the peer
// comparison test and the loudness_cmp helper: 10 ms energy bins per side read from a 16-bit
// stereo 44100 Hz WAV, aligned by the best correlation of their loudness, then compared as 100 ms
// loudness curves in dB. Test-only; allocates std::vectors.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace loudness {

namespace fs = std::filesystem;

constexpr int RATE = 44100;
constexpr int BIN_FRAMES = 441;   // 10 ms
constexpr int CURVE_BINS = 10;    // 100 ms per loudness point
constexpr int WINDOW_POINTS = 100;  // 10 s
constexpr int MAX_LAG_BINS = 300;   // alignment searched within +-3 s
constexpr double FLOOR_DB = 60.0;   // curves are floored this far below their loud level
struct Bins {
    int64_t frames = 0;
    std::vector<double> left, right;  // mean square per 10 ms bin, in full-scale units
    bool ok = false;
    std::string error;
};

inline uint32_t U32(const unsigned char* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24); }
inline uint16_t U16(const unsigned char* p) { return uint16_t(p[0] | (p[1] << 8)); }

// Reads a 16-bit stereo 44100 Hz WAV into 10 ms energy bins.
inline Bins WavBins(const fs::path& path)
{
    Bins b;
    std::ifstream in(path, std::ios::binary);
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) || std::memcmp(bytes.data() + 8, "WAVE", 4)) {
        b.error = "not a WAV file";
        return b;
    }
    size_t pos = 12, dataAt = 0, dataBytes = 0;
    bool formatOk = false;
    while (pos + 8 <= bytes.size()) {
        uint32_t size = U32(&bytes[pos + 4]);
        if (!std::memcmp(&bytes[pos], "fmt ", 4) && pos + 24 <= bytes.size())
            formatOk = U16(&bytes[pos + 8]) == 1 && U16(&bytes[pos + 10]) == 2 && U32(&bytes[pos + 12]) == RATE &&
                       U16(&bytes[pos + 22]) == 16;
        if (!std::memcmp(&bytes[pos], "data", 4)) {
            dataAt = pos + 8;
            dataBytes = std::min<size_t>(size, bytes.size() - dataAt);
            break;
        }
        pos += 8 + size + (size & 1);
    }
    if (!formatOk || !dataAt) {
        b.error = "not 16-bit stereo 44100 Hz PCM";
        return b;
    }
    b.frames = int64_t(dataBytes / 4);
    const double scale = 1.0 / (32768.0 * 32768.0);
    for (int64_t f0 = 0; f0 < b.frames; f0 += BIN_FRAMES) {
        int64_t n = std::min<int64_t>(BIN_FRAMES, b.frames - f0);
        double l = 0, r = 0;
        for (int64_t f = f0; f < f0 + n; f++) {
            const unsigned char* p = &bytes[dataAt + size_t(f) * 4];
            double sl = int16_t(U16(p)), sr = int16_t(U16(p + 2));
            l += sl * sl;
            r += sr * sr;
        }
        b.left.push_back(l * scale / double(n));
        b.right.push_back(r * scale / double(n));
    }
    b.ok = true;
    return b;
}

inline bool SaveBins(const fs::path& p, const Bins& b)
{
    std::ofstream out(p, std::ios::binary);
    uint64_t n = b.left.size();
    out.write(reinterpret_cast<const char*>(&b.frames), sizeof b.frames);
    out.write(reinterpret_cast<const char*>(&n), sizeof n);
    out.write(reinterpret_cast<const char*>(b.left.data()), std::streamsize(n * sizeof(double)));
    out.write(reinterpret_cast<const char*>(b.right.data()), std::streamsize(n * sizeof(double)));
    return bool(out);
}

inline bool LoadBins(const fs::path& p, Bins& b)
{
    std::ifstream in(p, std::ios::binary);
    uint64_t n = 0;
    if (!in.read(reinterpret_cast<char*>(&b.frames), sizeof b.frames) || !in.read(reinterpret_cast<char*>(&n), sizeof n) ||
        n > 100000000)
        return false;
    b.left.resize(n);
    b.right.resize(n);
    in.read(reinterpret_cast<char*>(b.left.data()), std::streamsize(n * sizeof(double)));
    in.read(reinterpret_cast<char*>(b.right.data()), std::streamsize(n * sizeof(double)));
    b.ok = bool(in);
    return b.ok;
}

inline double Db(double meanSquare) { return 10.0 * std::log10(meanSquare + 1e-14); }

inline double Pearson(const double* a, const double* b, size_t n, double* stdA = nullptr, double* stdB = nullptr)
{
    if (n < 2)
        return 1.0;
    double ma = 0, mb = 0;
    for (size_t i = 0; i < n; i++) {
        ma += a[i];
        mb += b[i];
    }
    ma /= double(n);
    mb /= double(n);
    double sab = 0, saa = 0, sbb = 0;
    for (size_t i = 0; i < n; i++) {
        sab += (a[i] - ma) * (b[i] - mb);
        saa += (a[i] - ma) * (a[i] - ma);
        sbb += (b[i] - mb) * (b[i] - mb);
    }
    if (stdA)
        *stdA = std::sqrt(saa / double(n));
    if (stdB)
        *stdB = std::sqrt(sbb / double(n));
    if (saa <= 0 || sbb <= 0)
        return saa == sbb ? 1.0 : 0.0;
    return sab / std::sqrt(saa * sbb);
}

inline double Percentile(std::vector<double> v, double q)
{
    if (v.empty())
        return 0;
    size_t k = size_t(q * double(v.size() - 1) + 0.5);
    std::nth_element(v.begin(), v.begin() + long(k), v.end());
    return v[k];
}

// Loudness in dB per bin of the two sides together, for alignment.
inline std::vector<double> MonoDb(const Bins& b)
{
    std::vector<double> out(b.left.size());
    for (size_t i = 0; i < out.size(); i++)
        out[i] = std::max(Db(b.left[i] + b.right[i]), -100.0);
    return out;
}

// Lag (in bins) of b against a that correlates their loudness best: b[i + lag] ~ a[i].
inline int BestLag(const Bins& a, const Bins& b)
{
    std::vector<double> da = MonoDb(a), db = MonoDb(b);
    int best = 0;
    double bestCorr = -2;
    for (int lag = -MAX_LAG_BINS; lag <= MAX_LAG_BINS; lag++) {
        long from = std::max(0L, long(-lag));
        long to = std::min(long(da.size()), long(db.size()) - lag);
        if (to - from < 100)
            continue;
        double c = Pearson(&da[size_t(from)], &db[size_t(from + lag)], size_t(to - from));
        if (c > bestCorr + 1e-9) {
            bestCorr = c;
            best = lag;
        }
    }
    return best;
}

// 100 ms loudness curve in dB of one side over bins [from, from + points * CURVE_BINS).
inline std::vector<double> Curve(const std::vector<double>& bins, long from, long points)
{
    std::vector<double> out(static_cast<size_t>(points));
    for (long p = 0; p < points; p++) {
        double sum = 0;
        for (long k = 0; k < CURVE_BINS; k++)
            sum += bins[size_t(from + p * CURVE_BINS + k)];
        out[size_t(p)] = Db(sum / CURVE_BINS);
    }
    // Floor far below the loud parts, so silence and near-silence count as equal.
    double loud = Percentile(out, 0.99);
    for (double& v : out)
        v = std::max(v, loud - FLOOR_DB);
    return out;
}

struct Scores {
    bool ok = false;
    std::string error;
    double corr = 0, worst = 0, p95 = 0, balance = 0, lengthDelta = 0, lagSeconds = 0;
    bool Pass() const
    {
        return ok && corr >= 0.97 && worst >= 0.9 && p95 <= 1.5 && balance <= 0.1 && lengthDelta <= 0.2;
    }
};

// A 10-second window agrees when its loudness curves correlate, or when their levels agree to
// within the same tolerance the 95th percentile asks for: a held chord or a near-flat passage
// varies too little for its correlation to mean anything. Score = the larger of the correlation
// and 1 - RMS deviation / 15 dB (so 1.5 dB of deviation scores 0.9).
inline double WindowScore(const double* a, const double* b, double gain)
{
    double c = Pearson(a, b, WINDOW_POINTS);
    double sum = 0;
    for (int i = 0; i < WINDOW_POINTS; i++)
        sum += (a[i] - b[i] - gain) * (a[i] - b[i] - gain);
    double rmsd = std::sqrt(sum / WINDOW_POINTS);
    return std::max(c, 1.0 - rmsd / 15.0);
}

struct SideScores {
    double corr, worst, p95;
};

inline SideScores CompareSide(const std::vector<double>& a, const std::vector<double>& b)
{
    SideScores s{};
    s.corr = Pearson(a.data(), b.data(), a.size());
    double floorA = *std::min_element(a.begin(), a.end());
    double floorB = *std::min_element(b.begin(), b.end());
    std::vector<double> both, either;
    for (size_t i = 0; i < a.size(); i++)
        if (a[i] > floorA + 1 && b[i] > floorB + 1)
            both.push_back(a[i] - b[i]);
    double gain = Percentile(both, 0.5);
    for (size_t i = 0; i < a.size(); i++)
        if (a[i] > floorA + 1 || b[i] > floorB + 1)
            either.push_back(std::fabs(a[i] - b[i] - gain));
    s.p95 = Percentile(either, 0.95);
    s.worst = 1.0;
    for (size_t w = 0; w + WINDOW_POINTS <= a.size(); w += 10)
        s.worst = std::min(s.worst, WindowScore(&a[w], &b[w], gain));
    return s;
}

inline double Balance(const Bins& b, long from, long to)
{
    double l = 0, r = 0;
    for (long i = from; i < to; i++) {
        l += b.left[size_t(i)];
        r += b.right[size_t(i)];
    }
    return l + r > 0 ? (l - r) / (l + r) : 0.0;
}

inline Scores Compare(const Bins& a, const Bins& b)
{
    Scores s;
    if (!a.ok || !b.ok) {
        s.error = !a.ok ? a.error : b.error;
        return s;
    }
    int lag = BestLag(a, b);
    long from = std::max(0L, long(-lag));
    long to = std::min(long(a.left.size()), long(b.left.size()) - lag);
    long points = (to - from) / CURVE_BINS;
    if (points < WINDOW_POINTS / 10) {
        s.error = "renders too short to compare";
        return s;
    }
    SideScores sides[2];
    for (int side = 0; side < 2; side++) {
        const std::vector<double>& ba = side ? a.right : a.left;
        const std::vector<double>& bb = side ? b.right : b.left;
        sides[side] = CompareSide(Curve(ba, from, points), Curve(bb, from + lag, points));
    }
    s.ok = true;
    s.corr = std::min(sides[0].corr, sides[1].corr);
    s.worst = std::min(sides[0].worst, sides[1].worst);
    s.p95 = std::max(sides[0].p95, sides[1].p95);
    long end = from + points * CURVE_BINS;
    s.balance = std::fabs(Balance(a, from, end) - Balance(b, from + lag, end + lag));
    s.lengthDelta = std::fabs(double(a.frames - b.frames)) / RATE;
    s.lagSeconds = lag * double(BIN_FRAMES) / RATE;
    return s;
}

}  // namespace loudness
