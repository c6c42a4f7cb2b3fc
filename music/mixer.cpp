// mixer.cpp - the software mixer: every active voice of slots 0..63 is resampled by linear
// interpolation, scaled by its stereo gains (ramped over RampFrames frames whenever a target
// changes) and added into single-precision accumulators; ConvertToPcm16 then rounds half to even
// and clips the finished accumulators to 16-bit samples.
//
// Each voice is mixed in runs planned before any frame is touched: a run ends at the end of the
// playable part or at the end of a gain ramp, whichever comes first, so the per-frame loops test
// nothing but their count. Positions and steps are 32.32 fixed point, advanced by one 64-bit add.
// Values are read from the float copy the loader makes of every sample (Sample::mixValues), which
// spares two conversions per frame; a sample without one (made by hand) is read as 16-bit values,
// with the same bits as the result. A ping-pong loop that the loader wrote out both ways
// (Sample::pingPongWritten) is played as a forward loop of twice its length; only hand-made
// samples are reflected in place.
//
// The frame loops take four frames at a time with GCC/Clang vector extensions. A compiler without
// them, or a build with KRY_PLAIN_MIXER defined, gets the plain one-frame loops instead: every
// lane does exactly what the plain loop does for its frame, so both give the same bits (the unit
// test builds both and compares them). On x86-64 processors with AVX2, chosen once at start-up,
// runs over a sample's float copy take eight frames at a time (steps of up to two values per frame,
// forward or backward, with ramps too, from windows of neighbouring values; larger settled steps
// from a pair per frame) and the conversion sixteen values at a time; same bits again.
//
// Threads: player thread only (inside FillBlock); UpdateVoice writes voices on the same thread
// between calls. Works on the voices and ramp length of the MusicPlayer it is given; owns nothing
// and allocates nothing.
#include "music/mixer.h"

#include <cmath>
#include <cstring>
#if !defined(KRY_PLAIN_MIXER) && defined(__SSE2__)
#include <emmintrin.h>
#endif
#if !defined(KRY_PLAIN_MIXER) && defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#endif

#include "music/music_player.h"
#include "music/song.h"
#include "platform/processor.h"

#if !defined(KRY_PLAIN_MIXER) && (defined(__GNUC__) || defined(__clang__))
#define KRY_MIXER_VECTORS 1
#else
#define KRY_MIXER_VECTORS 0
#endif

// On x86-64 the loops over a sample's float copy (nearly all mixing) and the conversion have
// wider versions for processors with AVX2, chosen at run time: the build itself targets plain
// x86-64. AVX2 brings no fused multiply-add, so each lane still does the plain loop's operations
// and the bits stay the same. Mind the Windows build: mingw-w64's GCC does not align the stack to
// 32 bytes, so a 32-byte value spilled to the stack there would fault; the loops keep everything
// in registers and hold no 32-byte local (`objdump -d` of the Windows mixer object shows no ymm
// stack access).
#if KRY_MIXER_VECTORS && defined(__x86_64__)
#define KRY_MIXER_AVX2 1
#else
#define KRY_MIXER_AVX2 0
#endif

void SetRampFrames(MusicPlayer* player, int32_t rate)
{
    player->RampFrames = rate * 128 / 44100;
    if (player->RampFrames < 1)
        player->RampFrames = 1;  // rates below 345 Hz would otherwise divide by zero
    player->RampReciprocal = 1.0f / (float)player->RampFrames;
}

namespace {

constexpr float WEIGHT_SCALE = 1.0f / 16777216.0f;  // 2^-24: the top 24 fraction bits as a float
// A gain as a factor of full scale is gain / UNITY_GAIN, taken by one division (correctly
// rounded, so UNITY_GAIN gives exactly 1 and a voice at unity gives the sample values themselves).
constexpr float UNITY = float(UNITY_GAIN);
constexpr float UNITY_TIMES_256 = float(UNITY_GAIN) * 256.0f;  // for gains kept with 8 more bits

// The interpolation weight: the top 24 bits of the position's fraction, the precision a float
// holds anyway, taken by truncation so that the weight stays below 1.
inline int32_t WeightBits(int64_t position) { return (int32_t)((uint32_t)position >> 8); }

// One interpolated sample value at a 32.32 position: a + w * (b - a). The values come from the
// sample's float copy or its 16-bit data; a 16-bit value converts to the same float exactly, and
// the difference of two is exact too, so both give the same bits.
template <typename Value>
inline float SampleAt(const Value* data, int64_t position)
{
    const Value* p = data + (position >> 32);
    float w = (float)WeightBits(position) * WEIGHT_SCALE;
    float a = (float)p[0];
    return a + w * ((float)p[1] - a);
}

#if KRY_MIXER_VECTORS
// Four lanes of single-precision floats or 32-bit integers (GCC/Clang vector extensions): the
// frame loops compute four frames at once. Every lane does the same IEEE operations in the same
// order as the scalar SampleAt, so a frame's value does not depend on which loop mixed it.
typedef float Float4 __attribute__((vector_size(16)));
typedef int32_t Int4 __attribute__((vector_size(16)));
typedef uint32_t Uint4 __attribute__((vector_size(16)));
typedef int16_t Short4 __attribute__((vector_size(8)));

// The two neighbouring values at a position in one 32-bit load (the buffer is padded past every
// playable end, so the second value is always there).
inline int32_t ValuePair(const int16_t* data, int64_t position)
{
    int32_t pair;
    std::memcpy(&pair, data + (position >> 32), sizeof(pair));
    return pair;
}

// The fractions of four positions p, p + delta, p + 2 delta, p + 3 delta: the low 32 bits of a
// 64-bit sum are the sum of the low 32 bits, so the loops advance them as one vector.
inline Uint4 FourFractions(int64_t p0, int64_t delta)
{
    uint32_t f = (uint32_t)p0, d = (uint32_t)delta;
    Uint4 fractions = {f, f + d, f + 2 * d, f + 3 * d};
    return fractions;
}

// The values at and after four positions p, p + delta, p + 2 delta, p + 3 delta, as floats.
inline void FourPairs(const int16_t* data, int64_t p0, int64_t delta, Float4* a, Float4* b)
{
    int64_t p1 = p0 + delta, p2 = p1 + delta, p3 = p2 + delta;
    Uint4 pairs = {(uint32_t)ValuePair(data, p0), (uint32_t)ValuePair(data, p1),
                   (uint32_t)ValuePair(data, p2), (uint32_t)ValuePair(data, p3)};
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    Int4 first = (Int4)pairs >> 16;
    Int4 second = (Int4)(pairs << 16) >> 16;
#else
    Int4 first = (Int4)(pairs << 16) >> 16;
    Int4 second = (Int4)pairs >> 16;
#endif
    *a = __builtin_convertvector(first, Float4);
    *b = __builtin_convertvector(second, Float4);
}

// From the float copy: one 64-bit load per position, two shuffles to split the pairs.
typedef float Float2 __attribute__((vector_size(8)));
inline Float2 FloatPair(const float* data, int64_t position)
{
    Float2 pair;
    std::memcpy(&pair, data + (position >> 32), sizeof(pair));
    return pair;
}

inline void FourPairs(const float* data, int64_t p0, int64_t delta, Float4* a, Float4* b)
{
    int64_t p1 = p0 + delta, p2 = p1 + delta, p3 = p2 + delta;
    Float4 v01 = __builtin_shufflevector(FloatPair(data, p0), FloatPair(data, p1), 0, 1, 2, 3);
    Float4 v23 = __builtin_shufflevector(FloatPair(data, p2), FloatPair(data, p3), 0, 1, 2, 3);
    *a = __builtin_shufflevector(v01, v23, 0, 2, 4, 6);
    *b = __builtin_shufflevector(v01, v23, 1, 3, 5, 7);
}

// Four interpolated values at positions p, p + delta, p + 2 delta, p + 3 delta, whose fractions
// are given.
template <typename Value>
inline Float4 FourSamples(const Value* data, int64_t p0, int64_t delta, Uint4 fractions)
{
    Float4 a, b;
    FourPairs(data, p0, delta, &a, &b);
    Int4 weights = (Int4)(fractions >> 8);
    Float4 w = __builtin_convertvector(weights, Float4) * WEIGHT_SCALE;
    return a + w * (b - a);
}

// Adds four frames' left/right products, given as two vectors of (L, R, L, R), to out.
inline void AddFrames(float* out, Float4 first, Float4 second)
{
    Float4 o0, o1;
    std::memcpy(&o0, out, sizeof(o0));
    std::memcpy(&o1, out + 4, sizeof(o1));
    o0 += first;
    o1 += second;
    std::memcpy(out, &o0, sizeof(o0));
    std::memcpy(out + 4, &o1, sizeof(o1));
}
#endif  // KRY_MIXER_VECTORS

#if KRY_MIXER_AVX2

// Asked once, before main: the processor does not change under a running process.
const bool HaveAvx2 = ProcessorHasAvx2();

// The pair of neighbouring values at a position, in every 64-bit lane: a broadcast is a load and
// nothing else, so picking lanes out of broadcasts takes blends (three ports) where inserting
// pairs took shuffles (one port, which the loop was waiting for).
__attribute__((target("avx2"))) inline __m256 PairEverywhere(const float* data, int64_t position)
{
    long long pair;
    std::memcpy(&pair, data + (position >> 32), sizeof(pair));
    return _mm256_castsi256_ps(_mm256_set1_epi64x(pair));
}

// Settled gains from the float copy, eight frames per iteration; returns after the last whole
// eight, leaving the rest to the caller's loops. Per frame: the same interpolation and products
// as SampleAt and the plain loop, in the same order.
// The eight frames are held in the lane order 0 1 4 5 | 2 3 6 7: the pairs of frames 0-3 and 4-7
// split into values and next values with one in-lane shuffle each, and the interpolated values
// then double into (left, right) frame order with one in-lane unpack per four frames.
__attribute__((target("avx2"))) int64_t MixConstantEight(float*& out, int32_t& frames, int64_t position,
                                                         int64_t delta, const float* data,
                                                         float gainLeft, float gainRight)
{
    const __m256 gains = _mm256_setr_ps(gainLeft, gainRight, gainLeft, gainRight,
                                        gainLeft, gainRight, gainLeft, gainRight);
    const __m256 weightScale = _mm256_set1_ps(WEIGHT_SCALE);
    const uint32_t f = (uint32_t)position, d = (uint32_t)delta;
    __m256i fractions = _mm256_setr_epi32((int)f, (int)(f + d), (int)(f + 4 * d), (int)(f + 5 * d),
                                          (int)(f + 2 * d), (int)(f + 3 * d), (int)(f + 6 * d),
                                          (int)(f + 7 * d));
    const __m256i step8 = _mm256_set1_epi32((int)(8 * d));
    float* o = out;
    int32_t n = frames;
    for (; n >= 8; n -= 8) {
        int64_t p1 = position + delta, p2 = p1 + delta, p3 = p2 + delta, p4 = p3 + delta;
        int64_t p5 = p4 + delta, p6 = p5 + delta, p7 = p6 + delta;
        // (a0 b0 a1 b1 | a2 b2 a3 b3) and (a4 b4 a5 b5 | a6 b6 a7 b7)
        __m256 x = _mm256_blend_ps(PairEverywhere(data, position), PairEverywhere(data, p1), 0xCC);
        x = _mm256_blend_ps(x, PairEverywhere(data, p2), 0x30);
        x = _mm256_blend_ps(x, PairEverywhere(data, p3), 0xC0);
        __m256 y = _mm256_blend_ps(PairEverywhere(data, p4), PairEverywhere(data, p5), 0xCC);
        y = _mm256_blend_ps(y, PairEverywhere(data, p6), 0x30);
        y = _mm256_blend_ps(y, PairEverywhere(data, p7), 0xC0);
        __m256 a = _mm256_shuffle_ps(x, y, 0x88);  // a0 a1 a4 a5 | a2 a3 a6 a7
        __m256 b = _mm256_shuffle_ps(x, y, 0xDD);  // b0 b1 b4 b5 | b2 b3 b6 b7
        __m256 w = _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_srli_epi32(fractions, 8)), weightScale);
        __m256 s = _mm256_add_ps(a, _mm256_mul_ps(w, _mm256_sub_ps(b, a)));
        fractions = _mm256_add_epi32(fractions, step8);
        position = p7 + delta;
        // (s0 s0 s1 s1 | s2 s2 s3 s3) and (s4 s4 s5 s5 | s6 s6 s7 s7): frames 0-3 and 4-7.
        __m256 first = _mm256_mul_ps(_mm256_unpacklo_ps(s, s), gains);
        __m256 second = _mm256_mul_ps(_mm256_unpackhi_ps(s, s), gains);
        _mm256_storeu_ps(o, _mm256_add_ps(_mm256_loadu_ps(o), first));
        _mm256_storeu_ps(o + 8, _mm256_add_ps(_mm256_loadu_ps(o + 8), second));
        o += 16;
    }
    out = o;
    frames = n;
    return position;
}

// The same for forward steps of at most two values per frame (most notes play their samples
// slower than they were recorded, or not much faster), without a load per frame: the values a
// few frames read lie side by side, so one load of the eight values at the first frame's position
// and one of the eight after them hold every value and next value those frames need, and a lane
// permutation picks them out. Below 6/7 of a value per frame all eight frames fit in one such
// window; up to two values per frame, frames 0-3 take theirs from the window at frame 0 and
// frames 4-7 from the window at frame 4 (Split). A frame's lane index in its window is the integer
// part of (the window's first fraction + its k steps past that frame): the integer part of k steps
// plus the carry out of the fraction sum, which is the sum coming out below the addend. Lane order
// 0 1 4 5 | 2 3 6 7 as above.
// Mixes the whole run: the last one to seven frames go through the same lanes with the unused
// ones masked off, so a run never falls back to the narrower loops (runs end at every loop end).
// Reads: a window reaches eight values past its first value, and every sample carries
// SAMPLE_PADDING values after its end. Forward, the windows of a whole eight start at frames
// before the run's last, so before the playable end; backward, at frames of the run, at most the
// values below the loop start that the one-frame loop reads too; those of the last frames start at
// frames inside the run and never past the sample's last value (see there), and frames 4-7 of the
// last eight take their window only when frame 4 is in the run.
// With Ramp, the gains grow by their deltas after every frame as in MixRamped: the gains of
// frames 0-3 and of frames 4-7, (left, right) in frame order, each lane advanced by four single
// additions per four frames, so that every lane's gain is the sum of the same additions in the
// same order as the one-frame loop's (no multiple of a delta is ever added at once). The gains
// reached come back in *gainLeft and *gainRight.
// Backward (inside a ping-pong loop, Split as well): frames 0-3 take their values from the window
// at frame 3, the lowest position of the four, and frames 4-7 from the window at frame 7, each
// frame k steps of the step's size above its window's frame.
template <bool Split, bool Ramp, bool Backward = false>
__attribute__((target("avx2"))) int64_t MixEightNear(float* out, int32_t frames, int64_t position,
                                                     int64_t delta, const float* data,
                                                     const float* last, float* gainLeft,
                                                     float* gainRight, float deltaLeft,
                                                     float deltaRight)
{
    const float gl = *gainLeft, gr = *gainRight;
    __m256 gains = _mm256_setr_ps(gl, gr, gl, gr, gl, gr, gl, gr);  // frames 0-3
    __m256 later = gains;                                             // frames 4-7
    const __m256 step = _mm256_setr_ps(deltaLeft, deltaRight, deltaLeft, deltaRight, deltaLeft,
                                       deltaRight, deltaLeft, deltaRight);
    if (Ramp) {
        // Frame j's lanes take j additions: every lane adds, then the lanes of the frames that
        // are due keep the sum.
        gains = _mm256_blend_ps(gains, _mm256_add_ps(gains, step), 0xFC);
        gains = _mm256_blend_ps(gains, _mm256_add_ps(gains, step), 0xF0);
        gains = _mm256_blend_ps(gains, _mm256_add_ps(gains, step), 0xC0);
        later = _mm256_add_ps(_mm256_add_ps(_mm256_add_ps(_mm256_add_ps(gains, step), step), step), step);
    }
    const __m256 weightScale = _mm256_set1_ps(WEIGHT_SCALE);
    const __m256i topBit = _mm256_set1_epi32((int32_t)0x80000000u);
    // Each lane's steps past the first frame of its window (k), as k x delta split into its
    // integer part (wholes) and fraction (parts, kept with the top bit flipped, so that a signed
    // comparison orders them as unsigned): k x the step's fraction as 64-bit products, plus k x
    // its integer part.
    const uint32_t f = (uint32_t)position, d = (uint32_t)delta;
    const int64_t size = Backward ? -delta : delta;  // the step's size
    const __m256i k = Backward ? _mm256_setr_epi32(3, 2, 3, 2, 1, 0, 1, 0)
                      : Split  ? _mm256_setr_epi32(0, 1, 0, 1, 2, 3, 2, 3)
                               : _mm256_setr_epi32(0, 1, 4, 5, 2, 3, 6, 7);
    const __m256i dv = _mm256_set1_epi32((int32_t)(uint32_t)size);
    const __m256i evenProducts = _mm256_mul_epu32(k, dv);                          // lanes 0 2 4 6
    const __m256i oddProducts = _mm256_mul_epu32(_mm256_srli_epi64(k, 32), dv);    // lanes 1 3 5 7
    const __m256i highs = _mm256_blend_epi32(_mm256_srli_epi64(evenProducts, 32), oddProducts, 0xAA);
    const __m256i lows = _mm256_blend_epi32(evenProducts, _mm256_slli_epi64(oddProducts, 32), 0xAA);
    const __m256i wholes = _mm256_add_epi32(highs, _mm256_mullo_epi32(k, _mm256_set1_epi32((int32_t)(size >> 32))));
    const __m256i parts = _mm256_xor_si256(lows, topBit);
    // The lanes' fractions, top bit flipped as well: the first frame's fraction plus k steps'
    // (modulo 2^32; frames 4-7 add four steps more than their k, those of frame 4 over frame 0),
    // or backward the first frame's fraction plus the frame's number of (negative) steps.
    __m256i sums = _mm256_add_epi32(parts, _mm256_set1_epi32((int32_t)f));
    if (Split && !Backward)
        sums = _mm256_add_epi32(sums, _mm256_setr_epi32(0, 0, (int32_t)(4 * d), (int32_t)(4 * d), 0, 0,
                                                        (int32_t)(4 * d), (int32_t)(4 * d)));
    if (Backward)
        sums = _mm256_xor_si256(
            _mm256_add_epi32(_mm256_set1_epi32((int32_t)f),
                             _mm256_mullo_epi32(_mm256_setr_epi32(0, 1, 4, 5, 2, 3, 6, 7), _mm256_set1_epi32((int32_t)d))),
            topBit);
    const __m256i step8 = _mm256_set1_epi32((int32_t)(8 * d));
    for (;;) {
        const float* here = data + ((Backward ? position + 3 * delta : position) >> 32);
        __m256i carries = _mm256_cmpgt_epi32(parts, sums);  // -1 where the fraction sum wrapped
        __m256i index = _mm256_sub_epi32(wholes, carries);
        __m256i hereIndex = index;
        // Frames 4-7 (Split) sit in lanes 2, 3, 6 and 7.
        const float* ahead = Split && frames > 4
                                 ? data + ((position + (Backward ? 7 : 4) * delta) >> 32)
                                 : here;
        __m256i aheadIndex = index;
        if (Backward && frames < 8) {
            // Frames 3 or 7 may lie past the run's last frame, outside the loop; a window then
            // starts at the last frame instead (which is higher by a whole number of values, as
            // the lane indices are lower).
            const int64_t lastFrame = position + (frames - 1) * delta;
            if (frames < 4) {
                hereIndex = _mm256_sub_epi32(index, _mm256_set1_epi32((int32_t)((lastFrame >> 32) - ((position + 3 * delta) >> 32))));
                here = data + (lastFrame >> 32);
                ahead = here;  // frames 4-7 are not mixed
            } else if (frames > 4) {
                aheadIndex = _mm256_sub_epi32(index, _mm256_set1_epi32((int32_t)((lastFrame >> 32) - ((position + 7 * delta) >> 32))));
                ahead = data + (lastFrame >> 32);
            }
        }
        if (!Backward && frames < 8) {
            // The last frames of a run that reaches the playable end may include one frame just
            // past it (the run's planning rounds up), up to two values past the sample's last
            // value, and a window there would reach past the padding: such a window starts at the
            // last value instead, and its lane indices grow by as much.
            if (here > last) {
                hereIndex = _mm256_add_epi32(index, _mm256_set1_epi32((int32_t)(here - last)));
                here = last;
            }
            if (ahead > last) {
                aheadIndex = _mm256_add_epi32(index, _mm256_set1_epi32((int32_t)(ahead - last)));
                ahead = last;
            }
        }
        __m256 a = _mm256_permutevar8x32_ps(_mm256_loadu_ps(here), hereIndex);
        __m256 b = _mm256_permutevar8x32_ps(_mm256_loadu_ps(here + 1), hereIndex);
        if (Split) {
            a = _mm256_blend_ps(a, _mm256_permutevar8x32_ps(_mm256_loadu_ps(ahead), aheadIndex), 0xCC);
            b = _mm256_blend_ps(b, _mm256_permutevar8x32_ps(_mm256_loadu_ps(ahead + 1), aheadIndex), 0xCC);
        }
        __m256i fractions = _mm256_xor_si256(sums, topBit);
        __m256 w = _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_srli_epi32(fractions, 8)), weightScale);
        __m256 s = _mm256_add_ps(a, _mm256_mul_ps(w, _mm256_sub_ps(b, a)));
        __m256 first = _mm256_mul_ps(_mm256_unpacklo_ps(s, s), gains);
        __m256 second = _mm256_mul_ps(_mm256_unpackhi_ps(s, s), later);
        if (frames < 8) {
            // The last frames: 2 x frames accumulators, frames 0-3 in the first eight.
            const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
            const __m256i used = _mm256_set1_epi32(2 * frames);
            __m256i mask0 = _mm256_cmpgt_epi32(used, lane);
            __m256i mask1 = _mm256_cmpgt_epi32(used, _mm256_add_epi32(lane, _mm256_set1_epi32(8)));
            _mm256_maskstore_ps(out, mask0, _mm256_add_ps(_mm256_maskload_ps(out, mask0), first));
            _mm256_maskstore_ps(out + 8, mask1, _mm256_add_ps(_mm256_maskload_ps(out + 8, mask1), second));
            if (Ramp) {
                // The gains of the frame after the last: frame 'frames' of this eight.
                __m256 reached = frames < 4 ? gains : later;
                int32_t at = 2 * (frames & 3);
                *gainLeft = _mm256_cvtss_f32(_mm256_permutevar8x32_ps(reached, _mm256_set1_epi32(at)));
                *gainRight = _mm256_cvtss_f32(_mm256_permutevar8x32_ps(reached, _mm256_set1_epi32(at + 1)));
            }
            return position + frames * delta;
        }
        _mm256_storeu_ps(out, _mm256_add_ps(_mm256_loadu_ps(out), first));
        _mm256_storeu_ps(out + 8, _mm256_add_ps(_mm256_loadu_ps(out + 8), second));
        out += 16;
        sums = _mm256_add_epi32(sums, step8);
        position += 8 * delta;
        frames -= 8;
        if (Ramp) {
            gains = _mm256_add_ps(_mm256_add_ps(_mm256_add_ps(_mm256_add_ps(later, step), step), step), step);
            later = _mm256_add_ps(_mm256_add_ps(_mm256_add_ps(_mm256_add_ps(gains, step), step), step), step);
        }
        if (frames == 0) {
            if (Ramp) {
                *gainLeft = _mm256_cvtss_f32(gains);
                *gainRight = _mm256_cvtss_f32(_mm256_permutevar8x32_ps(gains, _mm256_set1_epi32(1)));
            }
            return position;
        }
    }
}

// The conversion's clip, round and pack, sixteen values at a time (see ConvertToPcm16); returns
// how many values it converted, a multiple of sixteen.
__attribute__((target("avx2"))) int32_t ConvertSixteens(int16_t* destination, const float* source,
                                                        int32_t count)
{
    const __m256 low = _mm256_set1_ps(-32768.0f);
    const __m256 high = _mm256_set1_ps(32767.0f);
    int32_t k = 0;
    for (; k + 16 <= count; k += 16) {
        __m256 x0 = _mm256_min_ps(_mm256_max_ps(_mm256_loadu_ps(source + k), low), high);
        __m256 x1 = _mm256_min_ps(_mm256_max_ps(_mm256_loadu_ps(source + k + 8), low), high);
        // The pack works within 128-bit halves: 0-3 8-11 | 4-7 12-15; one permutation of the
        // four 64-bit pieces puts them back in order.
        __m256i packed = _mm256_packs_epi32(_mm256_cvtps_epi32(x0), _mm256_cvtps_epi32(x1));
        packed = _mm256_permute4x64_epi64(packed, 0xD8);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(destination + k), packed);
    }
    return k;
}

#endif

// Mixes the first whole eights of a settled run where the processor has the wide loop (or the
// whole run, where the window loop takes it); moves out and frames past what it mixed. Only the
// float copy has one. last: the sample's last value (windows never start past it).
template <typename Value>
inline int64_t MixConstantWide(float*&, int32_t&, int64_t position, int64_t, const Value*, const Value*,
                               float, float)
{
    return position;
}
#if KRY_MIXER_AVX2
template <>
inline int64_t MixConstantWide<float>(float*& out, int32_t& frames, int64_t position, int64_t delta,
                                      const float* data, const float* last, float gainLeft,
                                      float gainRight)
{
    if (!HaveAvx2)
        return position;
    if (delta < 0 && -3 * delta <= (6ll << 32)) {  // the whole run, its last frames included
        position = MixEightNear<true, false, true>(out, frames, position, delta, data, last, &gainLeft,
                                                   &gainRight, 0.0f, 0.0f);
        out += 2 * frames;
        frames = 0;
        return position;
    }
    if (delta > 0 && 3 * delta <= (6ll << 32)) {  // the whole run, its last frames included
        position = 7 * delta <= (6ll << 32)
                       ? MixEightNear<false, false>(out, frames, position, delta, data, last,
                                                    &gainLeft, &gainRight, 0.0f, 0.0f)
                       : MixEightNear<true, false>(out, frames, position, delta, data, last,
                                                   &gainLeft, &gainRight, 0.0f, 0.0f);
        out += 2 * frames;
        frames = 0;
        return position;
    }
    if (frames >= 8)
        return MixConstantEight(out, frames, position, delta, data, gainLeft, gainRight);
    return position;
}
#endif

// Constant gains: four frames per iteration (two pairs), then the last frames one by one.
// Returns the position after the last frame. last: the sample's last value.
template <typename Value>
int64_t MixConstant(float* out, int32_t frames, int64_t position, int64_t delta,
                    const Value* data, const Value* last, float gainLeft, float gainRight)
{
    (void)last;  // the plain loops read only at the frames' own positions
#if KRY_MIXER_VECTORS
    position = MixConstantWide(out, frames, position, delta, data, last, gainLeft, gainRight);
    const Float4 gains = {gainLeft, gainRight, gainLeft, gainRight};
    Uint4 fractions = FourFractions(position, delta);
    const uint32_t step4 = 4 * (uint32_t)delta;
    for (; frames >= 4; frames -= 4) {
        Float4 s = FourSamples(data, position, delta, fractions);
        fractions += step4;
        position += 4 * delta;
        AddFrames(out, __builtin_shufflevector(s, s, 0, 0, 1, 1) * gains,
                  __builtin_shufflevector(s, s, 2, 2, 3, 3) * gains);
        out += 8;
    }
#endif
    for (; frames > 0; --frames) {
        float s = SampleAt(data, position);
        position += delta;
        out[0] += s * gainLeft;
        out[1] += s * gainRight;
        out += 2;
    }
    return position;
}

// Mixes a whole ramped run where the processor has the wide loop for it (forward steps of at
// most two values per frame, from the float copy); false leaves it to the caller's loops.
template <typename Value>
inline bool MixRampedWide(float*, int32_t, int64_t*, int64_t, const Value*, const Value*, float*, float*,
                          float, float)
{
    return false;
}
#if KRY_MIXER_AVX2
template <>
inline bool MixRampedWide<float>(float* out, int32_t frames, int64_t* position, int64_t delta,
                                 const float* data, const float* last, float* gainLeft,
                                 float* gainRight, float deltaLeft, float deltaRight)
{
    if (!HaveAvx2 || frames <= 0 || delta == 0 || 3 * (delta < 0 ? -delta : delta) > (6ll << 32))
        return false;
    if (delta < 0) {
        *position = MixEightNear<true, true, true>(out, frames, *position, delta, data, last, gainLeft,
                                                   gainRight, deltaLeft, deltaRight);
        return true;
    }
    *position = 7 * delta <= (6ll << 32)
                    ? MixEightNear<false, true>(out, frames, *position, delta, data, last,
                                                gainLeft, gainRight, deltaLeft, deltaRight)
                    : MixEightNear<true, true>(out, frames, *position, delta, data, last,
                                               gainLeft, gainRight, deltaLeft, deltaRight);
    return true;
}
#endif

// Ramped gains: the gains grow by their deltas after every frame (added one frame at a time, so
// the ramp's rounding is the same however the frames are grouped). Leaves the reached gains in
// *gainLeft and *gainRight.
template <typename Value>
int64_t MixRamped(float* out, int32_t frames, int64_t position, int64_t delta,
                  const Value* data, const Value* last, float* gainLeft, float* gainRight,
                  float deltaLeft, float deltaRight)
{
    if (MixRampedWide(out, frames, &position, delta, data, last, gainLeft, gainRight, deltaLeft,
                      deltaRight))
        return position;
    float gl = *gainLeft;
    float gr = *gainRight;
#if KRY_MIXER_VECTORS
    Uint4 fractions = FourFractions(position, delta);
    const uint32_t step4 = 4 * (uint32_t)delta;
    for (; frames >= 4; frames -= 4) {
        Float4 s = FourSamples(data, position, delta, fractions);
        fractions += step4;
        position += 4 * delta;
        float gl1 = gl + deltaLeft, gr1 = gr + deltaRight;
        float gl2 = gl1 + deltaLeft, gr2 = gr1 + deltaRight;
        float gl3 = gl2 + deltaLeft, gr3 = gr2 + deltaRight;
        Float4 g01 = {gl, gr, gl1, gr1};
        Float4 g23 = {gl2, gr2, gl3, gr3};
        AddFrames(out, __builtin_shufflevector(s, s, 0, 0, 1, 1) * g01,
                  __builtin_shufflevector(s, s, 2, 2, 3, 3) * g23);
        out += 8;
        gl = gl3 + deltaLeft;
        gr = gr3 + deltaRight;
    }
#endif
    for (; frames > 0; --frames) {
        float s = SampleAt(data, position);
        position += delta;
        out[0] += s * gl;
        out[1] += s * gr;
        out += 2;
        gl += deltaLeft;
        gr += deltaRight;
    }
    *gainLeft = gl;
    *gainRight = gr;
    return position;
}

// Frames needed to reach or pass the end of the playable part, or -1 when it lies 2^24 sample
// values or more away; any count above limit comes back as limit + 1 (the run is not cut there).
// The distance is rounded up before the division so that the planned run never stops a hair
// short of the end: such a run would leave a looped position just below the loop start, and
// interpolation there reads the value before it (before the buffer at start 0).
// Most runs end long before the end: one multiplication tells, and the division (the dearest
// instruction of a run's planning) is left for the runs that reach it, in 32 bits when it fits.
int64_t FramesToEnd(int64_t distance, uint64_t step, int32_t limit)
{
    if (distance <= 0)
        return 0;
    if ((distance >> 32) >= (1 << 24))
        return -1;
    uint64_t numerator = ((uint64_t)distance + 255) >> 8;
    uint64_t divisor = step >> 8;
    if (divisor == 0)
        divisor = 1;  // a voice never given a frequency; UpdateVoice keeps real steps far above
    if (limit >= 0 && (divisor >> 32) == 0 && numerator > (uint64_t)limit * divisor)
        return (int64_t)limit + 1;  // e > limit exactly when numerator > limit * divisor
    uint64_t top = numerator + divisor - 1;
    if ((top >> 32) == 0)
        return (int64_t)((uint32_t)top / (uint32_t)divisor);
    return (int64_t)(top / divisor);
}

void MixVoice(Voice* v, float* out, int32_t remaining, int32_t rampFrames, float rampReciprocal)
{
    const Sample* smp = v->sample;
    const int16_t* data = smp->data;
    const float* values = smp->mixValues;  // the loader's float copy; hand-made samples have none
    // A ping-pong loop the loader wrote out both ways is a forward loop of twice its length.
    const int64_t written = smp->pingPongWritten && smp->loopType == LOOP_PINGPONG ? 2 : 1;
    const int64_t loopStart = (int64_t)smp->loopStart << 32;
    const int64_t end = ((int64_t)smp->loopStart + written * (int64_t)smp->loopLength) << 32;
    const int64_t loopLength = (written * (int64_t)smp->loopLength) << 32;
    const uint64_t step = ((uint64_t)(uint32_t)v->step << 32) | v->stepFraction;
    int loopType = written == 2 ? int(LOOP_FORWARD) : int(smp->loopType);
    if (smp->loopLength == 0 || (data == nullptr && values == nullptr))
        loopType = LOOP_NONE;  // nothing to loop over: the voice ends at its (empty) end
    int64_t position = ((int64_t)v->position << 32) | v->positionFraction;
    // The sample's last value: the wide loops' windows start no further (a sample's buffers hold
    // SAMPLE_PADDING values more). Only mixed when there are values, so never before the start.
    // A ping-pong loop written out ends with its mirrored half, past the sample's own length.
    const int64_t valueCount = written == 2 ? end >> 32 : (int64_t)smp->length;
    const float* lastValue = values ? values + (valueCount > 0 ? valueCount - 1 : 0) : nullptr;
    const int16_t* lastData = data ? data + (valueCount > 0 ? valueCount - 1 : 0) : nullptr;
    // The settled gains as factors; the replay changes the targets only between calls.
    const float settledLeft = (float)v->leftGain / UNITY;
    const float settledRight = (float)v->rightGain / UNITY;

    for (;;) {
        // 1-2: the run is at most what is left, and ends at the playable end if that comes first.
        int32_t n = remaining;
        bool backward = v->direction == 2;
        int64_t e = FramesToEnd(backward ? position - loopStart : end - position, step, n);
        bool atEnd = false;
        if (e >= 0 && e <= n) {
            n = (int32_t)e;
            atEnd = true;
        }

        // 3: keep the ramp in progress while the targets stay, otherwise plan a new one.
        if (!(v->rampFramesLeft > 0 && v->leftGain == v->rampTargetLeft &&
              v->rightGain == v->rampTargetRight)) {
            v->rampTargetLeft = v->leftGain;
            v->rampTargetRight = v->rightGain;
            int32_t dl = v->leftGain - (v->currentLeft >> 8);
            int32_t dr = v->rightGain - (v->currentRight >> 8);
            v->rampDeltaLeft = dl != 0 ? (float)dl / UNITY * rampReciprocal : 0.0f;
            v->rampDeltaRight = dr != 0 ? (float)dr / UNITY * rampReciprocal : 0.0f;
            v->rampFramesLeft = (dl != 0 || dr != 0) ? rampFrames : 0;
        }
        bool ramping = v->rampFramesLeft > 0;
        if (ramping && n > v->rampFramesLeft) {
            n = v->rampFramesLeft;
            atEnd = false;
        }

        // 4-5: mix the run.
        const int64_t delta = backward ? -(int64_t)step : (int64_t)step;
        if (ramping) {
            float gl = (float)v->currentLeft / UNITY_TIMES_256;
            float gr = (float)v->currentRight / UNITY_TIMES_256;
            position = values ? MixRamped(out, n, position, delta, values, lastValue, &gl, &gr,
                                          v->rampDeltaLeft, v->rampDeltaRight)
                              : MixRamped(out, n, position, delta, data, lastData, &gl, &gr,
                                          v->rampDeltaLeft, v->rampDeltaRight);
            // At most 65280 x 256 < 2^24: the float holds the reached gain's integer exactly.
            v->currentLeft = (int32_t)std::lrint(gl * UNITY_TIMES_256);
            v->currentRight = (int32_t)std::lrint(gr * UNITY_TIMES_256);
            v->rampFramesLeft -= n;
            if (v->rampFramesLeft == 0) {
                v->rampDeltaLeft = 0.0f;
                v->rampDeltaRight = 0.0f;
                v->currentLeft = v->leftGain * 256;
                v->currentRight = v->rightGain * 256;
            }
        } else if (v->leftGain == 0 && v->rightGain == 0) {
            // A voice handed over and faded out keeps its place in the sample until its channel
            // reuses it; silence needs no mixing, only the same position arithmetic.
            position += delta * n;
        } else if (n > 0) {
            position = values ? MixConstant(out, n, position, delta, values, lastValue, settledLeft,
                                            settledRight)
                              : MixConstant(out, n, position, delta, data, lastData, settledLeft,
                                            settledRight);
        }
        out += 2 * n;
        remaining -= n;

        // 6: at the end of the playable part, loop, reflect or stop.
        if (atEnd) {
            if (loopType == LOOP_FORWARD) {
                // One division, not one subtraction per loop length: a step of tens of thousands
                // of values over a one-value loop would otherwise cost that many turns per frame.
                if (position >= end && position - end >= loopLength)
                    position = loopStart + (position - end) % loopLength;
                else
                    position -= loopLength;  // the common case: less than one loop past the end
            } else if (loopType == LOOP_PINGPONG) {
                // Two reflections (end, then start, or the other way) move the position by exactly
                // twice the loop length, so whole pairs are taken at once; then reflect at the end
                // passed, again while a step larger than the loop carries the position out at the
                // other end.
                const uint64_t twoLoops = 2 * (uint64_t)loopLength;
                if (v->direction != 2 && position >= end)
                    position -= (int64_t)((uint64_t)(position - end) / twoLoops * twoLoops);
                else if (v->direction == 2 && position <= loopStart)
                    position += (int64_t)((uint64_t)(loopStart - position) / twoLoops * twoLoops);
                for (;;) {
                    if (v->direction != 2 && position >= end) {
                        position = 2 * end - position - 1;
                        v->direction = 2;
                    } else if (v->direction == 2 && position <= loopStart) {
                        position = 2 * loopStart - position - 1;
                        v->direction = 1;
                        if (position < loopStart)
                            position = loopStart;  // an exact hit of the start: stay on it
                    } else {
                        break;
                    }
                }
            } else {
                v->sample = nullptr;
                v->position = 0;
                v->positionFraction = 0;
                return;
            }
        }
        if (remaining <= 0)
            break;
        if (!atEnd && !ramping)
            break;  // cannot happen: an unshortened run uses every remaining frame
    }
    v->position = (uint32_t)(position >> 32);
    v->positionFraction = (uint32_t)position;
}

}  // namespace

void MixVoices(MusicPlayer* player, float* buffer, int32_t frames)
{
    if (frames < 1 || buffer == nullptr)
        return;
    // The playing slots first, without a branch per slot: which ones play changes with every
    // note, and a mispredicted test per slot cost more than the look itself.
    int32_t playing[MIXED_VOICES];
    int32_t count = 0;
    for (int32_t slot = 0; slot < MIXED_VOICES; ++slot) {
        playing[count] = slot;
        count += player->VoiceTable[slot].sample != nullptr;
    }
    for (int32_t i = 0; i < count; ++i)
        MixVoice(&player->VoiceTable[playing[i]], buffer, frames, player->RampFrames, player->RampReciprocal);
}

void ConvertToPcm16(int16_t* destination, const float* source, int32_t frames)
{
    if (frames <= 0 || destination == nullptr || source == nullptr)
        return;
    // Clip first, then round with the 1.5 * 2^23 trick: adding and removing it leaves the value
    // rounded to an integer in the current (nearest, ties to even) mode. Four values at a time.
    const float magic = 12582912.0f;
    int32_t count = 2 * frames;
    int32_t k = 0;
#if KRY_MIXER_AVX2
    if (HaveAvx2)
        k = ConvertSixteens(destination, source, count);
#endif
#if KRY_MIXER_VECTORS && defined(__SSE2__)
    // Eight values at a time: clip, convert in the current rounding mode (cvtps2dq: nearest, ties
    // to even, as the magic number does) and pack with saturation (a no-op on clipped values).
    // min/max differ from the comparisons only for NaN, which no sum of finite products is.
    const __m128 low8 = _mm_set1_ps(-32768.0f);
    const __m128 high8 = _mm_set1_ps(32767.0f);
    for (; k + 8 <= count; k += 8) {
        __m128 x0 = _mm_min_ps(_mm_max_ps(_mm_loadu_ps(source + k), low8), high8);
        __m128 x1 = _mm_min_ps(_mm_max_ps(_mm_loadu_ps(source + k + 4), low8), high8);
        __m128i r = _mm_packs_epi32(_mm_cvtps_epi32(x0), _mm_cvtps_epi32(x1));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(destination + k), r);
    }
#endif
#if KRY_MIXER_VECTORS
    const Float4 low = {-32768.0f, -32768.0f, -32768.0f, -32768.0f};
    const Float4 high = {32767.0f, 32767.0f, 32767.0f, 32767.0f};
    const Float4 magic4 = {magic, magic, magic, magic};
    for (; k + 4 <= count; k += 4) {
        Float4 x;
        std::memcpy(&x, source + k, sizeof(x));
        x = x < low ? low : x;
        x = x > high ? high : x;
        x = (x + magic4) - magic4;
        Short4 r = __builtin_convertvector(__builtin_convertvector(x, Int4), Short4);
        std::memcpy(destination + k, &r, sizeof(r));
    }
#endif
    for (; k < count; ++k) {
        float x = source[k];
        x = x < -32768.0f ? -32768.0f : x;
        x = x > 32767.0f ? 32767.0f : x;
        x = (x + magic) - magic;
        destination[k] = (int16_t)x;
    }
}
