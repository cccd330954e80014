// Row kernels of the fast paths (see sw_spans.h). The blend computes every
// channel, alpha included, as (s a + d (255 - a) + 127) / 255; the vector
// versions get the same value as ((x + 128) * 257) >> 16 on 16-bit lanes,
// which equals it for every x up to 65,535.
#include "platform/render/software/sw_spans.h"

#include <algorithm>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
// Guards every use of the intrinsics. Where it is not defined, the #if tests below read it as 0
// and the plain C++ kernels remain.
#define SWR_X86 1
#endif

#include "platform/render/software/sw_internal.h"

namespace zb::swr {
using namespace win32;
using namespace d3d9;

namespace {

// The scalar rounding that the vector kernels must reproduce bit for bit, so that a pixel does not
// depend on whether it fell in a vector group or in the tail.
inline uint32_t Div255(uint32_t x) { return (x + 127) / 255; }

// Gives a texel the alpha its source calls for and leaves the colour bytes alone. The constant
// must be 0 to 255, as it is shifted straight into the top byte. Texel alpha 128 with constant 64
// gives (8192 + 127) / 255 = 32.
template <AlphaSource A>
inline uint32_t Colour(uint32_t texel, uint32_t constantAlpha) {
    // Decided at compile time, so each instantiation has a loop without a branch on the alpha
    // source.
    if constexpr (A == ALPHA_TEXEL)
        return texel;
    else if constexpr (A == ALPHA_CONSTANT)
        return (texel & 0x00FFFFFFu) | constantAlpha << 24;
    else
        return (texel & 0x00FFFFFFu) | Div255((texel >> 24) * constantAlpha) << 24;
}

// Weights all four channels by the source alpha and its remainder, as the alpha blend of
// WriteFragment does. Source 200 at alpha 128 over 100 gives (25600 + 12700 + 127) / 255 = 150.
// Alpha 0 returns d and 255 returns s exactly.
inline uint32_t BlendPixel(uint32_t s, uint32_t d) {
    uint32_t a = s >> 24, ia = 255 - a, out = 0;
    for (int shift = 0; shift < 32; shift += 8)
        out |= Div255((s >> shift & 255) * a + (d >> shift & 255) * ia) << shift;
    return out;
}

// Adds the source scaled by its own alpha to the destination and stops at 255. The alpha channel
// follows the same rule, so it grows by the source alpha squared over 255.
inline uint32_t AddPixel(uint32_t s, uint32_t d) {
    uint32_t a = s >> 24, out = 0;
    for (int shift = 0; shift < 32; shift += 8)
        out |= std::min(255u, (d >> shift & 255) + Div255((s >> shift & 255) * a)) << shift;
    return out;
}

// ---------------------------------------------------------------- plain C++
template <AlphaSource A>
void CopyScalar(uint32_t* dst, const uint32_t* src, int from, int n, uint32_t orMask, uint32_t constant,
                uint32_t force) {
    // `from` is where a vector kernel stopped; it indexes both rows, so the pointers stay at the
    // row start. orMask goes in before the alpha is worked out and can change it, while force is
    // applied to the finished pixel.
    for (int i = from; i < n; ++i) dst[i] = Colour<A>(src[i] | orMask, constant) | force;
}

// Writes only the pixels whose alpha passes and leaves the others as they are.
template <AlphaSource A>
void TestScalar(uint32_t* dst, const uint32_t* src, int from, int n, uint32_t orMask, uint32_t constant, uint32_t force,
                uint32_t func, uint32_t reference) {
    for (int i = from; i < n; ++i) {
        uint32_t colour = Colour<A>(src[i] | orMask, constant);
        // The test sees the alpha before force is applied; otherwise a forced alpha byte would
        // decide the outcome.
        if (CompareAlpha(func, colour >> 24, reference)) dst[i] = colour | force;
    }
}

template <AlphaSource A>
void BlendScalar(uint32_t* dst, const uint32_t* src, int from, int n, uint32_t orMask, uint32_t constant,
                 uint32_t force) {
    // The destination takes the forced bits before the blend, so a spare byte holding anything
    // else cannot enter the sum, and again after it, so they are ones in what is stored.
    for (int i = from; i < n; ++i) dst[i] = BlendPixel(Colour<A>(src[i] | orMask, constant), dst[i] | force) | force;
}

template <AlphaSource A>
void AddScalar(uint32_t* dst, const uint32_t* src, int from, int n, uint32_t orMask, uint32_t constant,
               uint32_t force) {
    // The same treatment of orMask and force as in BlendScalar, with the saturating sum in place
    // of the blend.
    for (int i = from; i < n; ++i) dst[i] = AddPixel(Colour<A>(src[i] | orMask, constant), dst[i] | force) | force;
}

#if SWR_X86
// ---------------------------------------------------------------- SSE2, four pixels at a time
template <AlphaSource A>
inline __m128i Colours4(__m128i texels, __m128i constantAlpha) {
    // The vector form of Colour. constantAlpha holds the constant in the low byte of each 32-bit
    // lane.
    if constexpr (A == ALPHA_TEXEL) {
        return texels;
    } else if constexpr (A == ALPHA_CONSTANT) {
        return _mm_or_si128(_mm_and_si128(texels, _mm_set1_epi32(0x00FFFFFF)), _mm_slli_epi32(constantAlpha, 24));
    } else {
        // After the shift each lane holds just the alpha in its low half, and the product, at most
        // 65,025, fits those 16 bits. The upper half multiplies zero by zero.
        __m128i product = _mm_mullo_epi16(_mm_srli_epi32(texels, 24), constantAlpha);
        // The high half of (product + 128) * 257 is the rounded quotient: 128 * 64 gives 8320 *
        // 257 >> 16 = 32, as in Colour. 257 is set per 32-bit lane, so the upper halves stay zero
        // and the shift to the top byte is exact.
        __m128i alpha = _mm_mulhi_epu16(_mm_add_epi32(product, _mm_set1_epi32(128)), _mm_set1_epi32(257));
        return _mm_or_si128(_mm_and_si128(texels, _mm_set1_epi32(0x00FFFFFF)), _mm_slli_epi32(alpha, 24));
    }
}

// Blends two pixels whose channels were widened to 16 bits; callers run it once for each half of a
// vector.
inline __m128i BlendHalf4(__m128i s, __m128i d) {
    // Selector 0xFF repeats the fourth channel, alpha, over the pixel's four lanes. The low and
    // high shuffles each serve one of the two pixels.
    __m128i alpha = _mm_shufflehi_epi16(_mm_shufflelo_epi16(s, 0xFF), 0xFF);
    __m128i inverse = _mm_sub_epi16(_mm_set1_epi16(255), alpha);
    // The weights add up to 255, so the sum is at most 65,025 and does not wrap in an unsigned
    // 16-bit lane, not even with the 128 added below.
    __m128i x = _mm_add_epi16(_mm_mullo_epi16(s, alpha), _mm_mullo_epi16(d, inverse));
    return _mm_mulhi_epu16(_mm_add_epi16(x, _mm_set1_epi16(128)), _mm_set1_epi16(257));
}

template <AlphaSource A>
void CopySse2(uint32_t* dst, const uint32_t* src, int n, uint32_t orMask, uint32_t constant, uint32_t force) {
    const __m128i orVector = _mm_set1_epi32(static_cast<int>(orMask | force)),
                  constantVector = _mm_set1_epi32(static_cast<int>(constant));
    const __m128i forceVector = _mm_set1_epi32(static_cast<int>(force));
    int i = 0;
    // Loads and stores are the unaligned kind, since a span may start at any pixel of a row.
    for (; i + 4 <= n; i += 4) {
        __m128i texels = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i)), orVector);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i),
                         _mm_or_si128(Colours4<A>(texels, constantVector), forceVector));
    }
    // Finishes the last one to three pixels, or the whole row when it is shorter than four.
    CopyScalar<A>(dst, src, i, n, orMask, constant, force);
}

template <AlphaSource A>
void TestSse2(uint32_t* dst, const uint32_t* src, int n, uint32_t orMask, uint32_t constant, uint32_t force,
              uint32_t func, uint32_t reference) {
    // Only GREATER has a vector loop. For other functions i stays 0 and TestScalar below does the
    // entire row.
    int i = 0;
    if (func == D3DCMP_GREATER) {
        const __m128i orVector = _mm_set1_epi32(static_cast<int>(orMask)),
                      constantVector = _mm_set1_epi32(static_cast<int>(constant));
        const __m128i forceVector = _mm_set1_epi32(static_cast<int>(force)),
                      ref = _mm_set1_epi32(static_cast<int>(reference));
        for (; i + 4 <= n; i += 4) {
            __m128i colours = Colours4<A>(
                _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i)), orVector), constantVector);
            // A signed comparison works because the shifted alpha is 0 to 255. Lanes that pass
            // become all ones, the others zero.
            __m128i pass = _mm_cmpgt_epi32(_mm_srli_epi32(colours, 24), ref);
            int passMask = _mm_movemask_epi8(pass);
            // Four failing pixels need neither a read nor a write of the target.
            if (passMask == 0) continue;
            __m128i out = _mm_or_si128(colours, forceVector);
            // The mask has four bits per pixel. Only a group with both outcomes must read the
            // target, to put the old value back where the test failed.
            if (passMask != 0xFFFF) {
                __m128i old = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i));
                out = _mm_or_si128(_mm_and_si128(pass, out), _mm_andnot_si128(pass, old));
            }
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), out);
        }
    }
    TestScalar<A>(dst, src, i, n, orMask, constant, force, func, reference);
}

template <AlphaSource A>
void BlendSse2(uint32_t* dst, const uint32_t* src, int n, uint32_t orMask, uint32_t constant, uint32_t force) {
    // Two shortcuts before the full blend: a group that is wholly transparent leaves the target
    // alone apart from forced bits, and one that is wholly opaque is stored without reading it.
    const __m128i zero = _mm_setzero_si128(), alphaMask = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    const __m128i orVector = _mm_set1_epi32(static_cast<int>(orMask)),
                  constantVector = _mm_set1_epi32(static_cast<int>(constant));
    const __m128i forceVector = _mm_set1_epi32(static_cast<int>(force));
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        __m128i s = Colours4<A>(_mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i)), orVector),
                                constantVector);
        __m128i alphas = _mm_and_si128(s, alphaMask);
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(alphas, zero)) == 0xFFFF) {
            // Every result is the destination itself; only a spare byte not yet written as ones changes.
            if (force) {
                __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i));
                // Compares only the forced bits, and stores only if some pixel lacks one of them,
                // which spares writes to a target already in order.
                if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(d, forceVector), forceVector)) != 0xFFFF)
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_or_si128(d, forceVector));
            }
            continue;
        }
        // At alpha 255 the blend returns the source exactly, so storing it gives the same bytes as
        // the arithmetic.
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(alphas, alphaMask)) == 0xFFFF) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_or_si128(s, forceVector));
            continue;
        }
        __m128i d = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i)), forceVector);
        // Interleaving with zero widens bytes to 16 bits: pixels 0 and 1 in the low half, 2 and 3
        // in the high one. The pack at the end undoes it in the same order, and its saturation
        // changes nothing, as every value is at most 255.
        __m128i low = BlendHalf4(_mm_unpacklo_epi8(s, zero), _mm_unpacklo_epi8(d, zero));
        __m128i high = BlendHalf4(_mm_unpackhi_epi8(s, zero), _mm_unpackhi_epi8(d, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_or_si128(_mm_packus_epi16(low, high), forceVector));
    }
    BlendScalar<A>(dst, src, i, n, orMask, constant, force);
}

// (s a + 127) / 255 of every channel of four pixels, packed back to bytes.
inline __m128i ScaledByAlpha4(__m128i s) {
    // Every channel is multiplied, alpha included, so alpha comes out as its own square over 255,
    // as in AddPixel.
    const __m128i zero = _mm_setzero_si128(), bias = _mm_set1_epi16(128), divide = _mm_set1_epi16(257);
    __m128i low = _mm_unpacklo_epi8(s, zero), high = _mm_unpackhi_epi8(s, zero);
    // Repeats each pixel's alpha over its four channels, as in BlendHalf4.
    __m128i lowAlpha = _mm_shufflehi_epi16(_mm_shufflelo_epi16(low, 0xFF), 0xFF);
    __m128i highAlpha = _mm_shufflehi_epi16(_mm_shufflelo_epi16(high, 0xFF), 0xFF);
    low = _mm_mulhi_epu16(_mm_add_epi16(_mm_mullo_epi16(low, lowAlpha), bias), divide);
    high = _mm_mulhi_epu16(_mm_add_epi16(_mm_mullo_epi16(high, highAlpha), bias), divide);
    return _mm_packus_epi16(low, high);
}

template <AlphaSource A>
void AddSse2(uint32_t* dst, const uint32_t* src, int n, uint32_t orMask, uint32_t constant, uint32_t force) {
    const __m128i orVector = _mm_set1_epi32(static_cast<int>(orMask)),
                  constantVector = _mm_set1_epi32(static_cast<int>(constant));
    const __m128i forceVector = _mm_set1_epi32(static_cast<int>(force));
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        __m128i s = Colours4<A>(_mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i)), orVector),
                                constantVector);
        __m128i d = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i)), forceVector);
        // The saturating byte addition does what std::min(255u, ...) does in AddPixel. A byte
        // forced to 255 in d stays 255 through it, so no second OR follows.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_adds_epu8(d, ScaledByAlpha4(s)));
    }
    AddScalar<A>(dst, src, i, n, orMask, constant, force);
}

// ---------------------------------------------------------------- AVX2, eight pixels at a time
#define SWR_AVX2 __attribute__((target("avx2")))

// SWR_AVX2 compiles a function for AVX2 whatever the rest of the file is built for. Such a
// function may only run once Level() has returned 2, because the instructions fault on a processor
// without them.
template <AlphaSource A>
SWR_AVX2 inline __m256i Colours8(__m256i texels, __m256i constantAlpha) {
    if constexpr (A == ALPHA_TEXEL) {
        return texels;
    } else if constexpr (A == ALPHA_CONSTANT) {
        return _mm256_or_si256(_mm256_and_si256(texels, _mm256_set1_epi32(0x00FFFFFF)),
                               _mm256_slli_epi32(constantAlpha, 24));
    } else {
        // The same 16-bit arithmetic as in Colours4, over eight lanes.
        __m256i product = _mm256_mullo_epi16(_mm256_srli_epi32(texels, 24), constantAlpha);
        __m256i alpha = _mm256_mulhi_epu16(_mm256_add_epi32(product, _mm256_set1_epi32(128)), _mm256_set1_epi32(257));
        return _mm256_or_si256(_mm256_and_si256(texels, _mm256_set1_epi32(0x00FFFFFF)), _mm256_slli_epi32(alpha, 24));
    }
}

SWR_AVX2 inline __m256i BlendHalf8(__m256i s, __m256i d) {
    // These shuffles act on each 128-bit half separately, so every one of the four pixels spreads
    // its own alpha.
    __m256i alpha = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(s, 0xFF), 0xFF);
    __m256i inverse = _mm256_sub_epi16(_mm256_set1_epi16(255), alpha);
    __m256i x = _mm256_add_epi16(_mm256_mullo_epi16(s, alpha), _mm256_mullo_epi16(d, inverse));
    return _mm256_mulhi_epu16(_mm256_add_epi16(x, _mm256_set1_epi16(128)), _mm256_set1_epi16(257));
}

template <AlphaSource A>
SWR_AVX2 inline void CopyAvx2(uint32_t* dst, const uint32_t* src, int n, uint32_t orMask, uint32_t constant,
                              uint32_t force) {
    const __m256i orVector = _mm256_set1_epi32(static_cast<int>(orMask)),
                  constantVector = _mm256_set1_epi32(static_cast<int>(constant));
    const __m256i forceVector = _mm256_set1_epi32(static_cast<int>(force));
    int i = 0;
    // Sixteen pixels per pass, then at most one group of eight, then up to seven in plain C++. A
    // row of 29 goes as 16, 8 and 5.
    for (; i + 16 <= n; i += 16) {
        __m256i a = _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i)), orVector);
        __m256i b = _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i + 8)), orVector);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i),
                            _mm256_or_si256(Colours8<A>(a, constantVector), forceVector));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i + 8),
                            _mm256_or_si256(Colours8<A>(b, constantVector), forceVector));
    }
    for (; i + 8 <= n; i += 8) {
        __m256i a = _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i)), orVector);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i),
                            _mm256_or_si256(Colours8<A>(a, constantVector), forceVector));
    }
    CopyScalar<A>(dst, src, i, n, orMask, constant, force);
}

template <AlphaSource A>
SWR_AVX2 inline void TestAvx2(uint32_t* dst, const uint32_t* src, int n, uint32_t orMask, uint32_t constant,
                              uint32_t force, uint32_t func, uint32_t reference) {
    // As in TestSse2, only GREATER is vectorised. That branch also handles its own tail and ends
    // with i equal to n, so the closing TestScalar has work only for the other functions.
    int i = 0;
    if (func == D3DCMP_GREATER) {
        const __m256i orVector = _mm256_set1_epi32(static_cast<int>(orMask)),
                      constantVector = _mm256_set1_epi32(static_cast<int>(constant));
        const __m256i forceVector = _mm256_set1_epi32(static_cast<int>(force)),
                      ref = _mm256_set1_epi32(static_cast<int>(reference));
        for (; i + 8 <= n; i += 8) {
            __m256i colours =
                Colours8<A>(_mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i)), orVector),
                            constantVector);
            __m256i pass = _mm256_cmpgt_epi32(_mm256_srli_epi32(colours, 24), ref);
            uint32_t passMask = static_cast<uint32_t>(_mm256_movemask_epi8(pass));
            if (passMask == 0) continue;
            __m256i out = _mm256_or_si256(colours, forceVector);
            // With mixed outcomes the old pixels are read and kept where pass is zero. The byte
            // blend looks at the top bit of each byte, and pass is all ones or all zeros across a
            // lane.
            if (passMask != 0xFFFFFFFFu)
                out = _mm256_blendv_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(dst + i)), out, pass);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), out);
        }
        // The last 1 to 7 pixels (short rows, such as glyphs, are mostly tail): masked loads, and the
        // blended result stored as 4, 2 and 1 pixels with plain stores, since masked stores are slow on
        // some processors. Pixels that fail the test are written back as they were read.
        if (i < n) {
            int tail = n - i;
            // Lane k is set where tail > k: a tail of 3 sets lanes 0, 1 and 2. The masked load
            // reads nothing for the other lanes, so it does not touch memory past the row, and
            // fills them with zero.
            const __m256i lanes =
                _mm256_cmpgt_epi32(_mm256_set1_epi32(tail), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
            __m256i texels = _mm256_maskload_epi32(reinterpret_cast<const int*>(src + i), lanes);
            __m256i colours = Colours8<A>(_mm256_or_si256(texels, orVector), constantVector);
            // The unset lanes hold zero texels, but orMask or a constant alpha can still lift them
            // over the reference. The AND with lanes keeps them from counting as passes.
            __m256i pass = _mm256_and_si256(_mm256_cmpgt_epi32(_mm256_srli_epi32(colours, 24), ref), lanes);
            if (_mm256_movemask_epi8(pass) != 0) {
                __m256i old = _mm256_maskload_epi32(reinterpret_cast<const int*>(dst + i), lanes);
                __m256i out = _mm256_blendv_epi8(old, _mm256_or_si256(colours, forceVector), pass);
                __m128i part = _mm256_castsi256_si128(out);
                uint32_t* at = dst + i;
                // The bits of the tail select the pieces: 7 stores four pixels, then two, then
                // one. After each piece the pixels still to be stored move to the bottom of part.
                if (tail & 4) {
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(at), part);
                    part = _mm256_extracti128_si256(out, 1);
                    at += 4;
                }
                if (tail & 2) {
                    _mm_storel_epi64(reinterpret_cast<__m128i*>(at), part);
                    part = _mm_srli_si128(part, 8);
                    at += 2;
                }
                if (tail & 1) *at = static_cast<uint32_t>(_mm_cvtsi128_si32(part));
            }
            // Tells the TestScalar call below that the row is complete.
            i = n;
        }
    }
    TestScalar<A>(dst, src, i, n, orMask, constant, force, func, reference);
}

// One group of eight for BlendAvx2, working either on the row itself or on padded copies, with the
// same shortcuts for wholly transparent and wholly opaque groups as BlendSse2. `force` tells
// whether forceVector has any bit set.
template <AlphaSource A>
SWR_AVX2 inline void Blend8Avx2(uint32_t* dst, const uint32_t* src, __m256i orVector, __m256i constantVector,
                                __m256i forceVector, bool force) {
    const __m256i zero = _mm256_setzero_si256(), alphaMask = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
    __m256i s = Colours8<A>(_mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(src)), orVector),
                            constantVector);
    __m256i alphas = _mm256_and_si256(s, alphaMask);
    if (static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi32(alphas, zero))) == 0xFFFFFFFFu) {
        if (force) {
            __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dst));
            // Stores only if a forced bit is missing in one of the eight pixels.
            if (static_cast<uint32_t>(_mm256_movemask_epi8(
                    _mm256_cmpeq_epi32(_mm256_and_si256(d, forceVector), forceVector))) != 0xFFFFFFFFu)
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst), _mm256_or_si256(d, forceVector));
        }
        return;
    }
    if (static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi32(alphas, alphaMask))) == 0xFFFFFFFFu) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst), _mm256_or_si256(s, forceVector));
        return;
    }
    __m256i d = _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(dst)), forceVector);
    // Unpacking works within each 128-bit half, so low gets pixels 0, 1, 4 and 5 and high gets 2,
    // 3, 6 and 7. The pack works by halves as well and restores the order.
    __m256i low = BlendHalf8(_mm256_unpacklo_epi8(s, zero), _mm256_unpacklo_epi8(d, zero));
    __m256i high = BlendHalf8(_mm256_unpackhi_epi8(s, zero), _mm256_unpackhi_epi8(d, zero));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst), _mm256_or_si256(_mm256_packus_epi16(low, high), forceVector));
}

template <AlphaSource A>
SWR_AVX2 inline void BlendAvx2(uint32_t* dst, const uint32_t* src, int n, uint32_t orMask, uint32_t constant,
                               uint32_t force) {
    const __m256i orVector = _mm256_set1_epi32(static_cast<int>(orMask)),
                  constantVector = _mm256_set1_epi32(static_cast<int>(constant));
    const __m256i forceVector = _mm256_set1_epi32(static_cast<int>(force));
    int i = 0;
    for (; i + 8 <= n; i += 8) Blend8Avx2<A>(dst + i, src + i, orVector, constantVector, forceVector, force != 0);
    if (i < n) {
        // The last few padded to eight; only the real ones are copied back.
        uint32_t s8[8] = {}, d8[8] = {};
        int rest = n - i;
        // The destination must be copied in as well as the source: the blend reads it, and a
        // transparent group leaves d8 as it was, which is then copied back. What happens to the
        // padding has no effect on the row.
        std::memcpy(s8, src + i, static_cast<size_t>(rest) * 4);
        std::memcpy(d8, dst + i, static_cast<size_t>(rest) * 4);
        Blend8Avx2<A>(d8, s8, orVector, constantVector, forceVector, force != 0);
        std::memcpy(dst + i, d8, static_cast<size_t>(rest) * 4);
    }
}

// Stores sixteen pixels per pass, then eight, then one at a time, so nothing past n is written.
SWR_AVX2 void FillAvx2(uint32_t* dst, int n, uint32_t value) {
    const __m256i v = _mm256_set1_epi32(static_cast<int>(value));
    int i = 0;
    for (; i + 16 <= n; i += 16) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), v);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i + 8), v);
    }
    for (; i + 8 <= n; i += 8) _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), v);
    for (; i < n; ++i) dst[i] = value;
}

// Eight 16-bit pixels at a time, in 32-bit lanes: each channel moved into place and its top bits repeated below.
SWR_AVX2 void WidenAvx2(const uint16_t* src, uint32_t* dst, int n, bool sixBitGreen, uint32_t alphaOr, bool alphaBit) {
    // sixBitGreen chooses between the 5-6-5 and 1-5-5-5 layouts. alphaOr is set in every pixel,
    // and alphaBit additionally turns the top bit into a full alpha byte.
    const __m256i mask5 = _mm256_set1_epi32(31), mask6 = _mm256_set1_epi32(63);
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        __m256i v = _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i)));
        __m256i r, g, b = _mm256_and_si256(v, mask5);
        if (sixBitGreen) {
            // The value was zero-extended, so nothing lies above red after the shift and no mask
            // is needed; the 1-5-5-5 branch needs one to drop its top bit.
            r = _mm256_srli_epi32(v, 11);
            g = _mm256_and_si256(_mm256_srli_epi32(v, 5), mask6);
            // Repeating the top bits stretches 0 to 63 over the full 0 to 255: 63 becomes 255 and
            // 32 becomes 128 | 2 = 130.
            g = _mm256_or_si256(_mm256_slli_epi32(g, 2), _mm256_srli_epi32(g, 4));
        } else {
            r = _mm256_and_si256(_mm256_srli_epi32(v, 10), mask5);
            g = _mm256_and_si256(_mm256_srli_epi32(v, 5), mask5);
            g = _mm256_or_si256(_mm256_slli_epi32(g, 3), _mm256_srli_epi32(g, 2));
        }
        // The same for five bits: 31 becomes 248 | 7 = 255 and 16 becomes 128 | 4 = 132.
        r = _mm256_or_si256(_mm256_slli_epi32(r, 3), _mm256_srli_epi32(r, 2));
        b = _mm256_or_si256(_mm256_slli_epi32(b, 3), _mm256_srli_epi32(b, 2));
        __m256i out = _mm256_or_si256(_mm256_or_si256(_mm256_slli_epi32(r, 16), _mm256_slli_epi32(g, 8)), b);
        out = _mm256_or_si256(out, _mm256_set1_epi32(static_cast<int>(alphaOr)));
        // Bit 15 is moved to the sign position, the arithmetic shift spreads it over the lane, and
        // the last shift keeps the top byte: 0xFF000000 if it was set, otherwise 0.
        if (alphaBit)
            out = _mm256_or_si256(out, _mm256_slli_epi32(_mm256_srai_epi32(_mm256_slli_epi32(v, 16), 31), 24));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), out);
    }
    // The remaining pixels with the same arithmetic as WidenScalar; the two must stay in step.
    for (; i < n; ++i) {
        uint32_t v = src[i], r, g, b = v & 31;
        if (sixBitGreen) {
            r = v >> 11;
            g = v >> 5 & 63;
            g = g << 2 | g >> 4;
        } else {
            r = v >> 10 & 31;
            g = v >> 5 & 31;
            g = g << 3 | g >> 2;
        }
        uint32_t a = alphaOr | (alphaBit && (v & 0x8000) ? 0xFF000000u : 0);
        dst[i] = a | (r << 3 | r >> 2) << 16 | g << 8 | (b << 3 | b >> 2);
    }
}

// Worked out once at start-up. On x86 a processor without AVX2 is taken to have SSE2.
const int g_processorLevel = __builtin_cpu_supports("avx2") ? 2 : 1;
#endif

// 2: AVX2, 1: SSE2, 0: plain C++ — what the processor has, or less when the settings ask for it.
inline int Level() {
#if SWR_X86
    // The settings can only lower the level, never raise it above the processor's, and a negative
    // value counts as 0. They are read anew on each call.
    return std::min(g_processorLevel, std::max(0, AdapterSettings().vectorLevel));
#else
    return 0;
#endif
}

#if SWR_X86
// Four pixels at a time in 16-bit lanes, exactly: the vertical mix of each column, a c0 + b c1 with
// a + b = 256, is at most 65,280; split into its high and low bytes H and L, the horizontal mix of the
// high bytes plus that of the low bytes over 256 is the whole sum over 256, which stays below 65,281,
// so (Hmix + (Lmix >> 8) + 128) >> 8 is (sum + 32768) >> 16 without leaving 16 bits.
SWR_AVX2 void BilinearAvx2(const BilinearTexels* texels, const int32_t* wx, const int32_t* wy, int n, uint32_t* out) {
    // Weights run from 0 to 256 and sit in 32-bit integers; the shuffles below take just their low
    // two bytes. The pixels of a group are computed together and brought back into order at the
    // end.
    const __m256i zero = _mm256_setzero_si256(), whole = _mm256_set1_epi16(256), low = _mm256_set1_epi16(255);
    const __m256i half = _mm256_set1_epi16(128);
    // Per 128-bit lane: the weight of the lane's pixel in every 16-bit lane (pixels 0 and 1 of a pair).
    const __m256i pickFirst = _mm256_setr_epi8(0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 4, 5, 4, 5, 4, 5, 4, 5,
                                               4, 5, 4, 5, 4, 5, 4, 5);
    const __m256i pickSecond = _mm256_setr_epi8(8, 9, 8, 9, 8, 9, 8, 9, 8, 9, 8, 9, 8, 9, 8, 9, 12, 13, 12, 13, 12, 13,
                                                12, 13, 12, 13, 12, 13, 12, 13, 12, 13);
    // After the pairs are regrouped a lane holds pixels 0 and 2 (or 1 and 3): their weights in four lanes each.
    const __m256i pickRegrouped = _mm256_setr_epi8(0, 1, 0, 1, 0, 1, 0, 1, 8, 9, 8, 9, 8, 9, 8, 9, 4, 5, 4, 5, 4, 5, 4,
                                                   5, 12, 13, 12, 13, 12, 13, 12, 13);
    // Index list for the final permutation. Only its first four entries matter, as the upper half
    // of the result is not stored.
    const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 0, 4, 1, 5);
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        // Relies on an entry of 16 bytes, two per vector: its first eight bytes are the two texels
        // weighted by 256 - wy, its last eight those weighted by wy.
        __m256i first = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(texels + i));       // pixels 0, 1
        __m256i second = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(texels + i + 2));  // pixels 2, 3
        // The four weights are repeated in both 128-bit halves because the byte shuffle cannot
        // fetch from the other half.
        __m256i wy4 = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(wy + i)));
        __m256i wx4 = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(wx + i)));
        // Vertical: lanes [c00 c10] and [c01 c11] of a pixel, mixed into its left and right columns.
        __m256i wyFirst = _mm256_shuffle_epi8(wy4, pickFirst), wySecond = _mm256_shuffle_epi8(wy4, pickSecond);
        // The low unpack takes the first two texels of each pixel and the high one the last two,
        // so one addition mixes both columns. The sum can pass 32,767 and must be treated as
        // unsigned from here on.
        __m256i columnsFirst =
            _mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpacklo_epi8(first, zero), _mm256_sub_epi16(whole, wyFirst)),
                             _mm256_mullo_epi16(_mm256_unpackhi_epi8(first, zero), wyFirst));
        __m256i columnsSecond =
            _mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpacklo_epi8(second, zero), _mm256_sub_epi16(whole, wySecond)),
                             _mm256_mullo_epi16(_mm256_unpackhi_epi8(second, zero), wySecond));
        // Left columns of pixels 0 and 2 (lane 0) and 1 and 3 (lane 1), and the right columns likewise.
        __m256i left = _mm256_unpacklo_epi64(columnsFirst, columnsSecond);
        // Regrouping brings the left columns of two pixels together and likewise the right ones,
        // so that the horizontal mix is again a single multiply and add per channel.
        __m256i right = _mm256_unpackhi_epi64(columnsFirst, columnsSecond);
        // The weights follow the regrouped pixels: 0 and 2 in the lower half, 1 and 3 in the
        // upper.
        __m256i wxLanes = _mm256_shuffle_epi8(wx4, pickRegrouped);
        __m256i iwx = _mm256_sub_epi16(whole, wxLanes);
        // A left column of 65,280 and a right one of 0 with wx 64 give 255 * 192 = 48,960 here and
        // 0 for the low bytes; (48,960 + 128) >> 8 is 191, the same as (65,280 * 192 + 32,768) >>
        // 16.
        __m256i high = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_srli_epi16(left, 8), iwx),
                                        _mm256_mullo_epi16(_mm256_srli_epi16(right, 8), wxLanes));
        __m256i lowSum = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_and_si256(left, low), iwx),
                                          _mm256_mullo_epi16(_mm256_and_si256(right, low), wxLanes));
        __m256i result =
            _mm256_srli_epi16(_mm256_add_epi16(_mm256_add_epi16(high, _mm256_srli_epi16(lowSum, 8)), half), 8);
        // Bytes: lane 0 pixels 0, 2; lane 1 pixels 1, 3; into order.
        __m256i packed = _mm256_permutevar8x32_epi32(_mm256_packus_epi16(result, result), order);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm256_castsi256_si128(packed));
    }
    // The last one to three pixels go through the scalar function that the plain path of
    // BilinearRow also uses.
    for (; i < n; ++i) out[i] = BilinearPixel(texels[i], wx[i], wy[i]);
}
#endif

}  // namespace

int VectorLevel() { return Level(); }

void BilinearRow(const BilinearTexels* texels, const int32_t* wx, const int32_t* wy, int count, uint32_t* out) {
    // The kernels are passed in the order AVX2, SSE2, plain C++; NoKernel marks that there is no
    // SSE2 version.
    RunAtVectorLevel(SWR_X86_KERNEL([&] { BilinearAvx2(texels, wx, wy, count, out); }), NoKernel{}, [&] {
        for (int i = 0; i < count; ++i) out[i] = BilinearPixel(texels[i], wx[i], wy[i]);
    });
}

// Follows the same rules as Compare in sw_shade.cpp, unknown functions passing included, so the
// fast paths and ShadeFragment reject the same pixels. A change to one needs the same change to
// the other.
bool CompareAlpha(uint32_t func, uint32_t alpha, uint32_t reference) {
    switch (func) {
        case D3DCMP_NEVER: return false;
        case D3DCMP_LESS: return alpha < reference;
        case D3DCMP_EQUAL: return alpha == reference;
        case D3DCMP_LESSEQUAL: return alpha <= reference;
        case D3DCMP_GREATER: return alpha > reference;
        case D3DCMP_NOTEQUAL: return alpha != reference;
        case D3DCMP_GREATEREQUAL: return alpha >= reference;
        default: return true;
    }
}

namespace {

// One function per kernel, processor and alpha source, looping over the rows itself so that its
// constants are set up once per rectangle.
#if SWR_X86
// Asks for the target row a few lines down while this one is worked on: sprites touch short pieces of
// many rows, which the hardware prefetchers do not foresee.
constexpr int kPrefetchRows = 4;

// One request per 64 bytes. A prefetch is a hint that changes no data and does not fault.
inline void PrefetchRow(const uint32_t* row, int width) {
    const char* bytes = reinterpret_cast<const char*>(row);
    for (int64_t offset = 0; offset < static_cast<int64_t>(width) * 4; offset += 64)
        _mm_prefetch(bytes + offset, _MM_HINT_T0);
}

// Row 0 asks for the next rows up to the fourth, and each later row for the one four further on,
// so no row is requested twice. The checks against rows keep requests inside the rectangle. `dst`
// is the current row, not the first.
inline void PrefetchRowAhead(const uint32_t* dst, int32_t pitch, int width, int y, int rows) {
    if (y == 0)
        for (int k = 1; k < kPrefetchRows && k < rows; ++k) PrefetchRow(dst + k * static_cast<int64_t>(pitch), width);
    if (y + kPrefetchRows < rows) PrefetchRow(dst + kPrefetchRows * static_cast<int64_t>(pitch), width);
}

template <AlphaSource A>
SWR_AVX2 void CopyRowsAvx2(const SpanRect& r, uint32_t orMask, uint32_t constant, uint32_t force) {
    // Stores through dst cannot alter a local copy, so the compiler may keep its fields in
    // registers from row to row.
    const SpanRect local = r;
    for (int y = 0; y < local.rows; ++y) {
        // Pitches count pixels, not bytes, because they are added to uint32_t pointers. The
        // widening to 64 bits comes before the multiplication, so a large offset does not overflow
        // an int.
        uint32_t* dst = local.dst + static_cast<int64_t>(y) * local.dstPitch;
        PrefetchRowAhead(dst, local.dstPitch, local.width, y, local.rows);
        CopyAvx2<A>(dst, local.src + static_cast<int64_t>(y) * local.srcPitch, local.width, orMask, constant, force);
    }
}
// One to eight pixels of `out` stored with plain stores (masked stores are slow on some processors).
SWR_AVX2 inline void StorePixels(uint32_t* at, __m256i out, int count) {
    // A full group must leave here: 8 has none of the bits 4, 2 and 1 tested below, so nothing
    // would be stored.
    if (count == 8) return _mm256_storeu_si256(reinterpret_cast<__m256i*>(at), out);
    __m128i part = _mm256_castsi256_si128(out);
    // Each bit of count stores a piece and brings the next pixels down: 6 stores four from the
    // lower half, then two from the upper.
    if (count & 4) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(at), part);
        part = _mm256_extracti128_si256(out, 1);
        at += 4;
    }
    if (count & 2) {
        _mm_storel_epi64(reinterpret_cast<__m128i*>(at), part);
        part = _mm_srli_si128(part, 8);
        at += 2;
    }
    if (count & 1) *at = static_cast<uint32_t>(_mm_cvtsi128_si32(part));
}

// `count` pixels (1 to 8, set in `lanes`) alpha-tested with GREATER.
template <AlphaSource A>
SWR_AVX2 inline void TestGroupAvx2(uint32_t* dst, const uint32_t* src, __m256i lanes, int count, __m256i orVector,
                                   __m256i constantVector, __m256i forceVector, __m256i ref) {
    // Only the lanes that are set are read, from the source and the target alike, so a short group
    // at the end of a row touches nothing beyond it.
    __m256i texels = _mm256_maskload_epi32(reinterpret_cast<const int*>(src), lanes);
    __m256i colours = Colours8<A>(_mm256_or_si256(texels, orVector), constantVector);
    // Unset lanes could pass through orMask or a constant alpha, so they are masked out here. The
    // early return then also covers a group without lanes.
    __m256i pass = _mm256_and_si256(_mm256_cmpgt_epi32(_mm256_srli_epi32(colours, 24), ref), lanes);
    if (_mm256_movemask_epi8(pass) == 0) return;
    __m256i old = _mm256_maskload_epi32(reinterpret_cast<const int*>(dst), lanes);
    // Pixels that failed are written back with the value just read, so the whole group is stored
    // in a few plain stores.
    StorePixels(dst, _mm256_blendv_epi8(old, _mm256_or_si256(colours, forceVector), pass), count);
}

// Rows of at most 16 pixels (glyphs) with the alpha test GREATER: the lanes of a row worked out once
// for the rectangle, each row one or two groups of eight.
template <AlphaSource A>
SWR_AVX2 void TestNarrowRowsAvx2(const SpanRect& r, uint32_t orMask, uint32_t constant, uint32_t force,
                                 uint32_t reference) {
    // The caller must ensure a width of at most 16 and the function GREATER, as neither is checked
    // here.
    const SpanRect local = r;
    const __m256i orVector = _mm256_set1_epi32(static_cast<int>(orMask)),
                  constantVector = _mm256_set1_epi32(static_cast<int>(constant));
    const __m256i forceVector = _mm256_set1_epi32(static_cast<int>(force)),
                  ref = _mm256_set1_epi32(static_cast<int>(reference));
    const __m256i index = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    // A width of 11 splits into 8 and 3. At 8 or less the second count is 0 and the loop skips
    // that group.
    const int firstCount = std::min(local.width, 8), secondCount = local.width - firstCount;
    const __m256i firstLanes = _mm256_cmpgt_epi32(_mm256_set1_epi32(firstCount), index);
    const __m256i secondLanes = _mm256_cmpgt_epi32(_mm256_set1_epi32(secondCount), index);
    for (int y = 0; y < local.rows; ++y) {
        uint32_t* dst = local.dst + static_cast<int64_t>(y) * local.dstPitch;
        const uint32_t* src = local.src + static_cast<int64_t>(y) * local.srcPitch;
        PrefetchRowAhead(dst, local.dstPitch, local.width, y, local.rows);
        TestGroupAvx2<A>(dst, src, firstLanes, firstCount, orVector, constantVector, forceVector, ref);
        if (secondCount > 0)
            TestGroupAvx2<A>(dst + 8, src + 8, secondLanes, secondCount, orVector, constantVector, forceVector, ref);
    }
}

template <AlphaSource A>
SWR_AVX2 void TestRowsAvx2(const SpanRect& r, uint32_t orMask, uint32_t constant, uint32_t force, uint32_t func,
                           uint32_t reference) {
    // Narrow rectangles take the version that prepares its lane masks once. Wider rows and the
    // other comparison functions go through TestAvx2 row by row.
    if (func == D3DCMP_GREATER && r.width <= 16) return TestNarrowRowsAvx2<A>(r, orMask, constant, force, reference);
    const SpanRect local = r;
    for (int y = 0; y < local.rows; ++y) {
        uint32_t* dst = local.dst + static_cast<int64_t>(y) * local.dstPitch;
        PrefetchRowAhead(dst, local.dstPitch, local.width, y, local.rows);
        TestAvx2<A>(dst, local.src + static_cast<int64_t>(y) * local.srcPitch, local.width, orMask, constant, force,
                    func, reference);
    }
}
template <AlphaSource A>
SWR_AVX2 void BlendRowsAvx2(const SpanRect& r, uint32_t orMask, uint32_t constant, uint32_t force) {
    // The same loop as in CopyRowsAvx2, local copy and prefetch included, around BlendAvx2.
    const SpanRect local = r;
    for (int y = 0; y < local.rows; ++y) {
        uint32_t* dst = local.dst + static_cast<int64_t>(y) * local.dstPitch;
        PrefetchRowAhead(dst, local.dstPitch, local.width, y, local.rows);
        BlendAvx2<A>(dst, local.src + static_cast<int64_t>(y) * local.srcPitch, local.width, orMask, constant, force);
    }
}
#endif

// Runs a row kernel over every row of the span rectangle.
template <typename RowKernel>
inline void ForEachSpanRow(const SpanRect& r, RowKernel kernel) {
    // Passes the kernel the start of each target row and of its source row. The pitches are in
    // pixels and widened before multiplying; with no rows the kernel is never called.
    for (int y = 0; y < r.rows; ++y)
        kernel(r.dst + static_cast<int64_t>(y) * r.dstPitch, r.src + static_cast<int64_t>(y) * r.srcPitch);
}

template <AlphaSource A>
void CopyRowsOf(const SpanRect& r, uint32_t orMask, uint32_t constant, uint32_t force) {
    // The AVX2 kernel takes the whole rectangle, because a function compiled for AVX2 cannot be
    // inlined into a caller that is not; with the loop inside, its row kernel can be. The other
    // two levels get their rows from ForEachSpanRow.
    RunAtVectorLevel(SWR_X86_KERNEL([&] { CopyRowsAvx2<A>(r, orMask, constant, force); }), SWR_X86_KERNEL([&] {
                         ForEachSpanRow(r, [&](uint32_t* dst, const uint32_t* src) {
                             CopySse2<A>(dst, src, r.width, orMask, constant, force);
                         });
                     }),
                     [&] {
                         ForEachSpanRow(r, [&](uint32_t* dst, const uint32_t* src) {
                             // Starting at 0 makes the scalar tail routine do the complete row.
                             CopyScalar<A>(dst, src, 0, r.width, orMask, constant, force);
                         });
                     });
}

template <AlphaSource A>
void TestRowsOf(const SpanRect& r, uint32_t orMask, uint32_t constant, uint32_t force, uint32_t func,
                uint32_t reference) {
    // Same arrangement as CopyRowsOf. The comparison function stays a run-time argument, and each
    // vector kernel checks by itself whether it has a fast loop for it.
    RunAtVectorLevel(SWR_X86_KERNEL([&] { TestRowsAvx2<A>(r, orMask, constant, force, func, reference); }),
                     SWR_X86_KERNEL([&] {
                         ForEachSpanRow(r, [&](uint32_t* dst, const uint32_t* src) {
                             TestSse2<A>(dst, src, r.width, orMask, constant, force, func, reference);
                         });
                     }),
                     [&] {
                         ForEachSpanRow(r, [&](uint32_t* dst, const uint32_t* src) {
                             TestScalar<A>(dst, src, 0, r.width, orMask, constant, force, func, reference);
                         });
                     });
}

template <AlphaSource A>
void BlendRowsOf(const SpanRect& r, uint32_t orMask, uint32_t constant, uint32_t force) {
    // All three levels must give identical pixels; BlendPixel defines the result.
    RunAtVectorLevel(SWR_X86_KERNEL([&] { BlendRowsAvx2<A>(r, orMask, constant, force); }), SWR_X86_KERNEL([&] {
                         ForEachSpanRow(r, [&](uint32_t* dst, const uint32_t* src) {
                             BlendSse2<A>(dst, src, r.width, orMask, constant, force);
                         });
                     }),
                     [&] {
                         ForEachSpanRow(r, [&](uint32_t* dst, const uint32_t* src) {
                             BlendScalar<A>(dst, src, 0, r.width, orMask, constant, force);
                         });
                     });
}

template <AlphaSource A>
void AddRowsOf(const SpanRect& r, uint32_t orMask, uint32_t constant, uint32_t force) {
    // The additive blend has no AVX2 version, so the first slot is empty and SSE2 is the highest
    // kernel offered.
    RunAtVectorLevel(NoKernel{}, SWR_X86_KERNEL([&] {
                         ForEachSpanRow(r, [&](uint32_t* dst, const uint32_t* src) {
                             AddSse2<A>(dst, src, r.width, orMask, constant, force);
                         });
                     }),
                     [&] {
                         ForEachSpanRow(r, [&](uint32_t* dst, const uint32_t* src) {
                             AddScalar<A>(dst, src, 0, r.width, orMask, constant, force);
                         });
                     });
}

}  // namespace

// Adds the source, scaled by its alpha, to the target with saturation. The switch turns the
// run-time alpha source into a template argument once per rectangle, so the pixel loops carry no
// such test; any value other than the first two means texel times constant.
void AddRows(const SpanRect& r, uint32_t orMask, const SimpleShading& shading, uint32_t force) {
    switch (shading.alpha) {
        case ALPHA_TEXEL: return AddRowsOf<ALPHA_TEXEL>(r, orMask, shading.constantAlpha, force);
        case ALPHA_CONSTANT: return AddRowsOf<ALPHA_CONSTANT>(r, orMask, shading.constantAlpha, force);
        default: return AddRowsOf<ALPHA_TEXEL_TIMES_CONSTANT>(r, orMask, shading.constantAlpha, force);
    }
}

// Replaces the target pixels without blending. orMask is set in the texels as they are read and
// force in the pixels as they are stored.
void CopyRows(const SpanRect& r, uint32_t orMask, const SimpleShading& shading, uint32_t force) {
    switch (shading.alpha) {
        case ALPHA_TEXEL: return CopyRowsOf<ALPHA_TEXEL>(r, orMask, shading.constantAlpha, force);
        case ALPHA_CONSTANT: return CopyRowsOf<ALPHA_CONSTANT>(r, orMask, shading.constantAlpha, force);
        default: return CopyRowsOf<ALPHA_TEXEL_TIMES_CONSTANT>(r, orMask, shading.constantAlpha, force);
    }
}

// Copies the pixels whose alpha passes func against reference and leaves the rest of the target
// unchanged. The tested alpha includes orMask and the constant but not force.
void AlphaTestRows(const SpanRect& r, uint32_t orMask, const SimpleShading& shading, uint32_t force, uint32_t func,
                   uint32_t reference) {
    switch (shading.alpha) {
        case ALPHA_TEXEL: return TestRowsOf<ALPHA_TEXEL>(r, orMask, shading.constantAlpha, force, func, reference);
        case ALPHA_CONSTANT:
            return TestRowsOf<ALPHA_CONSTANT>(r, orMask, shading.constantAlpha, force, func, reference);
        default:
            return TestRowsOf<ALPHA_TEXEL_TIMES_CONSTANT>(r, orMask, shading.constantAlpha, force, func, reference);
    }
}

// Source alpha over its inverse for all four channels. Pixels with alpha 0 change only in the bits
// of force.
void BlendRows(const SpanRect& r, uint32_t orMask, const SimpleShading& shading, uint32_t force) {
    switch (shading.alpha) {
        case ALPHA_TEXEL: return BlendRowsOf<ALPHA_TEXEL>(r, orMask, shading.constantAlpha, force);
        case ALPHA_CONSTANT: return BlendRowsOf<ALPHA_CONSTANT>(r, orMask, shading.constantAlpha, force);
        default: return BlendRowsOf<ALPHA_TEXEL_TIMES_CONSTANT>(r, orMask, shading.constantAlpha, force);
    }
}

// Stores exactly count pixels; the plain version is std::fill, and there is no SSE2 kernel.
void FillRow32(uint32_t* dst, int count, uint32_t value) {
    RunAtVectorLevel(SWR_X86_KERNEL([&] { FillAvx2(dst, count, value); }), NoKernel{},
                     [&] { std::fill(dst, dst + count, value); });
}

namespace {

// The plain counterpart of WidenAvx2, with the same meaning of the flags.
void WidenScalar(const uint16_t* src, uint32_t* dst, int n, bool sixBitGreen, uint32_t alphaOr, bool alphaBit) {
    for (int i = 0; i < n; ++i) {
        uint32_t v = src[i], r, g, b = v & 31;
        if (sixBitGreen) {
            r = v >> 11;
            g = v >> 5 & 63;
            g = g << 2 | g >> 4;
        } else {
            r = v >> 10 & 31;
            g = v >> 5 & 31;
            g = g << 3 | g >> 2;
        }
        // alphaOr applies to every pixel, while the top bit adds a full alpha byte only when
        // alphaBit asks for it.
        uint32_t a = alphaOr | (alphaBit && (v & 0x8000) ? 0xFF000000u : 0);
        // The 5-6-5 value 0xF800 has red 31 and nothing else: red widens to 255 and, with alphaOr
        // 0xFF000000, the pixel becomes 0xFFFF0000.
        dst[i] = a | (r << 3 | r >> 2) << 16 | g << 8 | (b << 3 | b >> 2);
    }
}

}  // namespace

// This layout has no alpha, so each pixel is made opaque through alphaOr.
void WidenRow565(const uint16_t* src, uint32_t* dst, int count) {
    RunAtVectorLevel(SWR_X86_KERNEL([&] { WidenAvx2(src, dst, count, true, 0xFF000000u, false); }), NoKernel{},
                     [&] { WidenScalar(src, dst, count, true, 0xFF000000u, false); });
}

// With alpha1555 the top bit decides between alpha 255 and 0. Without it the bit is ignored and
// every pixel is opaque. In neither case does it reach red, which is masked to five bits.
void WidenRow1555(const uint16_t* src, uint32_t* dst, int count, bool alpha1555) {
    RunAtVectorLevel(SWR_X86_KERNEL([&] { WidenAvx2(src, dst, count, false, alpha1555 ? 0 : 0xFF000000u, alpha1555); }),
                     NoKernel{}, [&] { WidenScalar(src, dst, count, false, alpha1555 ? 0 : 0xFF000000u, alpha1555); });
}

namespace {

template <AlphaSource A>
void MaskAlphaScalar(const uint32_t* src, uint32_t orMask, const uint32_t* mask, uint32_t maskOrMask, uint32_t constant,
                     int n, uint32_t* out) {
    // Keeps the colour of the source and multiplies its alpha by that of the mask; the mask's own
    // colour bytes are not used.
    for (int i = 0; i < n; ++i) {
        uint32_t texel = src[i] | orMask;
        // Texel times constant is rounded here and again with the mask, and the vector version
        // must round at the same two points. Alphas 128 and 128 give 64, and a mask alpha of 128
        // then gives (8192 + 127) / 255 = 32.
        uint32_t alpha = A == ALPHA_TEXEL      ? texel >> 24
                         : A == ALPHA_CONSTANT ? constant
                                               : Div255((texel >> 24) * constant);
        out[i] = (texel & 0x00FFFFFFu) | Div255(((mask[i] | maskOrMask) >> 24) * alpha) << 24;
    }
}

#if SWR_X86
// (x + 127) / 255 for the product of two bytes, as (t + (t >> 8)) >> 8 with t = x + 128.
SWR_AVX2 inline __m256i Div255Avx2(__m256i x) {
    // Works in 32-bit lanes, so nothing overflows: 8192 gives t = 8320 and (8320 + 32) >> 8 = 32;
    // 65,025 gives t = 65,153 and (65,153 + 254) >> 8 = 255.
    __m256i t = _mm256_add_epi32(x, _mm256_set1_epi32(128));
    return _mm256_srli_epi32(_mm256_add_epi32(t, _mm256_srli_epi32(t, 8)), 8);
}

template <AlphaSource A>
SWR_AVX2 void MaskAlphaAvx2(const uint32_t* src, uint32_t orMask, const uint32_t* mask, uint32_t maskOrMask,
                            uint32_t constant, int n, uint32_t* out) {
    const __m256i orBits = _mm256_set1_epi32(static_cast<int>(orMask));
    const __m256i maskOrBits = _mm256_set1_epi32(static_cast<int>(maskOrMask));
    const __m256i constantAlpha = _mm256_set1_epi32(static_cast<int>(constant));
    const __m256i colour = _mm256_set1_epi32(0x00FFFFFF);
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        __m256i texel = _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i)), orBits);
        __m256i alpha;
        // The same three sources as in MaskAlphaScalar, chosen at compile time. Each alpha ends up
        // as 0 to 255 in the low byte of its lane, ready for the product with the mask.
        if constexpr (A == ALPHA_TEXEL)
            alpha = _mm256_srli_epi32(texel, 24);
        else if constexpr (A == ALPHA_CONSTANT)
            alpha = constantAlpha;
        else
            alpha = Div255Avx2(_mm256_mullo_epi32(_mm256_srli_epi32(texel, 24), constantAlpha));
        __m256i maskAlpha = _mm256_srli_epi32(
            _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(mask + i)), maskOrBits), 24);
        __m256i product = Div255Avx2(_mm256_mullo_epi32(maskAlpha, alpha));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i),
                            _mm256_or_si256(_mm256_and_si256(texel, colour), _mm256_slli_epi32(product, 24)));
    }
    // MaskAlphaScalar has no start index, so the tail gets advanced pointers and the count that is
    // left.
    MaskAlphaScalar<A>(src + i, orMask, mask + i, maskOrMask, constant, n - i, out + i);
}
#endif

template <AlphaSource A>
void MaskAlphaOf(const uint32_t* src, uint32_t orMask, const uint32_t* mask, uint32_t maskOrMask, uint32_t constant,
                 int n, uint32_t* out) {
    // There are AVX2 and plain versions only.
    RunAtVectorLevel(SWR_X86_KERNEL([&] { MaskAlphaAvx2<A>(src, orMask, mask, maskOrMask, constant, n, out); }),
                     NoKernel{}, [&] { MaskAlphaScalar<A>(src, orMask, mask, maskOrMask, constant, n, out); });
}

}  // namespace

void MaskAlphaRow(const uint32_t* src, uint32_t orMask, const uint32_t* mask, uint32_t maskOrMask,
                  const SimpleShading& shading, int count, uint32_t* out) {
    // Chooses the instantiation for the alpha source once per row. As in the rectangle functions
    // above, any value but the first two means texel times constant.
    switch (shading.alpha) {
        case ALPHA_TEXEL:
            return MaskAlphaOf<ALPHA_TEXEL>(src, orMask, mask, maskOrMask, shading.constantAlpha, count, out);
        case ALPHA_CONSTANT:
            return MaskAlphaOf<ALPHA_CONSTANT>(src, orMask, mask, maskOrMask, shading.constantAlpha, count, out);
        default:
            return MaskAlphaOf<ALPHA_TEXEL_TIMES_CONSTANT>(src, orMask, mask, maskOrMask, shading.constantAlpha, count,
                                                           out);
    }
}

void FillRow16(uint16_t* dst, int count, uint16_t value) {
    // Pairs of pixels as one 32-bit value once the row is 4-byte aligned.
    int i = 0;
    // An address with bit 1 set lies halfway into a 32-bit word, so a single pixel is written
    // first. The count is checked so that an empty row writes nothing.
    if ((reinterpret_cast<uintptr_t>(dst) & 2) && count > 0) dst[i++] = value;
    int pairs = (count - i) / 2;
    // The multiplication copies the value into both halves: 0x1234 becomes 0x12341234. The two
    // halves being equal, byte order does not matter.
    FillRow32(reinterpret_cast<uint32_t*>(dst + i), pairs, static_cast<uint32_t>(value) * 0x10001u);
    i += pairs * 2;
    // An odd pixel may be left over. Six pixels from an unaligned start go as one, two pairs and
    // this last one.
    if (i < count) dst[i] = value;
}

}  // namespace zb::swr
