// mixer.h - the software mixer: voices resampled by linear interpolation, scaled by ramped stereo
// gains and added into single-precision accumulators, then rounded and clipped to 16-bit PCM.
//
// Threads: MixVoices and ConvertToPcm16 run on the player thread only (inside FillBlock); the
// replay writes voices through UpdateVoice on the same thread between two mixer calls. The user-
// interface thread touches VoiceTable only in OpenSound/Play/Stop while no player thread runs.
// Owns nothing: the voices and the ramp length are fields of the MusicPlayer record
// (music_player.h) handed to every call. Allocates nothing.
#pragma once

#include <cstdint>

struct MusicPlayer;
struct Sample;

// Final volumes and gains carry 8 bits below the steps of the 0..127 volume scale: fades to a low
// global volume and quiet passages stay audible (an integer 0..127 went silent near -42 dB).
constexpr int32_t GAIN_FRACTION_BITS = 8;
constexpr int32_t UNITY_GAIN         = 255 << GAIN_FRACTION_BITS;  // 65280: the sample as it is
constexpr int32_t MAX_FINAL_VOLUME   = 32640;  // 127.5 x 256: every volume factor at its maximum

// One voice of the mixer. Position and step are 32.32 fixed point: integer part + fraction / 2^32.
struct Voice {
    int32_t  index;            // the voice's own slot number in VoiceTable
    int32_t  volume;           // final volume 0..MAX_FINAL_VOLUME, 1/256 steps of the 0..127 scale
                               // (written by UpdateVoice; the mixer ignores it)
    int32_t  panning;          // final panning 0..255 (written by UpdateVoice; the mixer ignores it)
    int32_t  startOffset;      // sample position for the next note start
    Sample*  sample;           // the sample being played; null = idle, skipped by the mixer
    int32_t  leftGain;         // target gain of the left output (first sample of a frame), 0..UNITY_GAIN
    int32_t  rightGain;        // target gain of the right output (second sample of a frame)
    uint32_t position;         // integer part of the playback position, in sample values
    uint32_t positionFraction; // fractional part of the position, units of 2^-32
    uint32_t stepFraction;     // fractional part of the step, units of 2^-32
    int32_t  step;             // integer part of the step: sample values per output frame
    int32_t  direction;        // 1 = forward, 2 = backward (only inside a ping-pong loop)
    int32_t  rampTargetLeft;   // leftGain when the current ramp was set up
    int32_t  rampTargetRight;  // rightGain when the current ramp was set up
    int32_t  currentLeft;      // left gain reached so far, times 256 (8 fraction bits)
    int32_t  currentRight;     // right gain reached so far, times 256
    float    rampDeltaLeft;    // left gain change per frame, in units of full scale (gain / UNITY_GAIN)
    float    rampDeltaRight;   // right gain change per frame
    int32_t  rampFramesLeft;   // frames left in the current ramp; 0 = no ramp
};

enum { VOICE_COUNT = 256, MIXED_VOICES = 64 };

// Loop types of a Sample as the mixer reads them.
enum { LOOP_NONE = 1, LOOP_FORWARD = 2, LOOP_PINGPONG = 4 };

// Sets the player's RampFrames (and its reciprocal) for an output rate: rate * 128 / 44100, at
// least 1.
void SetRampFrames(MusicPlayer* player, int32_t rate);

// Adds every active voice of the player's slots 0..63 into frames stereo float accumulators
// (left, right). Nothing is cleared. frames below 1 does nothing.
void MixVoices(MusicPlayer* player, float* buffer, int32_t frames);

// Rounds (half to even) and clips 2 * frames accumulators to 16-bit samples.
// Does nothing for frames <= 0 or a null pointer.
void ConvertToPcm16(int16_t* destination, const float* source, int32_t frames);
