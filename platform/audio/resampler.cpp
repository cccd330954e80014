// The resampler's filter tables and its two dot products. The SSE2 and AVX2
// (chosen at run time) dot products give the same sums as the plain loops:
// every product and partial sum fits in 32 bits, so the order of the
// additions does not matter.
#include "platform/audio/resampler.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>
#include <vector>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace zb {
namespace {

// Taps at the full cutoff; a lower cutoff widens the filter in proportion.
constexpr int kBaseTaps = 32;
// Cutoff classes: the cutoff is class / kCutoffSteps of the source's Nyquist rate.
constexpr int kCutoffSteps = 64;
constexpr int kLowestCutoffClass = kCutoffSteps / 8;
// Kaiser window shape: about 70 dB in the stop band.
constexpr double kKaiserBeta = 7.0;
// The stop band begins at 0.55 of the (scaled) Nyquist rate, so whatever is left folds back only
// above 0.45 of it; the transition band is the window's width for kBaseTaps taps.
constexpr double kStopBandStart = 0.55;

double BesselI0(double x) {
    double sum = 1.0, term = 1.0;
    for (int k = 1; k < 50; ++k) {
        term *= (x / (2.0 * k)) * (x / (2.0 * k));
        sum += term;
        if (term < sum * 1e-17) break;
    }
    return sum;
}

int TapsForClass(int cutoffClass) {
    int taps = (kBaseTaps * kCutoffSteps + cutoffClass - 1) / cutoffClass;
    return (taps + 7) / 8 * 8;
}

// Row p of a table holds the weights of the taps frame - taps/2 + 1 .. frame + taps/2 for a
// position frame + p / kSincPhases.
std::unique_ptr<int16_t[]> BuildTable(int cutoffClass, int taps) {
    const double scale = static_cast<double>(cutoffClass) / kCutoffSteps;
    const double halfWidth = taps / 2.0;
    // Half the transition band, in cycles per frame of the scaled rate (Kaiser's estimate for 70 dB).
    const double halfTransition = (70.0 - 8.0) / (2.285 * 2.0 * M_PI * kBaseTaps) / 2.0;
    const double cutoff = scale * (kStopBandStart - halfTransition);  // cycles per source frame, -6 dB point
    const double windowNorm = BesselI0(kKaiserBeta);
    auto table = std::make_unique<int16_t[]>(static_cast<size_t>(kSincPhases + 1) * taps);
    std::vector<double> weights(taps);
    for (int phase = 0; phase <= kSincPhases; ++phase) {
        double sum = 0;
        for (int k = 0; k < taps; ++k) {
            double distance = (k - (taps / 2 - 1)) - static_cast<double>(phase) / kSincPhases;
            double x = 2.0 * cutoff * distance;
            double sinc = distance == 0 ? 1.0 : std::sin(M_PI * x) / (M_PI * x);
            double ratio = distance / halfWidth;
            double window =
                std::abs(ratio) >= 1 ? 0 : BesselI0(kKaiserBeta * std::sqrt(1 - ratio * ratio)) / windowNorm;
            weights[k] = sinc * window;
            sum += weights[k];
        }
        int16_t* row = table.get() + static_cast<size_t>(phase) * taps;
        int total = 0, largest = 0;
        for (int k = 0; k < taps; ++k) {
            row[k] = static_cast<int16_t>(std::lround(weights[k] / sum * (1 << kSincCoefficientBits)));
            total += row[k];
            if (row[k] > row[largest]) largest = k;
        }
        // Rounding leaves the row a little off unity; the largest tap takes the difference, so a
        // constant passes unchanged at every phase.
        row[largest] = static_cast<int16_t>(row[largest] + (1 << kSincCoefficientBits) - total);
    }
    return table;
}

struct TableSlot {
    std::once_flag built;
    std::unique_ptr<int16_t[]> coefficients;
    SincTable table{};
};

TableSlot g_tables[kCutoffSteps + 1];

}  // namespace

const SincTable& SincTableFor(uint32_t sourceRate, uint32_t outputRate) {
    int cutoffClass = kCutoffSteps;
    if (sourceRate > outputRate)
        cutoffClass = static_cast<int>(static_cast<uint64_t>(outputRate) * kCutoffSteps / sourceRate);
    cutoffClass = std::clamp(cutoffClass, kLowestCutoffClass, kCutoffSteps);
    TableSlot& slot = g_tables[cutoffClass];
    std::call_once(slot.built, [&slot, cutoffClass] {
        int taps = TapsForClass(cutoffClass);
        slot.coefficients = BuildTable(cutoffClass, taps);
        slot.table = SincTable{taps, slot.coefficients.get()};
    });
    return slot.table;
}

#if defined(__SSE2__)
namespace {
#define ZB_AVX2 __attribute__((target("avx2")))

bool HasAvx2() {
    static const bool avx2 = __builtin_cpu_supports("avx2");
    return avx2;
}

// l0 r0 l1 r1 l2 r2 l3 r3 -> l0 l1 r0 r1 l2 l3 r2 r3, against h0 h1 h0 h1 h2 h3 h2 h3: lanes left, right,
// left, right.
SincSums DotStereoSse2(const int16_t* frames, const int16_t* row, int taps) {
    __m128i sums = _mm_setzero_si128();
    for (int k = 0; k < taps; k += 4) {
        __m128i data = _mm_loadu_si128(reinterpret_cast<const __m128i*>(frames + 2 * k));
        data = _mm_shufflehi_epi16(_mm_shufflelo_epi16(data, 0xD8), 0xD8);
        __m128i weights = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + k));
        weights = _mm_unpacklo_epi32(weights, weights);
        sums = _mm_add_epi32(sums, _mm_madd_epi16(data, weights));
    }
    sums = _mm_add_epi32(sums, _mm_shuffle_epi32(sums, 0x4E));
    return {_mm_cvtsi128_si32(sums), _mm_cvtsi128_si32(_mm_shuffle_epi32(sums, 0x55))};
}

// The same, 8 taps a step: each 128-bit lane takes 4 of them.
ZB_AVX2 SincSums DotStereoAvx2(const int16_t* frames, const int16_t* row, int taps) {
    const __m256i spread = _mm256_setr_epi32(0, 0, 1, 1, 2, 2, 3, 3);
    __m256i sums = _mm256_setzero_si256();
    for (int k = 0; k < taps; k += 8) {
        __m256i data = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(frames + 2 * k));
        data = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(data, 0xD8), 0xD8);
        __m256i weights = _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + k)));
        weights = _mm256_permutevar8x32_epi32(weights, spread);
        sums = _mm256_add_epi32(sums, _mm256_madd_epi16(data, weights));
    }
    __m128i half = _mm_add_epi32(_mm256_castsi256_si128(sums), _mm256_extracti128_si256(sums, 1));
    half = _mm_add_epi32(half, _mm_shuffle_epi32(half, 0x4E));
    return {_mm_cvtsi128_si32(half), _mm_cvtsi128_si32(_mm_shuffle_epi32(half, 0x55))};
}

int32_t DotMonoSse2(const int16_t* frames, const int16_t* row, int taps) {
    __m128i sums = _mm_setzero_si128();
    for (int k = 0; k < taps; k += 8) {
        __m128i data = _mm_loadu_si128(reinterpret_cast<const __m128i*>(frames + k));
        __m128i weights = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + k));
        sums = _mm_add_epi32(sums, _mm_madd_epi16(data, weights));
    }
    sums = _mm_add_epi32(sums, _mm_shuffle_epi32(sums, 0x4E));
    sums = _mm_add_epi32(sums, _mm_shuffle_epi32(sums, 0xB1));
    return _mm_cvtsi128_si32(sums);
}

ZB_AVX2 int32_t DotMonoAvx2(const int16_t* frames, const int16_t* row, int taps) {
    __m256i sums = _mm256_setzero_si256();
    int k = 0;
    for (; k + 16 <= taps; k += 16) {
        __m256i data = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(frames + k));
        __m256i weights = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + k));
        sums = _mm256_add_epi32(sums, _mm256_madd_epi16(data, weights));
    }
    __m128i half = _mm_add_epi32(_mm256_castsi256_si128(sums), _mm256_extracti128_si256(sums, 1));
    if (k < taps) {
        __m128i data = _mm_loadu_si128(reinterpret_cast<const __m128i*>(frames + k));
        __m128i weights = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + k));
        half = _mm_add_epi32(half, _mm_madd_epi16(data, weights));
    }
    half = _mm_add_epi32(half, _mm_shuffle_epi32(half, 0x4E));
    half = _mm_add_epi32(half, _mm_shuffle_epi32(half, 0xB1));
    return _mm_cvtsi128_si32(half);
}
}  // namespace

SincDotStereoFunction SincDotStereo() { return HasAvx2() ? DotStereoAvx2 : DotStereoSse2; }
SincDotMonoFunction SincDotMono() { return HasAvx2() ? DotMonoAvx2 : DotMonoSse2; }
#else
namespace {
SincSums DotStereoPlain(const int16_t* frames, const int16_t* row, int taps) {
    int32_t left = 0, right = 0;
    for (int k = 0; k < taps; ++k) {
        left += frames[2 * k] * row[k];
        right += frames[2 * k + 1] * row[k];
    }
    return {left, right};
}

int32_t DotMonoPlain(const int16_t* frames, const int16_t* row, int taps) {
    int32_t sum = 0;
    for (int k = 0; k < taps; ++k) sum += frames[k] * row[k];
    return sum;
}
}  // namespace

SincDotStereoFunction SincDotStereo() { return DotStereoPlain; }
SincDotMonoFunction SincDotMono() { return DotMonoPlain; }
#endif

}  // namespace zb
