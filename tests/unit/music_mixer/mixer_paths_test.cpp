// The mixer's two builds give the same bits: the four-frames-at-a-time loops (GCC/Clang vector
// extensions, what kry_music is built with here) and the plain one-frame loops that any compiler
// builds (KRY_PLAIN_MIXER). The plain build is compiled a second time into this test, inside its
// own namespace, each build mixes the voices of a player of its own, and both mix the same busy scene: 64 voices over forward,
// ping-pong and unlooped samples, steps from 1/400 to tens of values per frame, gains changed in
// the middle of ramps, pieces of every size, from the 16-bit values and from the loader's float
// copy; then the PCM conversion of the sums and of values around the clip limits and the rounding
// ties.
#include <gtest/gtest.h>

// Everything mixer.cpp includes comes first, at global scope, so that its second inclusion below
// takes the shared records (Voice, Sample, MusicPlayer, the loop types) and defines only its own
// functions inside the namespace.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>
#if defined(__unix__)
#include <sys/mman.h>
#include <unistd.h>
#endif

#include "music/mixer.h"
#include "music/music_player.h"
#include "music/song.h"

namespace plain_mixer {
#define KRY_PLAIN_MIXER 1
#include "music/mixer.cpp"
#undef KRY_PLAIN_MIXER
}  // namespace plain_mixer

namespace {

struct OwnedSample {
    std::vector<int16_t> values;
    std::vector<float> floats;  // the loader's float copy, when the scene asks for one
    Sample sample{};
};

// A random sample of 1..3000 values with a random loop; the guard value after the playable end
// follows the loader's rule.
void MakeSample(OwnedSample& o, std::mt19937& rng)
{
    uint32_t length = 1 + rng() % 3000;
    o.values.assign(length + SAMPLE_PADDING, 0);
    int16_t v = 0;
    for (uint32_t i = 0; i < length; i++) {
        v = int16_t(v + int(rng() % 4001) - 2000);
        o.values[i] = v;
    }
    o.sample.data = o.values.data();
    o.sample.length = length;
    int kind = int(rng() % 3);
    if (kind == 0) {
        o.sample.loopType = LOOP_NONE;
        o.sample.loopStart = 0;
        o.sample.loopLength = length;
        o.values[length] = 0;
    } else {
        o.sample.loopType = kind == 1 ? LOOP_FORWARD : LOOP_PINGPONG;
        o.sample.loopStart = rng() % length;
        o.sample.loopLength = 1 + rng() % (length - o.sample.loopStart);
        uint32_t end = o.sample.loopStart + o.sample.loopLength;
        o.values[end] = kind == 1 ? o.values[o.sample.loopStart] : o.values[end - 1];
    }
}

// A voice starting on smp with a random step, position and gains (ramp pending or settled).
void StartVoice(Voice* v, int slot, Sample* smp, std::mt19937& rng)
{
    std::memset(static_cast<void*>(v), 0, sizeof *v);
    v->index = slot;
    v->sample = smp;
    v->direction = 1;
    v->position = rng() % (smp->loopStart + smp->loopLength);
    v->positionFraction = uint32_t(rng());
    // Mostly musical steps (1/400 .. 4 values per frame), sometimes huge ones.
    uint64_t step = rng() % 8 == 0 ? (uint64_t(rng() % 40) << 32) | rng() : (uint64_t(rng()) % (4ull << 32)) + (1ull << 32) / 400;
    v->step = int32_t(step >> 32);
    v->stepFraction = uint32_t(step);
    v->leftGain = int32_t(rng() % (UNITY_GAIN + 1));
    v->rightGain = int32_t(rng() % (UNITY_GAIN + 1));
    if (rng() % 2) {
        v->rampTargetLeft = v->leftGain;
        v->rampTargetRight = v->rightGain;
        v->currentLeft = v->leftGain * 256;
        v->currentRight = v->rightGain * 256;
    }
}

bool SameBits(const void* a, const void* b, size_t bytes) { return std::memcmp(a, b, bytes) == 0; }

// Mixes the busy scene with both builds, checks every piece for the same bits, and hands back
// the PCM of all pieces. With floatCopies the samples carry the float copy the loader makes
// (mixValues), as every loaded song's do; without, the mixer reads the 16-bit values.
void MixSceneBothWays(bool floatCopies, std::vector<int16_t>* allPcm)
{
    ASSERT_EQ(KRY_MIXER_VECTORS, 0) << "the second build in this test must be the plain one";
    std::mt19937 rng(20261215);
    std::vector<OwnedSample> samples(64);
    for (OwnedSample& o : samples) {
        MakeSample(o, rng);
        if (floatCopies) {
            o.floats.assign(o.values.begin(), o.values.end());
            o.sample.mixValues = o.floats.data();
        }
    }

    MusicPlayer fastPlayer, plainPlayer;
    Voice* fastVoices = fastPlayer.VoiceTable;
    Voice* plainVoices = plainPlayer.VoiceTable;
    const size_t tableBytes = sizeof fastPlayer.VoiceTable;
    SetRampFrames(&fastPlayer, 44100);
    plain_mixer::SetRampFrames(&plainPlayer, 44100);
    std::memset(static_cast<void*>(fastVoices), 0, tableBytes);
    for (int i = 0; i < VOICE_COUNT; i++) {
        fastVoices[i].index = i;
        fastVoices[i].step = 1;
    }
    for (int slot = 0; slot < MIXED_VOICES; slot++)
        StartVoice(&fastVoices[slot], slot, &samples[size_t(slot)].sample, rng);
    std::memcpy(static_cast<void*>(plainVoices), fastVoices, tableBytes);

    std::vector<float> fast(2 * 884), plain(2 * 884);
    std::vector<int16_t> pcmFast(2 * 884), pcmPlain(2 * 884);
    int64_t framesMixed = 0;
    for (int piece = 0; piece < 3000; piece++) {
        // Pieces of 1..884 frames, as ticks cut blocks; the accumulators hold earlier sums.
        int32_t frames = 1 + int32_t(rng() % 884);
        if (piece % 7 == 0) {
            std::fill(fast.begin(), fast.end(), 0.0f);
            std::fill(plain.begin(), plain.end(), 0.0f);
        }
        // Between pieces the replay moves some targets (mid-ramp too) or restarts a voice.
        for (int k = 0; k < 6; k++) {
            int slot = int(rng() % MIXED_VOICES);
            if (rng() % 4 == 0) {
                StartVoice(&fastVoices[slot], slot, &samples[rng() % samples.size()].sample, rng);
            } else {
                fastVoices[slot].leftGain = int32_t(rng() % (UNITY_GAIN + 1));
                fastVoices[slot].rightGain = int32_t(rng() % (UNITY_GAIN + 1));
            }
            plainVoices[slot] = fastVoices[slot];
        }
        MixVoices(&fastPlayer, fast.data(), frames);
        plain_mixer::MixVoices(&plainPlayer, plain.data(), frames);
        ASSERT_TRUE(SameBits(fast.data(), plain.data(), fast.size() * sizeof(float))) << "piece " << piece;
        ASSERT_TRUE(SameBits(fastVoices, plainVoices, tableBytes)) << "piece " << piece;
        ConvertToPcm16(pcmFast.data(), fast.data(), frames);
        plain_mixer::ConvertToPcm16(pcmPlain.data(), plain.data(), frames);
        ASSERT_TRUE(SameBits(pcmFast.data(), pcmPlain.data(), size_t(2 * frames) * sizeof(int16_t)))
            << "piece " << piece;
        allPcm->insert(allPcm->end(), pcmFast.begin(), pcmFast.begin() + 2 * frames);
        framesMixed += frames;
    }
    EXPECT_GT(framesMixed, 1000000);
}

TEST(MixerPaths, VectorAndPlainLoopsMixTheSameBits)
{
    std::vector<int16_t> pcm;
    ASSERT_NO_FATAL_FAILURE(MixSceneBothWays(false, &pcm));
}

TEST(MixerPaths, TheFloatCopyMixesTheSameBitsAsTheValues)
{
    std::vector<int16_t> fromValues, fromFloats;
    ASSERT_NO_FATAL_FAILURE(MixSceneBothWays(false, &fromValues));
    ASSERT_NO_FATAL_FAILURE(MixSceneBothWays(true, &fromFloats));
    ASSERT_EQ(fromValues.size(), fromFloats.size());
    EXPECT_TRUE(SameBits(fromValues.data(), fromFloats.data(), fromValues.size() * sizeof(int16_t)));
}

// The wide loops read a window of values around each group of frames; at either end of a sample
// they must stay inside its buffer. Here the float copy ends exactly where an inaccessible page
// begins (voices running forward into the end of an unlooped sample and of a loop that ends with
// the sample), or begins exactly where one ends (voices running backward through a ping-pong
// loop into its start near the sample's start), from positions that put the last frame of the
// run exactly on the end or the start (a run's planning rounds up, so such a frame is mixed
// there), at steps up to two values per frame, ramping and settled. Both builds must mix the same
// bits, and none may touch the pages. Built where mmap and mprotect make such pages (the Windows
// build mixes with the same code, and its test runs may skip nothing).
#if defined(__unix__)
TEST(MixerPaths, WindowsStayInsideTheSampleAtItsEnds)
{
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    const uint32_t length = 600;
    const size_t bytes = (length + SAMPLE_PADDING) * sizeof(float);
    ASSERT_LE(bytes, page);
    void* map = mmap(nullptr, 3 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(map, MAP_FAILED);
    char* first = static_cast<char*>(map);
    ASSERT_EQ(mprotect(first, page, PROT_NONE), 0);
    ASSERT_EQ(mprotect(first + 2 * page, page, PROT_NONE), 0);

    std::vector<int16_t> values(length + SAMPLE_PADDING, 0);
    for (uint32_t i = 0; i < length; i++)
        values[i] = int16_t((i * 7919) % 30000 - 15000);
    for (int loopType : {LOOP_NONE, LOOP_FORWARD, LOOP_PINGPONG}) {
        const bool backward = loopType == LOOP_PINGPONG;
        float* floats = reinterpret_cast<float*>(backward ? first + page : first + 2 * page - bytes);
        Sample smp{};
        smp.data = values.data();
        smp.length = length;
        smp.loopType = uint8_t(loopType);
        smp.loopStart = loopType == LOOP_NONE ? 0 : loopType == LOOP_FORWARD ? length - 100 : 2;
        smp.loopLength = loopType == LOOP_NONE ? length : 100;
        const uint32_t loopEnd = smp.loopStart + smp.loopLength;
        values[loopEnd] = loopType == LOOP_NONE ? 0 : backward ? values[loopEnd - 1] : values[smp.loopStart];
        for (uint32_t i = 0; i < length + SAMPLE_PADDING; i++)
            floats[i] = float(values[i]);
        smp.mixValues = floats;
        // Steps with their low bits set (the planning drops them), a step of exactly one value,
        // and steps on both sides of 6/7 (one window or two per eight frames).
        for (uint64_t step : {(1ull << 31) + 0xFFFF, 3ull << 30, (6ull << 32) / 7 - 1, (6ull << 32) / 7 + 0x1FF,
                              1ull << 32, (3ull << 31) + 0xFF, (2ull << 32) - 0xFF, 2ull << 32})
            for (int frames = 1; frames <= 20; frames++)
                for (bool ramp : {false, true}) {
                    SCOPED_TRACE(testing::Message() << "loop type " << loopType << " step " << step
                                                    << " frames " << frames << " ramp " << ramp);
                    MusicPlayer fastPlayer, plainPlayer;
                    SetRampFrames(&fastPlayer, 44100);
                    plain_mixer::SetRampFrames(&plainPlayer, 44100);
                    Voice& v = fastPlayer.VoiceTable[0];
                    std::memset(static_cast<void*>(&v), 0, sizeof v);
                    v.sample = &smp;
                    v.direction = backward ? 2 : 1;
                    uint64_t position = backward ? (uint64_t(smp.loopStart) << 32) + uint64_t(frames - 1) * step
                                                 : (uint64_t(loopEnd) << 32) - uint64_t(frames - 1) * step;
                    v.position = uint32_t(position >> 32);
                    v.positionFraction = uint32_t(position);
                    v.step = int32_t(step >> 32);
                    v.stepFraction = uint32_t(step);
                    v.leftGain = v.rampTargetLeft = 40000;
                    v.rightGain = v.rampTargetRight = 20000;
                    v.currentLeft = ramp ? 0 : v.leftGain * 256;
                    v.currentRight = ramp ? 0 : v.rightGain * 256;
                    plainPlayer.VoiceTable[0] = v;
                    std::vector<float> fast(2 * 40, 0.0f), plain(2 * 40, 0.0f);
                    MixVoices(&fastPlayer, fast.data(), 40);
                    plain_mixer::MixVoices(&plainPlayer, plain.data(), 40);
                    ASSERT_TRUE(SameBits(fast.data(), plain.data(), fast.size() * sizeof(float)));
                    ASSERT_TRUE(SameBits(&fastPlayer.VoiceTable[0], &plainPlayer.VoiceTable[0], sizeof v));
                }
    }
    munmap(map, 3 * page);
}
#endif

TEST(MixerPaths, VectorAndPlainConversionRoundAndClipAlike)
{
    std::vector<float> values = {0.5f, 1.5f, 2.5f, -0.5f, -1.5f, -2.5f, 32766.5f, 32767.4f, 32767.5f, 40000.0f,
                                 -32767.5f, -32768.4f, -32768.6f, -40000.6f, 1e30f, -1e30f, 0.49999997f};
    std::mt19937 rng(7);
    while (values.size() < 2 * 1001)
        values.push_back(float(int32_t(rng() % 140000) - 70000) / 2.0f + float(rng() % 1000) / 1000.0f);
    std::vector<int16_t> fast(values.size()), plain(values.size());
    for (int32_t frames : {1, 2, 3, 4, 5, 1001}) {
        ConvertToPcm16(fast.data(), values.data(), frames);
        plain_mixer::ConvertToPcm16(plain.data(), values.data(), frames);
        EXPECT_TRUE(SameBits(fast.data(), plain.data(), size_t(2 * frames) * sizeof(int16_t))) << frames << " frames";
    }
}

}  // namespace
