// The mixer's inner loops. The same-rate 16-bit loops are written so the
// compiler vectorises them (no branches, 32-bit lanes); 8-bit sources take a
// per-frame loop, and other rates the windowed-sinc resampler.
#include "platform/audio/mixer.h"

#include "platform/audio/resampler.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace zb::dsound {

namespace {
// An 8-bit sample is unsigned with silence at 128, so it is centred and scaled to the 16-bit
// range: 0 becomes -32768, 128 becomes 0 and 255 becomes 32512. Mono gives the same value to both
// sides, so callers need no mono case of their own.
template <int Channels, int Bits>
inline void ReadFrame(const uint8_t* data, uint32_t frame, int32_t* left, int32_t* right) {
    if constexpr (Bits == 16) {
        const int16_t* samples = reinterpret_cast<const int16_t*>(data) + static_cast<size_t>(frame) * Channels;
        *left = samples[0];
        *right = Channels == 2 ? samples[1] : samples[0];
    } else {
        const uint8_t* samples = data + static_cast<size_t>(frame) * Channels;
        *left = (static_cast<int32_t>(samples[0]) - 128) << 8;
        *right = Channels == 2 ? (static_cast<int32_t>(samples[1]) - 128) << 8 : *left;
    }
}

void AddStereo16(const int16_t* in, int32_t* acc, int frames, int32_t gainLeft, int32_t gainRight) {
    // At unity the product shifted by 15 is the sample itself, so this shortcut adds exactly what
    // the loop below would, without the multiplications.
    if (gainLeft == MIX_UNITY_GAIN && gainRight == MIX_UNITY_GAIN) {
        for (int i = 0; i < frames * 2; ++i) acc[i] += in[i];
        return;
    }
    for (int i = 0; i < frames; ++i) {
        acc[2 * i] += (in[2 * i] * gainLeft) >> 15;
        acc[2 * i + 1] += (in[2 * i + 1] * gainRight) >> 15;
    }
}

void AddMono16(const int16_t* in, int32_t* acc, int frames, int32_t gainLeft, int32_t gainRight) {
    for (int i = 0; i < frames; ++i) {
        acc[2 * i] += (in[i] * gainLeft) >> 15;
        acc[2 * i + 1] += (in[i] * gainRight) >> 15;
    }
}

// Nothing is bounds-checked here: the caller must keep frame + frames within the source, as
// MixTyped does by cutting its runs at the end.
template <int Channels, int Bits>
void AddSameRate(const MixSource& source, uint32_t frame, int32_t* acc, int frames) {
    if constexpr (Bits == 16) {
        const int16_t* in = reinterpret_cast<const int16_t*>(source.data) + static_cast<size_t>(frame) * Channels;
        if constexpr (Channels == 2)
            AddStereo16(in, acc, frames, source.gainLeft, source.gainRight);
        else
            AddMono16(in, acc, frames, source.gainLeft, source.gainRight);
    } else {
        for (int i = 0; i < frames; ++i) {
            int32_t left, right;
            ReadFrame<Channels, Bits>(source.data, frame + i, &left, &right);
            acc[2 * i] += (left * source.gainLeft) >> 15;
            acc[2 * i + 1] += (right * source.gainRight) >> 15;
        }
    }
}

// The taps around a frame copied into a window: frames outside the source are the loop's other end
// when it loops, silence when it does not; 8-bit samples are widened as ReadFrame widens them.
template <int Channels, int Bits>
void GatherWindow(const MixSource& source, int64_t first, int taps, int16_t* window) {
    // Signed, because the first taps of a window near the start have negative frame numbers; an
    // unsigned length would turn the comparison below unsigned.
    const int64_t length = source.frames;
    for (int k = 0; k < taps; ++k) {
        int64_t frame = first + k;
        if (frame < 0 || frame >= length) {
            if (!source.looping) {
                for (int c = 0; c < Channels; ++c) window[k * Channels + c] = 0;
                continue;
            }
            // The remainder keeps the sign of the dividend, hence the correction after it: in a
            // loop of 100 frames, -3 stays -3 and becomes 97. It also covers loops shorter than
            // the filter, where the window wraps more than once: with 5 frames, -12 gives -2, then
            // 3.
            frame %= length;
            if (frame < 0) frame += length;
        }
        int32_t left, right;
        ReadFrame<Channels, Bits>(source.data, static_cast<uint32_t>(frame), &left, &right);
        window[k * Channels] = static_cast<int16_t>(left);
        if constexpr (Channels == 2) window[k * Channels + 1] = static_cast<int16_t>(right);
    }
}

// A source at another rate, or between frames: each output frame is the windowed-sinc filter centred
// on the position. 16-bit taps inside the source are read in place; the rest go through a window.
template <int Channels, int Bits>
int MixResampled(MixSource* source, int32_t* acc, int frames, uint32_t outputRate) {
    const uint64_t end = static_cast<uint64_t>(source->frames) << 32;
    // Source frames per output frame in 32.32 fixed point: 22050 Hz into 44100 Hz gives
    // 0x80000000, half a frame.
    const uint64_t step = (static_cast<uint64_t>(source->rate) << 32) / outputRate;
    const zb::SincTable& table = zb::SincTableFor(source->rate, outputRate);
    const int taps = table.taps;
    // The last window start that still fits inside the source. It is negative when the source has
    // fewer frames than the filter has taps, and then every window is gathered.
    const int64_t lastFirst = static_cast<int64_t>(source->frames) - taps;
    constexpr int32_t kRound = 1 << (zb::kSincCoefficientBits - 1);
    int16_t window[zb::kSincMaxTaps * Channels];
    const zb::SincDotStereoFunction dotStereo = zb::SincDotStereo();
    const zb::SincDotMonoFunction dotMono = zb::SincDotMono();
    uint64_t position = source->position;
    for (int i = 0; i < frames; ++i) {
        // Places the position between the two middle taps: with 32 taps at frame 100 the window
        // runs from 85 to 116.
        int64_t first = static_cast<int64_t>(position >> 32) - (taps / 2 - 1);
        // The cast drops the whole frames and leaves the fraction, which selects the row of
        // weights.
        const int16_t* row = zb::SincRow(table, static_cast<uint32_t>(position));
        const int16_t* taken;
        // 8-bit data can't be read in place, since the dot products take 16-bit samples.
        if (Bits == 16 && first >= 0 && first <= lastFirst) {
            taken = reinterpret_cast<const int16_t*>(source->data) + first * Channels;
        } else {
            GatherWindow<Channels, Bits>(*source, first, taps, window);
            taken = window;
        }
        int32_t left, right;
        if constexpr (Channels == 2) {
            zb::SincSums sums = dotStereo(taken, row, taps);
            left = sums.left;
            // Only the right side is rounded here; the left is rounded below, on the line shared
            // with mono.
            right = (sums.right + kRound) >> zb::kSincCoefficientBits;
        } else {
            left = dotMono(taken, row, taps);
        }
        left = (left + kRound) >> zb::kSincCoefficientBits;
        if constexpr (Channels == 1) right = left;
        acc[2 * i] += (left * source->gainLeft) >> 15;
        acc[2 * i + 1] += (right * source->gainRight) >> 15;
        position += step;
        if (position >= end) {
            if (!source->looping) {
                source->position = end;
                // The frame just added counts as covered, hence i + 1.
                return i + 1;
            }
            // The overshoot is carried into the next round, so the loop keeps its fractional
            // phase. The remainder is needed only when one step is longer than the whole loop.
            position -= end;
            if (position >= end) position %= end;
        }
    }
    source->position = position;
    return frames;
}

template <int Channels, int Bits>
int MixTyped(MixSource* source, int32_t* acc, int frames, uint32_t outputRate) {
    const uint64_t end = static_cast<uint64_t>(source->frames) << 32;
    uint64_t position = source->position;
    // A source at the output rate can still stand between frames, for instance if its rate changed
    // while it played. It then goes through the filter, whose step of exactly one frame keeps that
    // fraction.
    if (source->rate == outputRate && (position & 0xFFFFFFFFu) == 0) {
        int done = 0;
        while (done < frames) {
            uint32_t frame = static_cast<uint32_t>(position >> 32);
            // A run stops at the source's end: a 100-frame loop at frame 90 asked for 128 frames
            // is added in runs of 10, 100 and 18, and ends at frame 18.
            int run = static_cast<int>(std::min<uint64_t>(frames - done, source->frames - frame));
            AddSameRate<Channels, Bits>(*source, frame, acc + 2 * done, run);
            done += run;
            position += static_cast<uint64_t>(run) << 32;
            if (position >= end) {
                if (!source->looping) {
                    source->position = end;
                    return done;
                }
                // Runs never cross the end, so the position is exactly at it here and nothing is
                // left to carry over.
                position = 0;
            }
        }
        source->position = position;
        return done;
    }
    return MixResampled<Channels, Bits>(source, acc, frames, outputRate);
}
}  // namespace

int MixSourceInto(MixSource* source, int32_t* accumulator, int frames, uint32_t outputRate) {
    // Zero frames or a zero output rate would be divisors further down.
    if (!source || !source->data || source->frames == 0 || frames <= 0 || outputRate == 0) return 0;
    if (source->position >= static_cast<uint64_t>(source->frames) << 32) {
        if (!source->looping) return 0;
        source->position %= static_cast<uint64_t>(source->frames) << 32;
    }
    bool stereo = source->channels == 2;
    if (source->bits == 16)
        return stereo ? MixTyped<2, 16>(source, accumulator, frames, outputRate)
                      : MixTyped<1, 16>(source, accumulator, frames, outputRate);
    return stereo ? MixTyped<2, 8>(source, accumulator, frames, outputRate)
                  : MixTyped<1, 8>(source, accumulator, frames, outputRate);
}

void SaturateToS16(const int32_t* accumulator, int16_t* out, int samples) {
    for (int i = 0; i < samples; ++i) {
        int32_t value = accumulator[i];
        // Clamping comes after the summing, so loud sources may cancel out in the accumulator:
        // 30000 + 30000 gives 32767, but adding -40000 as well gives 20000.
        value = value < -32768 ? -32768 : value;
        value = value > 32767 ? 32767 : value;
        out[i] = static_cast<int16_t>(value);
    }
}

namespace {
// Positive values are held at unity, so a gain never amplifies. The divisor is 2000 because a
// factor of ten in amplitude is 20 dB, or 2000 hundredths: -600 gives 0.501, a gain of 16423. At
// -10000 the formula would round to 0 anyway.
int32_t GainOfAttenuation(int32_t hundredthsDb) {
    if (hundredthsDb >= 0) return MIX_UNITY_GAIN;
    if (hundredthsDb <= -10000) return 0;
    return static_cast<int32_t>(std::lround(MIX_UNITY_GAIN * std::pow(10.0, hundredthsDb / 2000.0)));
}
}  // namespace

void GainsFromVolumeAndPan(int32_t volume, int32_t pan, int32_t* left, int32_t* right) {
    int32_t gain = GainOfAttenuation(volume);
    int64_t leftGain = gain, rightGain = gain;
    // Pan multiplies with the volume's gain: volume -600 and pan 600 leave the right at 16423 and
    // bring the left down to 8231.
    if (pan > 0) leftGain = leftGain * GainOfAttenuation(-pan) / MIX_UNITY_GAIN;
    if (pan < 0) rightGain = rightGain * GainOfAttenuation(pan) / MIX_UNITY_GAIN;
    *left = static_cast<int32_t>(leftGain);
    *right = static_cast<int32_t>(rightGain);
}

}  // namespace zb::dsound
