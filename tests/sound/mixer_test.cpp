// The mixer's resampling: tones keep their level in the pass band, what lies
// above the output's Nyquist rate does not fold back, a changing pitch gives
// no click, and the in-place and windowed reads give the same samples.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "platform/audio/mixer.h"
#include "platform/audio/resampler.h"
#include "tests/sound/sound_fixtures.h"

namespace zb {
using namespace dsound;

namespace {
constexpr uint32_t kOutputRate = 44100;

MixSource SourceOver(const std::vector<int16_t>& samples, int channels, uint32_t rate, int looping) {
    return MixSource{reinterpret_cast<const uint8_t*>(samples.data()),
                     static_cast<uint32_t>(samples.size() / channels),
                     static_cast<uint16_t>(channels),
                     16,
                     rate,
                     MIX_UNITY_GAIN,
                     MIX_UNITY_GAIN,
                     0,
                     looping};
}

// Mixes `frames` output frames in passes of 256, as the outputs ask.
std::vector<int32_t> MixFrames(MixSource* source, int frames) {
    std::vector<int32_t> accumulator(2 * frames, 0);
    for (int done = 0; done < frames; done += 256)
        MixSourceInto(source, accumulator.data() + 2 * done, std::min(256, frames - done), kOutputRate);
    return accumulator;
}

// Amplitude of one frequency in the left channel, through a Hann window.
double AmplitudeAt(const std::vector<int32_t>& accumulator, double frequency) {
    const size_t frames = accumulator.size() / 2;
    double re = 0, im = 0, weights = 0;
    for (size_t n = 0; n < frames; ++n) {
        double window = 0.5 - 0.5 * std::cos(2 * M_PI * n / (frames - 1));
        double angle = 2 * M_PI * frequency * n / kOutputRate;
        re += window * accumulator[2 * n] * std::cos(angle);
        im -= window * accumulator[2 * n] * std::sin(angle);
        weights += window;
    }
    return 2 * std::hypot(re, im) / weights;
}

double Decibels(double ratio) { return 20 * std::log10(ratio); }
}  // namespace

TEST(MixerResampling, TonesPassOrVanishByTheirFrequency) {
    struct Case {
        uint32_t sourceRate;
        double tone;
        double heardAt;      // where the output carries the tone, or its alias or image
        double leastGainDb;  // bounds of the level there, relative to the tone's
        double mostGainDb;
    };
    const Case cases[] = {
        {96000, 5000, 5000, -0.2, 0.2},           // pass band, downsampled
        {96000, 30000, 14100, -1000, -60},        // above the output's Nyquist rate: no alias
        {48000, 1000, 1000, -0.1, 0.1},           // pass band, slightly downsampled
        {48000, 19000, 19000, -1.0, 0.5},         // top of the pass band
        {22050, 5000, 5000, -0.1, 0.1},           // pass band, upsampled
        {22050, 5000, 22050 - 5000, -1000, -60},  // upsampled: no image of the tone
        {8000, 3000, 8000 - 3000, -1000, -60},    // far upsampled: no image
    };
    const double amplitude = 12000;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.sourceRate << " Hz source, tone " << c.tone);
        // A second of whole periods, looping, so no edge is heard.
        std::vector<int16_t> samples = SineSamples(1, c.sourceRate, c.sourceRate, c.tone, amplitude);
        MixSource source = SourceOver(samples, 1, c.sourceRate, 1);
        std::vector<int32_t> out = MixFrames(&source, 32768);
        double gain = Decibels(AmplitudeAt(out, c.heardAt) / amplitude);
        EXPECT_GE(gain, c.leastGainDb);
        EXPECT_LE(gain, c.mostGainDb);
    }
}

TEST(MixerResampling, ASweptPitchHasNoClick) {
    // 1 kHz at 44.1 kHz played from 30 kHz up to 88 kHz, a new rate every pass: the tone's steepest
    // step grows with the pitch, and a jump in the position would stand far above it.
    const double amplitude = 12000;
    std::vector<int16_t> samples = SineSamples(2, 44100, 44100, 1000, amplitude);
    MixSource source = SourceOver(samples, 2, 44100, 1);
    std::vector<int32_t> out(2 * 256 * 200, 0);
    for (int pass = 0; pass < 200; ++pass) {
        source.rate = 30000 + pass * 290;
        ASSERT_EQ(MixSourceInto(&source, out.data() + 2 * 256 * pass, 256, kOutputRate), 256);
    }
    for (size_t n = 1; n < out.size() / 2; ++n) {
        uint32_t rate = 30000 + static_cast<uint32_t>(n / 256) * 290;
        double steepest = amplitude * 2 * M_PI * 1000.0 * rate / 44100 / kOutputRate;
        ASSERT_LE(std::abs(out[2 * n] - out[2 * n - 2]), steepest * 1.05 + 8) << n;
        ASSERT_EQ(out[2 * n], out[2 * n + 1]) << n;
    }
}

TEST(MixerResampling, WindowedReadsMatchTheInPlaceReads) {
    // Odd rates so that positions fall between frames; 8-bit sources are always read through the
    // window, 16-bit ones in place away from their ends.
    for (int channels : {1, 2}) {
        SCOPED_TRACE(channels);
        std::vector<uint8_t> narrow(4000 * channels);
        std::vector<int16_t> wide(narrow.size());
        for (size_t i = 0; i < narrow.size(); ++i) {
            narrow[i] = static_cast<uint8_t>(128 + 100 * std::sin(i * 0.013 * (1 + i % 2)));
            wide[i] = static_cast<int16_t>((narrow[i] - 128) << 8);
        }
        for (uint32_t rate : {11025u, 48000u, 96000u}) {
            SCOPED_TRACE(rate);
            MixSource from16 = SourceOver(wide, channels, rate, 1);
            MixSource from8 = from16;
            from8.data = narrow.data();
            from8.bits = 8;
            from16.position = from8.position = 1000ull << 32;
            EXPECT_EQ(MixFrames(&from16, 6000), MixFrames(&from8, 6000));
            EXPECT_EQ(from16.position, from8.position);
        }
    }
}

TEST(MixerResampling, ALoopReadsAcrossItsEndAsOneLongerSound) {
    // A looping sound mixed over its end gives what the same data repeated three times gives in its
    // middle copy, where every tap is read in place.
    std::vector<int16_t> once = SineSamples(2, 48000, 1500, 700, 9000);
    std::vector<int16_t> thrice;
    for (int copy = 0; copy < 3; ++copy) thrice.insert(thrice.end(), once.begin(), once.end());
    MixSource looping = SourceOver(once, 2, 48000, 1);
    MixSource middle = SourceOver(thrice, 2, 48000, 0);
    looping.position = 1400ull << 32;
    middle.position = 2900ull << 32;
    EXPECT_EQ(MixFrames(&looping, 600), MixFrames(&middle, 600));
}

TEST(MixerResampling, ASoundThatDoesNotLoopEndsAtItsLastFrame) {
    std::vector<int16_t> samples = SineSamples(1, 48000, 4800, 440, 9000);
    MixSource source = SourceOver(samples, 1, 48000, 0);
    std::vector<int32_t> accumulator(2 * 8000, 0);
    const uint64_t step = (48000ull << 32) / kOutputRate;
    const uint64_t end = 4800ull << 32;
    int covered = MixSourceInto(&source, accumulator.data(), 8000, kOutputRate);
    EXPECT_EQ(covered, static_cast<int>((end + step - 1) / step));
    EXPECT_EQ(source.position, end);
    EXPECT_EQ(MixSourceInto(&source, accumulator.data(), 8000, kOutputRate), 0);
}

TEST(MixerResampling, TheVectorDotProductsAreThePlainSums) {
    // Every table the mixer uses for these rates, full-scale noise, every phase row.
    uint32_t noise = 12345;
    std::vector<int16_t> frames(2 * zb::kSincMaxTaps);
    for (int16_t& sample : frames) {
        noise = noise * 1103515245u + 12345u;
        sample = static_cast<int16_t>(noise >> 16);
    }
    frames[0] = frames[1] = -32768;
    for (uint32_t sourceRate : {8000u, 48000u, 96000u, 400000u}) {
        const zb::SincTable& table = zb::SincTableFor(sourceRate, kOutputRate);
        SCOPED_TRACE(table.taps);
        for (int phase = 0; phase <= zb::kSincPhases; ++phase) {
            const int16_t* row = table.coefficients + static_cast<size_t>(phase) * table.taps;
            int64_t left = 0, right = 0, mono = 0, sum = 0;
            for (int k = 0; k < table.taps; ++k) {
                left += frames[2 * k] * row[k];
                right += frames[2 * k + 1] * row[k];
                mono += frames[k] * row[k];
                sum += row[k];
            }
            ASSERT_EQ(sum, 1 << zb::kSincCoefficientBits) << phase;
            zb::SincSums sums = zb::SincDotStereo()(frames.data(), row, table.taps);
            ASSERT_EQ(sums.left, left) << phase;
            ASSERT_EQ(sums.right, right) << phase;
            ASSERT_EQ(zb::SincDotMono()(frames.data(), row, table.taps), mono) << phase;
        }
    }
}

}  // namespace zb
