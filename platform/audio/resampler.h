// Band-limited resampling for the mixer: a Kaiser-windowed sinc filter kept
// as a polyphase table, one table per cutoff class.
//
// A source at rate `in` played at rate `out` is filtered at a cutoff of
// min(1, out / in) of its own Nyquist rate (rounded down to 1/64 steps, at
// least 1/8), so that a tone above the output's Nyquist rate is removed
// rather than folded back. The filter is centred on the play position: it
// adds no delay, and a source's cursor means what it meant before.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zb {

// Phases per frame in the table; a position's fraction is rounded to the nearest one.
constexpr int kSincPhaseBits = 10;
constexpr int kSincPhases = 1 << kSincPhaseBits;
// Coefficients are Q14: each phase's row sums to exactly 1 << kSincCoefficientBits.
constexpr int kSincCoefficientBits = 14;
// The widest table's taps (at the lowest cutoff class).
constexpr int kSincMaxTaps = 256;

struct SincTable {
    int taps;                     // coefficients per phase, a multiple of 8
    const int16_t* coefficients;  // (kSincPhases + 1) rows of `taps`: row p is for a fraction p / kSincPhases
};

// The table for a source at sourceRate played at outputRate (built on first use, kept for the process).
const SincTable& SincTableFor(uint32_t sourceRate, uint32_t outputRate);

// Row of the table for a 32-bit fraction of a frame.
inline const int16_t* SincRow(const SincTable& table, uint32_t fraction) {
    uint32_t phase = static_cast<uint32_t>((static_cast<uint64_t>(fraction) + (1u << (31 - kSincPhaseBits))) >>
                                           (32 - kSincPhaseBits));
    return table.coefficients + static_cast<std::size_t>(phase) * table.taps;
}

// Dot products of `taps` frames with a row, unscaled (Q14 sums). Stereo frames are interleaved.
struct SincSums {
    int32_t left, right;
};
using SincDotStereoFunction = SincSums (*)(const int16_t* frames, const int16_t* row, int taps);
using SincDotMonoFunction = int32_t (*)(const int16_t* frames, const int16_t* row, int taps);
// The fastest forms this processor runs (looked up once; a loop calls through the pointer).
SincDotStereoFunction SincDotStereo();
SincDotMonoFunction SincDotMono();

}  // namespace zb
