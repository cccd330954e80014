// The software mixer's arithmetic: one playing buffer (a source) added into
// a 32-bit stereo accumulator at the output rate, and the saturation of the
// accumulator into 16-bit samples. Plain functions, called by the device's
// mixer pass (from an output's thread) and by the benchmarks.
//
// Sources are 8-bit unsigned or 16-bit signed PCM, mono or stereo, at any
// rate: a source at the output rate is added sample for sample; any other is
// resampled by a band-limited (windowed-sinc) filter centred on its 32.32
// fixed-point position, so the position stays the frame being heard.
// Gains are Q15 (MIX_UNITY_GAIN is 1.0).
#pragma once

#include <cstdint>

namespace zb::dsound {

constexpr int32_t MIX_UNITY_GAIN = 1 << 15;

struct MixSource {
    const uint8_t* data;
    uint32_t frames;    // length in frames (at least 1)
    uint16_t channels;  // 1 or 2
    uint16_t bits;      // 8 or 16
    uint32_t rate;      // frames per second it plays at
    int32_t gainLeft, gainRight;
    uint64_t position;  // 32.32 fixed-point frame, below frames << 32
    int looping;
};

// Adds up to `frames` output frames into accumulator (interleaved left, right) and advances the
// source. Returns the output frames it covered: fewer when a source that does not loop reached its
// end (its position is then frames << 32).
int MixSourceInto(MixSource* source, int32_t* accumulator, int frames, uint32_t outputRate);

// accumulator[0 .. samples) clamped into 16 bits.
void SaturateToS16(const int32_t* accumulator, int16_t* out, int samples);

// Volume in hundredths of a decibel (-10,000 .. 0) and pan (-10,000 left .. 10,000 right) as the
// two channel gains: the side away from the pan is attenuated by the pan's amount.
void GainsFromVolumeAndPan(int32_t volume, int32_t pan, int32_t* left, int32_t* right);

}  // namespace zb::dsound
