// fountain_raster.cpp - the particle fountain rasterised in software (see fountain_raster.h).
//
// The picture has to look like the squares the GL draws, and where the fountain is drawn in
// software anyway (Mesa's llvmpipe) that means its arithmetic, which is ours to follow as GL's
// rules leave it room:
//   - texture coordinates are interpolated with perspective at pixel centres;
//   - the level of detail is taken once per 2 x 2 block of window pixels, from the differences of
//     s and t across the block's first row and column (in texels), squared: half of a base-2
//     logarithm read straight off the float (exponent plus mantissa - 1); above 0 it minifies;
//   - a bilinear sample works in 8.8 fixed point: the coordinate times 256 times the level's size,
//     rounded, less 128; the texel index is its top bits (wrapping), the weight its low 8 bits,
//     and each blend is a + (w (b - a) + 128) / 256, rounded down; two levels blend the same way
//     with the level of detail's fraction in 256ths;
//   - the colour scales the 8-bit result and the sum is rounded to 8 bits, ties to even.
// Left to chance are a pixel on a square's very edge (the glow is black there) and a tie in the
// rounding of a green half (the GL's interpolated 0.5 is a hair off either way): one level apart.
//
// User-interface thread only. Owns the wide fill's queue of runs (a fixed array, emptied before
// FillFountain returns); nothing is allocated while filling.
#include "scene/fountain_raster.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/processor.h"
#include "scene/particles.h"

#if defined(KRY_CAN_ASK_AVX2)
#include <immintrin.h>
#define KRY_FOUNTAIN_AVX2 1
bool FillFountainWide = ProcessorHasAvx2();
#else
bool FillFountainWide = false;
#endif

bool StartGlowLevels(GlowLevels* glow, int size)
{
    glow->size = 0;
    glow->levelCount = 0;
    glow->grey = true;
    if (size < 1 || size > GLOW_MAX_SIZE || (size & (size - 1)) != 0)
        return false;
    glow->size = size;
    int levels = 1;
    while ((size >> (levels - 1)) > 1)
        levels++;
    glow->levelCount = levels;
    for (int level = 0; level < levels; level++) {
        int n = size >> level;
        glow->red[level].assign((size_t)(n + 2) * (n + 2), 0);
        glow->quads[level].assign((size_t)(n + 2) * (n + 2), 0);
        glow->green[level].assign((size_t)(n + 2) * (n + 2), 0);
    }
    return true;
}

void SetGlowLevel(GlowLevels* glow, int level, const uint8_t* rgb)
{
    if (level < 0 || level >= glow->levelCount)
        return;
    int n = glow->size >> level;
    int stride = n + 2;
    uint8_t* red = glow->red[level].data();
    uint8_t* green = glow->green[level].data();
    // Bordered row r and column c hold texel ((r - 1) mod n, (c - 1) mod n).
    for (int r = 0; r < stride; r++) {
        int lit[2] = {stride, -1};
        for (int c = 0; c < stride; c++) {
            int row = (r - 1 + n) % n, col = (c - 1 + n) % n;
            const uint8_t* texel = rgb + ((size_t)row * n + col) * 3;
            red[r * stride + c] = texel[0];
            green[r * stride + c] = texel[1];
            if (texel[0] != texel[1])
                glow->grey = false;
            if (texel[0] || texel[1]) {
                lit[0] = std::min(lit[0], c);
                lit[1] = c;
            }
        }
        glow->litFrom[level][r] = (int16_t)lit[0];
        glow->litTo[level][r] = (int16_t)lit[1];
    }
    uint32_t* quads = glow->quads[level].data();
    for (int r = 0; r <= n; r++)
        for (int c = 0; c <= n; c++) {
            const uint8_t* at = red + r * stride + c;
            quads[r * stride + c] =
                (uint32_t)at[0] | (uint32_t)at[1] << 8 | (uint32_t)at[stride] << 16 | (uint32_t)at[stride + 1] << 24;
        }
}

void SizeFountainPicture(FountainPicture* picture, int width, int height, int windowX, int windowY,
                         int windowHeight)
{
    picture->windowX = windowX;
    picture->windowY = windowY;
    picture->windowHeight = windowHeight;
    width = std::max(width, 0);
    height = std::max(height, 0);
    picture->width = width;
    picture->height = height;
    // Black; the buffer keeps its storage when the size is the same.
    picture->pixels.assign(((size_t)width * height + FOUNTAIN_PICTURE_SLACK) * 4, 0);
    picture->x0 = picture->y0 = picture->x1 = picture->y1 = 0;
}

namespace {

// a + w (b - a) / 256, rounded, for 8-bit values and a weight of 0..255.
inline int Blend8(int a, int b, int weight)
{
    return a + ((weight * (b - a) + 128) >> 8);
}

// Where a bilinear sample of an n-texel level falls: the first texel's index in the bordered row
// (0 .. n) and the weight of the next one, 0..255.
struct TexelStep {
    int index, weight;
};

// floor and ceiling for |x| < 2^30, without the library call a baseline x86-64 build makes.
inline int FloorOf(double x)
{
    int i = (int)x;   // toward zero
    return i - (x < (double)i);
}
inline int CeilingOf(double x)
{
    int i = (int)x;
    return i + (x > (double)i);
}

// x rounded to the nearest whole number, ties to even, for 0 <= x < 2^22: adding 2^23 leaves no
// bits for a fraction.
inline int RoundNonNegative(float x)
{
    float shifted = x + 8388608.0f;   // not folded away: IEEE arithmetic keeps the rounding
    return (int)(shifted - 8388608.0f);
}

inline TexelStep StepAt(float coordinate, float scaled)   // scaled: the level's size times 256
{
    int fixed = RoundNonNegative(coordinate * scaled) - 128;   // coordinate in 0..1
    TexelStep step;
    step.index = (fixed >> 8) + 1;   // -1 .. n - 1, and the border before texel 0
    step.weight = fixed & 255;
    return step;
}

// One channel of one level, bilinear.
inline int Bilinear8(const uint8_t* texels, int n, TexelStep u, TexelStep v)
{
    const uint8_t* row = texels + (size_t)v.index * (n + 2) + u.index;
    int below = Blend8(row[0], row[1], u.weight);
    int above = Blend8(row[n + 2], row[n + 3], u.weight);
    return Blend8(below, above, v.weight);
}

// An 8-bit texel value times a colour component, as the rasteriser's float pipeline takes it to
// the 8-bit frame buffer: the value as a float in 0..1 (times 1/255), times the colour, then scaled
// by 255/256 and added to 2^15, which leaves the result, rounded to even, in the low 8 bits.
inline int Modulate8(int value, float colour)
{
    float x = (float)value * (1.0f / 255.0f) * colour;
    x = std::min(std::max(x, 0.0f), 1.0f);
    float biased = x * (255.0f / 256.0f) + 32768.0f;
    return (int)((biased - 32768.0f) * 256.0f);
}

inline void AddClamped(uint8_t* to, int value)
{
    int sum = *to + value;
    *to = (uint8_t)(sum > 255 ? 255 : sum);
}

// The two levels a block samples and how much of the second, in 256ths: one level alone when the
// weight is 0.
struct BlockLevels {
    int first, second;
    int weight;
};

// From the block's squared footprint in level-0 texels.
BlockLevels LevelsFor(const GlowLevels& glow, float rhoSquared)
{
    BlockLevels levels = {0, 0, 0};
    if (!(rhoSquared >= 1.17549435e-38f) || !(rhoSquared <= 3.4e38f))   // zero, tiny, infinite or not a number
        return levels;
    // log2 read off the float: exponent plus mantissa - 1 (exact at powers of two).
    uint32_t bits;
    std::memcpy(&bits, &rhoSquared, sizeof bits);
    int exponent = (int)(bits >> 23) - 127;
    uint32_t mantissaBits = (bits & 0x7FFFFFu) | 0x3F800000u;   // 1 .. 2
    float mantissa;
    std::memcpy(&mantissa, &mantissaBits, sizeof mantissa);
    float lod = 0.5f * ((float)exponent + (mantissa - 1.0f));
    if (!(lod > 0.0f))   // magnified: level 0, linear
        return levels;
    int whole = FloorOf(lod);
    float fraction = lod - (float)whole;
    int last = glow.levelCount - 1;
    if (whole >= last) {
        levels.first = levels.second = last;
        return levels;
    }
    levels.first = whole;
    levels.second = whole + 1;
    levels.weight = (int)(fraction * 256.0f);
    return levels;
}

struct ScreenCorner {
    double x, y;      // view pixels, y up
    double sw, tw;    // texture coordinates over w
    double qw;        // 1 / w
};

// a x + b y + c through three corners' values.
struct Plane {
    double a, b, c;
};

Plane PlaneThrough(const ScreenCorner* v, double value0, double value1, double value2)
{
    double x1 = v[1].x - v[0].x, y1 = v[1].y - v[0].y;
    double x2 = v[2].x - v[0].x, y2 = v[2].y - v[0].y;
    double det = x1 * y2 - x2 * y1;
    double d1 = value1 - value0, d2 = value2 - value0;
    Plane p;
    p.a = (d1 * y2 - d2 * y1) / det;
    p.b = (d2 * x1 - d1 * x2) / det;
    p.c = value0 - p.a * v[0].x - p.b * v[0].y;
    return p;
}

// A run of pixels along one row of a grey glow's square: where s starts and how it steps (s q and
// q, q the same all along but for rounding), the texel quads of the one or two levels at the
// row's t with their vertical weights, the weight of the second level, and the colour's tables.
struct GreyRun {
    float          sq, sqStep, q, qStep;
    float          scaled1, scaled2;   // each level's size times 256
    const uint32_t* quads1;            // the level's quads of the row sampled, by bordered column
    const uint32_t* quads2;
    int            rowWeight1, rowWeight2, levelWeight;
    const uint32_t* colourTimes;       // every value times the colour: red | green << 8 (Modulate8)
};

// One level's bilinear sample from a row of texel quads: across at u, then between the two rows.
inline int QuadBilinear(const uint32_t* quads, TexelStep u, int rowWeight)
{
    uint32_t quad = quads[u.index];
    return Blend8(Blend8(quad & 255, quad >> 8 & 255, u.weight), Blend8(quad >> 16 & 255, quad >> 24, u.weight),
                  rowWeight);
}

// The run's value at its k-th pixel, before the colour: the same float and integer steps as the
// wide fill below, lane for lane.
inline int GreyValue(const GreyRun& run, int k)
{
    float sq = run.sq + (float)k * run.sqStep, q = run.q + (float)k * run.qStep;
    float s = std::min(std::max(sq / q, 0.0f), 1.0f);
    int value = QuadBilinear(run.quads1, StepAt(s, run.scaled1), run.rowWeight1);
    if (run.levelWeight > 0)
        value = Blend8(value, QuadBilinear(run.quads2, StepAt(s, run.scaled2), run.rowWeight2), run.levelWeight);
    return value;
}

// A value's colour added to a pixel: red | green << 8, each clamped at 255.
inline void AddColour(uint8_t* out, uint32_t colour)
{
    AddClamped(&out[0], (int)(colour & 255));
    AddClamped(&out[1], (int)(colour >> 8));
}

void FillGreyRun(const GreyRun& run, uint8_t* out, int count)
{
    for (int k = 0; k < count; k++, out += 4) {
        if (out[0] == 255 && out[1] == 255)
            continue;   // full already: whatever is added is clamped away
        AddColour(out, run.colourTimes[GreyValue(run, k)]);
    }
}

#if defined(KRY_FOUNTAIN_AVX2)
// a + w (b - a) / 256, rounded, in eight 32-bit lanes.
__attribute__((target("avx2"))) inline __m256i Blend8Wide(__m256i a, __m256i b, __m256i weight)
{
    __m256i product = _mm256_mullo_epi32(weight, _mm256_sub_epi32(b, a));
    return _mm256_add_epi32(a, _mm256_srai_epi32(_mm256_add_epi32(product, _mm256_set1_epi32(128)), 8));
}

// One level's bilinear sample in eight lanes: the quads gathered at the step's index.
__attribute__((target("avx2"))) inline __m256i BilinearWide(const uint32_t* quads, __m256 s, __m256 scaled,
                                                            __m256i rowWeight)
{
    __m256 shifted = _mm256_add_ps(_mm256_mul_ps(s, scaled), _mm256_set1_ps(8388608.0f));
    __m256i fixed = _mm256_sub_epi32(_mm256_cvttps_epi32(_mm256_sub_ps(shifted, _mm256_set1_ps(8388608.0f))),
                                     _mm256_set1_epi32(128));
    __m256i index = _mm256_add_epi32(_mm256_srai_epi32(fixed, 8), _mm256_set1_epi32(1));
    __m256i weight = _mm256_and_si256(fixed, _mm256_set1_epi32(255));
    __m256i quad = _mm256_i32gather_epi32((const int*)quads, index, 4);
    __m256i byte = _mm256_set1_epi32(255);
    __m256i t00 = _mm256_and_si256(quad, byte);
    __m256i t01 = _mm256_and_si256(_mm256_srli_epi32(quad, 8), byte);
    __m256i t10 = _mm256_and_si256(_mm256_srli_epi32(quad, 16), byte);
    __m256i t11 = _mm256_srli_epi32(quad, 24);
    return Blend8Wide(Blend8Wide(t00, t01, weight), Blend8Wide(t10, t11, weight), rowWeight);
}

// Runs waiting for the wide fill, cut into groups of eight pixels. Filled one row at a time, a
// run of some fifteen pixels is two groups, and the fill waits on each group's long chain of
// steps (a division, two gathers, seven blends, the colour's gather); queued, the groups of many rows are
// independent work the processor overlaps. The order of the additions is free: clamped sums of
// values that are never negative do not depend on it.
constexpr int WIDE_RUNS   = 4096;
constexpr int WIDE_GROUPS = 4 * WIDE_RUNS;

struct WideQueue {
    GreyRun  runs[WIDE_RUNS];
    uint8_t* outs[WIDE_RUNS];     // the run's first pixel
    int      counts[WIDE_RUNS];   // its pixels
    int      groupRun[WIDE_GROUPS];
    int      groupFirst[WIDE_GROUPS];   // the group's first pixel in the run
    int      runCount, groupCount;
};
WideQueue Wide;

// One group: pixels first .. first + 7 of a run; lanes past its end add nothing (they read and
// write back the pixels after it, or the picture's slack).
__attribute__((target("avx2"))) inline void FillGroupWide(const GreyRun& run, uint8_t* out, int first, int count)
{
    const __m256 lane = _mm256_setr_ps(0, 1, 2, 3, 4, 5, 6, 7);
    const __m256i laneIndex = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    __m256 at = _mm256_add_ps(_mm256_set1_ps((float)first), lane);
    __m256 sq = _mm256_add_ps(_mm256_set1_ps(run.sq), _mm256_mul_ps(at, _mm256_set1_ps(run.sqStep)));
    __m256 q = _mm256_add_ps(_mm256_set1_ps(run.q), _mm256_mul_ps(at, _mm256_set1_ps(run.qStep)));
    __m256 s = _mm256_min_ps(_mm256_max_ps(_mm256_div_ps(sq, q), _mm256_setzero_ps()), _mm256_set1_ps(1.0f));
    __m256i value = BilinearWide(run.quads1, s, _mm256_set1_ps(run.scaled1), _mm256_set1_epi32(run.rowWeight1));
    // Always both levels: a second level of weight 0 blends to the first's value exactly.
    __m256i second = BilinearWide(run.quads2, s, _mm256_set1_ps(run.scaled2), _mm256_set1_epi32(run.rowWeight2));
    value = Blend8Wide(value, second, _mm256_set1_epi32(run.levelWeight));
    __m256i add = _mm256_i32gather_epi32((const int*)run.colourTimes, value, 4);
    add = _mm256_and_si256(add, _mm256_cmpgt_epi32(_mm256_set1_epi32(count - first), laneIndex));
    uint8_t* at8 = out + (size_t)first * 4;
    __m256i pixels = _mm256_loadu_si256((const __m256i*)at8);
    _mm256_storeu_si256((__m256i*)at8, _mm256_adds_epu8(pixels, add));
}

__attribute__((target("avx2"))) void FlushWide()
{
    for (int g = 0; g < Wide.groupCount; g++) {
        int r = Wide.groupRun[g];
        FillGroupWide(Wide.runs[r], Wide.outs[r], Wide.groupFirst[g], Wide.counts[r]);
    }
    Wide.runCount = Wide.groupCount = 0;
}

// Queues a run, filling what is queued first when it would not fit.
void QueueWide(const GreyRun& run, uint8_t* out, int count)
{
    if (Wide.runCount == WIDE_RUNS || Wide.groupCount + (count + 7) / 8 > WIDE_GROUPS)
        FlushWide();
    int r = Wide.runCount++;
    Wide.runs[r] = run;
    Wide.outs[r] = out;
    Wide.counts[r] = count;
    for (int first = 0; first < count; first += 8) {
        Wide.groupRun[Wide.groupCount] = r;
        Wide.groupFirst[Wide.groupCount] = first;
        Wide.groupCount++;
    }
}
#endif

// One particle's square being filled: its planes, the glow and the colour's table.
struct FillContext {
    const GlowLevels* glow;
    Plane             planeS, planeT, planeQ;   // s / w, t / w and 1 / w over the view
    const uint32_t*   colourTimes;              // glow value times the colour: red | green << 8
    double            inverseSStep;             // 1 / planeS.a, 0 when s does not change along a row

    void CoordinatesAt(double x, double y, float* s, float* t) const
    {
        double inv = 1.0 / (planeQ.a * x + planeQ.b * y + planeQ.c);
        *s = (float)((planeS.a * x + planeS.b * y + planeS.c) * inv);
        *t = (float)((planeT.a * x + planeT.b * y + planeT.c) * inv);
    }

    void FillRow(uint8_t* out, int from, int to, double yc, const BlockLevels& levels) const;
    void FillRowPixelByPixel(uint8_t* out, int from, int to, double yc, const BlockLevels& levels) const;
};

// The square's plane is upright in the scene and the camera is not turned, so along a row the
// depth is the same and t with it: each level's texel rows and their weight are found once for
// the row. A row where t does not give the same at both ends (another camera) is filled pixel by
// pixel.
void FillContext::FillRow(uint8_t* out, int from, int to, double yc, const BlockLevels& levels) const
{
    uint8_t* rowStart = out - (size_t)from * 4;
    const int n1 = glow->size >> levels.first, n2 = glow->size >> levels.second;
    const float scaled1 = (float)(n1 * 256), scaled2 = (float)(n2 * 256);
    // t at both ends of the row; the second from the first's 1 / q (q hardly changes along it).
    const double qFirst = planeQ.a * (from + 0.5) + planeQ.b * yc + planeQ.c;
    const double inverseQ = 1.0 / qFirst;
    const double change = planeQ.a * (to - from) * inverseQ;
    const double tq = planeT.a * (from + 0.5) + planeT.b * yc + planeT.c;
    float tFirst = (float)(tq * inverseQ);
    float tLast = (float)((tq + planeT.a * (to - from)) * inverseQ * (1.0 - change + change * change));
    tFirst = std::min(std::max(tFirst, 0.0f), 1.0f);
    tLast = std::min(std::max(tLast, 0.0f), 1.0f);
    TexelStep v1 = StepAt(tFirst, scaled1), v2 = StepAt(tFirst, scaled2);
    TexelStep v1Last = StepAt(tLast, scaled1), v2Last = StepAt(tLast, scaled2);
    if (v1.index != v1Last.index || v1.weight != v1Last.weight || v2.index != v2Last.index ||
        v2.weight != v2Last.weight) {
        FillRowPixelByPixel(out, from, to, yc, levels);
        return;
    }
    const int weight = levels.weight;
    // Only where a sample may meet a texel that is not black: the interval of s that reaches the
    // lit columns of the texel rows sampled, per level, as pixels (one more each side, for the
    // rounding); the pixels beyond it would add nothing.
    double sLow = 2.0, sHigh = -1.0;
    auto reach = [&](int level, TexelStep v, int n) {
        int first = std::min(glow->litFrom[level][v.index], glow->litFrom[level][v.index + 1]);
        int last = std::max(glow->litTo[level][v.index], glow->litTo[level][v.index + 1]);
        if (first > last)
            return;
        // A sample reads columns index and index + 1, index = ((s n 256 rounded - 128) >> 8) + 1.
        const double perColumn = 1.0 / (n * 256.0);   // a power of two: exact
        sLow = std::min(sLow, ((first - 2) * 256.0 + 127.0) * perColumn);
        sHigh = std::max(sHigh, (last * 256.0 + 128.0) * perColumn);
    };
    reach(levels.first, v1, n1);
    if (weight > 0)
        reach(levels.second, v2, n2);
    if (sLow > sHigh)
        return;   // black rows: nothing to add
    if (inverseSStep != 0.0) {
        double s0 = planeS.b * yc + planeS.c;   // s q at x = 0
        double xLow = (sLow * qFirst - s0) * inverseSStep - 0.5, xHigh = (sHigh * qFirst - s0) * inverseSStep - 0.5;
        if (xLow > xHigh)
            std::swap(xLow, xHigh);
        if (xLow > -1e9 && xHigh < 1e9) {
            from = std::max(from, FloorOf(xLow) - 1);
            int last = std::min(to, CeilingOf(xHigh) + 1);
            if (from > last)
                return;
            to = last;
        }
    }
    out = rowStart + (size_t)from * 4;
    if (!glow->grey) {
        FillRowPixelByPixel(out, from, to, yc, levels);
        return;
    }
    GreyRun run;
    double xc = from + 0.5;
    run.sq = (float)(planeS.a * xc + planeS.b * yc + planeS.c);
    run.sqStep = (float)planeS.a;
    run.q = (float)(planeQ.a * xc + planeQ.b * yc + planeQ.c);
    run.qStep = (float)planeQ.a;
    run.scaled1 = scaled1;
    run.scaled2 = scaled2;
    run.quads1 = glow->quads[levels.first].data() + (size_t)v1.index * (n1 + 2);
    run.quads2 = glow->quads[levels.second].data() + (size_t)v2.index * (n2 + 2);
    run.rowWeight1 = v1.weight;
    run.rowWeight2 = v2.weight;
    run.levelWeight = weight;
    run.colourTimes = colourTimes;
#if defined(KRY_FOUNTAIN_AVX2)
    if (FillFountainWide) {
        QueueWide(run, out, to - from + 1);
        return;
    }
#endif
    FillGreyRun(run, out, to - from + 1);
}

void FillContext::FillRowPixelByPixel(uint8_t* out, int from, int to, double yc, const BlockLevels& levels) const
{
    const int n1 = glow->size >> levels.first, n2 = glow->size >> levels.second;
    const float scaled1 = (float)(n1 * 256), scaled2 = (float)(n2 * 256);
    const uint8_t* red1 = glow->red[levels.first].data();
    const uint8_t* red2 = glow->red[levels.second].data();
    const uint8_t* green1 = glow->green[levels.first].data();
    const uint8_t* green2 = glow->green[levels.second].data();
    const int weight = levels.weight;
    const bool grey = glow->grey;
    for (int x = from; x <= to; x++, out += 4) {
        float s, t;
        CoordinatesAt(x + 0.5, yc, &s, &t);
        s = std::min(std::max(s, 0.0f), 1.0f);
        t = std::min(std::max(t, 0.0f), 1.0f);
        TexelStep u1 = StepAt(s, scaled1), v1 = StepAt(t, scaled1);
        int red = Bilinear8(red1, n1, u1, v1);
        int green = grey ? red : Bilinear8(green1, n1, u1, v1);
        if (weight > 0) {
            TexelStep u2 = StepAt(s, scaled2), v2 = StepAt(t, scaled2);
            red = Blend8(red, Bilinear8(red2, n2, u2, v2), weight);
            green = grey ? red : Blend8(green, Bilinear8(green2, n2, u2, v2), weight);
        }
        AddClamped(&out[0], (int)(colourTimes[red] & 255));
        AddClamped(&out[1], (int)(colourTimes[green] >> 8));
    }
}

}  // namespace

void FillFountain(FountainPicture* picture, const GlowLevels& glow, const float mvp[16], const Particle* particles,
                  int count)
{
    const int width = picture->width, height = picture->height;
    for (int y = picture->y0; y < picture->y1; y++)
        std::memset(&picture->pixels[((size_t)y * width + picture->x0) * 4], 0,
                    (size_t)(picture->x1 - picture->x0) * 4);
    int touchedX0 = width, touchedY0 = height, touchedX1 = 0, touchedY1 = 0;
    if (glow.levelCount < 1 || width < 1 || height < 1) {
        picture->x0 = picture->y0 = picture->x1 = picture->y1 = 0;
        return;
    }

    const float half = PARTICLE_HALF_SIZE;
    // The strip's corners in drawing order, with their texture coordinates.
    static const float CornerSign[4][2] = {{1, 1}, {-1, 1}, {1, -1}, {-1, -1}};
    uint8_t* pixels = picture->pixels.data();
    // Each 8-bit glow value times the colour's red and green (every particle has the same colour).
    uint32_t colourTimes[256];
    float tableRed = -1.0f, tableGreen = -1.0f;

    for (int i = 0; i < count; i++) {
        const Particle& p = particles[i];
        if (!p.active)
            continue;
        float z = p.z + PARTICLE_DEPTH_OFFSET;
        // The colour scales the glow's red and green; its blue is always 0.
        if (p.r != tableRed || p.g != tableGreen) {
#if defined(KRY_FOUNTAIN_AVX2)
            if (Wide.groupCount > 0)
                FlushWide();   // the queued runs read the tables
#endif
            tableRed = p.r;
            tableGreen = p.g;
            for (int v = 0; v < 256; v++)
                colourTimes[v] = (uint32_t)Modulate8(v, p.r) | (uint32_t)Modulate8(v, p.g) << 8;
        }
        ScreenCorner corner[4];
        bool drawable = true;
        for (int k = 0; k < 4; k++) {
            float x = p.x + CornerSign[k][0] * half, y = p.y + CornerSign[k][1] * half;
            float cx = mvp[0] * x + mvp[4] * y + mvp[8] * z + mvp[12];
            float cy = mvp[1] * x + mvp[5] * y + mvp[9] * z + mvp[13];
            float cz = mvp[2] * x + mvp[6] * y + mvp[10] * z + mvp[14];
            float cw = mvp[3] * x + mvp[7] * y + mvp[11] * z + mvp[15];
            // A square that reaches past the near or far plane would be cut by the GL; the
            // fountain's never does (it stays some 20 to 100 units in front of the camera).
            if (!(cw > 0.0f) || cz < -cw || cz > cw) {
                drawable = false;
                break;
            }
            double qw = 1.0 / cw;
            // Window position, snapped to the 1/256 pixel a rasteriser works in.
            corner[k].x = std::nearbyint(((cx * qw) + 1.0) * 0.5 * width * 256.0) / 256.0;
            corner[k].y = std::nearbyint(((cy * qw) + 1.0) * 0.5 * height * 256.0) / 256.0;
            corner[k].sw = (CornerSign[k][0] > 0 ? 1.0 : 0.0) * qw;
            corner[k].tw = (CornerSign[k][1] > 0 ? 1.0 : 0.0) * qw;
            corner[k].qw = qw;
        }
        if (!drawable)
            continue;
        // The outline, corner to corner around the square: 0, 1, 3, 2.
        const ScreenCorner* ring[4] = {&corner[0], &corner[1], &corner[3], &corner[2]};
        double area = 0.0;
        double minY = corner[0].y, maxY = corner[0].y;
        for (int k = 0; k < 4; k++) {
            const ScreenCorner* a = ring[k];
            const ScreenCorner* b = ring[(k + 1) & 3];
            area += a->x * b->y - b->x * a->y;
            minY = std::min(minY, a->y);
            maxY = std::max(maxY, a->y);
        }
        if (area == 0.0 || maxY < -1.0 || minY > height + 1.0)
            continue;   // no square, or none of it on a row of the view
        double sign = area > 0.0 ? 1.0 : -1.0;
        Plane planeS = PlaneThrough(corner, corner[0].sw, corner[1].sw, corner[2].sw);
        Plane planeT = PlaneThrough(corner, corner[0].tw, corner[1].tw, corner[2].tw);
        Plane planeQ = PlaneThrough(corner, corner[0].qw, corner[1].qw, corner[2].qw);
        if (!std::isfinite(planeQ.a + planeQ.b + planeQ.c + planeS.a + planeS.b + planeS.c + planeT.a + planeT.b +
                           planeT.c))
            continue;

        // The edges as x = x0 + (y - y0) slope, each bounding the inside from the left or the right.
        struct EdgeLine {
            double x0, y0, slope;
        } leftEdges[4], rightEdges[4];
        int leftCount = 0, rightCount = 0;
        for (int k = 0; k < 4; k++) {
            const ScreenCorner* a = ring[k];
            const ScreenCorner* b = ring[(k + 1) & 3];
            double dy = b->y - a->y;
            if (dy == 0.0)
                continue;   // along a row: the rows taken below lie inside it
            EdgeLine line = {a->x, a->y, (b->x - a->x) / dy};
            if (-sign * dy > 0.0)
                leftEdges[leftCount++] = line;
            else
                rightEdges[rightCount++] = line;
        }
        FillContext fill = {&glow, planeS, planeT, planeQ, colourTimes,
                            planeS.a != 0.0 ? 1.0 / planeS.a : 0.0};
        int levelsRow = -1;   // the block row whose levels are worked out
        BlockLevels levels = {0, 0, 0};

        int rowFrom = std::max(0, CeilingOf(std::max(minY, -2.0) - 0.5));
        int rowTo = std::min(height - 1, FloorOf(std::min(maxY, height + 2.0) - 0.5));
        for (int row = rowFrom; row <= rowTo; row++) {
            double yc = row + 0.5;
            double lo = -1e30, hi = 1e30;
            for (int k = 0; k < leftCount; k++)
                lo = std::max(lo, leftEdges[k].x0 + (yc - leftEdges[k].y0) * leftEdges[k].slope);
            for (int k = 0; k < rightCount; k++)
                hi = std::min(hi, rightEdges[k].x0 + (yc - rightEdges[k].y0) * rightEdges[k].slope);
            if (!(lo <= hi))
                continue;
            if (hi < 0.0 || lo > width)
                continue;
            int from = std::max(0, CeilingOf(std::max(lo, -2.0) - 0.5));
            int to = std::min(width - 1, FloorOf(std::min(hi, width + 2.0) - 0.5));
            if (from > to)
                continue;

            // The level of detail of the 2 x 2 blocks this row belongs to (blocks start at even
            // window rows counted from the top), worked out once for both rows at the block
            // nearest the first row's middle.
            int windowRow = picture->windowHeight - 1 - (picture->windowY + row);
            int blockTopRow = picture->windowHeight - 1 - picture->windowY - (windowRow & ~1);   // view row
            if (blockTopRow != levelsRow) {
                levelsRow = blockTopRow;
                int blockX = picture->windowX + (from + to) / 2;
                blockX -= blockX & 1;
                double left = blockX - picture->windowX + 0.5, top = blockTopRow + 0.5;
                float s0, t0, s1, t1, s2, t2;
                fill.CoordinatesAt(left, top, &s0, &t0);
                fill.CoordinatesAt(left + 1.0, top, &s1, &t1);
                fill.CoordinatesAt(left, top - 1.0, &s2, &t2);
                const float size = (float)glow.size;
                float dsdx = (s1 - s0) * size, dtdx = (t1 - t0) * size;
                float dsdy = (s2 - s0) * size, dtdy = (t2 - t0) * size;
                levels = LevelsFor(glow, std::max(dsdx * dsdx + dtdx * dtdx, dsdy * dsdy + dtdy * dtdy));
            }
            fill.FillRow(pixels + ((size_t)row * width + from) * 4, from, to, yc, levels);
            touchedX0 = std::min(touchedX0, from);
            touchedX1 = std::max(touchedX1, to + 1);
            touchedY0 = std::min(touchedY0, row);
            touchedY1 = std::max(touchedY1, row + 1);
        }
    }
#if defined(KRY_FOUNTAIN_AVX2)
    if (Wide.groupCount > 0)
        FlushWide();
#endif
    if (touchedX0 >= touchedX1)
        touchedX0 = touchedY0 = touchedX1 = touchedY1 = 0;
    picture->x0 = touchedX0;
    picture->y0 = touchedY0;
    picture->x1 = touchedX1;
    picture->y1 = touchedY1;
}
