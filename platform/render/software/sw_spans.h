// Row kernels of the fast paths: one row of a one-texel-to-one-pixel sprite
// copied, alpha-tested, alpha-blended (SRCALPHA / INVSRCALPHA) or added
// (SRCALPHA / ONE) into a 32-bit
// target, and rows filled with one value. Each gives exactly the result of the
// general fragment steps for the stage set-ups it is used for: the colour of
// the texel with its own alpha, a constant alpha, or their product. SSE2 and
// AVX2 versions are chosen once by what the processor has.
#pragma once

#include <cstdint>
#include <type_traits>

namespace zb::swr {

enum AlphaSource { ALPHA_TEXEL, ALPHA_CONSTANT, ALPHA_TEXEL_TIMES_CONSTANT };

struct SimpleShading {
    AlphaSource alpha;
    uint32_t constantAlpha;
};

// A rectangle of a 32-bit target and the texels that land on it, pitches in pixels.
struct SpanRect {
    uint32_t* dst;
    int32_t dstPitch;
    const uint32_t* src;
    int32_t srcPitch;
    int width, rows;
};

// orMask: ORed into every texel (0xFF000000 for X8R8G8B8 textures). force: ORed into every pixel written
// (0xFF000000 for X8R8G8B8 targets, whose spare byte is always written as ones; their alpha reads as 255).
void CopyRows(const SpanRect& rect, uint32_t orMask, const SimpleShading& shading, uint32_t force);
void AlphaTestRows(const SpanRect& rect, uint32_t orMask, const SimpleShading& shading, uint32_t force, uint32_t func,
                   uint32_t reference);
void BlendRows(const SpanRect& rect, uint32_t orMask, const SimpleShading& shading, uint32_t force);
// The additive blend (SRCALPHA / ONE): every channel, alpha included, min(255, d + (s a + 127) / 255).
void AddRows(const SpanRect& rect, uint32_t orMask, const SimpleShading& shading, uint32_t force);
// out[i]: the texel src[i] | orMask with its alpha (the texel's, the constant or their product, as the
// shading says) multiplied by the alpha of mask[i] | maskOrMask; each product rounded as (a b + 127) / 255.
// The second stage of a blend graph's draw, before BlendRows.
void MaskAlphaRow(const uint32_t* src, uint32_t orMask, const uint32_t* mask, uint32_t maskOrMask,
                  const SimpleShading& shading, int count, uint32_t* out);
void FillRow32(uint32_t* dst, int count, uint32_t value);
// 16-bit pixels widened to 0xAARRGGBB by bit replication (present and format conversions).
// alpha1555: the top bit is alpha (A1R5G5B5) rather than a spare bit (X1R5G5B5).
void WidenRow565(const uint16_t* src, uint32_t* dst, int count);
void WidenRow1555(const uint16_t* src, uint32_t* dst, int count, bool alpha1555);
void FillRow16(uint16_t* dst, int count, uint16_t value);

// The vector code the kernels use now: 2 AVX2, 1 SSE2, 0 none (what the processor has, at most the
// adapter settings' vectorLevel).
int VectorLevel();

// A version of a kernel that does not exist for a vector level (see RunAtVectorLevel).
struct NoKernel {};
#if defined(__x86_64__) || defined(__i386__)
#define SWR_X86_KERNEL(...) __VA_ARGS__
#else
#define SWR_X86_KERNEL(...) \
    ::zb::swr::NoKernel {}
#endif

// The one choice between a kernel's versions: avx2() at vector level 2, sse2() at level 1 or above,
// else plain(). A version given as NoKernel is skipped, so the next one down runs in its place; the
// vector versions are wrapped in SWR_X86_KERNEL, which leaves them out on other processors.
template <typename Avx2, typename Sse2, typename Plain>
inline void RunAtVectorLevel(Avx2 avx2, Sse2 sse2, Plain plain) {
    int level = VectorLevel();
    if constexpr (!std::is_same_v<Avx2, NoKernel>)
        if (level >= 2) return avx2();
    if constexpr (!std::is_same_v<Sse2, NoKernel>)
        if (level >= 1) return sse2();
    (void)level;
    plain();
}

// The four texels the bilinear filter mixes for one pixel: (x, y), (x + 1, y), (x, y + 1), (x + 1, y + 1).
struct BilinearTexels {
    uint32_t c00, c10, c01, c11;
};
// out[i]: texels[i] mixed with weights wx[i] toward x + 1 and wy[i] toward y + 1 (0..255, in 1/256), every
// channel (c00 (256 - wx) (256 - wy) + c10 wx (256 - wy) + c01 (256 - wx) wy + c11 wx wy + 32768) >> 16.
void BilinearRow(const BilinearTexels* texels, const int32_t* wx, const int32_t* wy, int count, uint32_t* out);
inline uint32_t BilinearPixel(const BilinearTexels& t, int wx, int wy) {
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        int top = static_cast<int>(t.c00 >> shift & 255) * (256 - wx) + static_cast<int>(t.c10 >> shift & 255) * wx;
        int bottom = static_cast<int>(t.c01 >> shift & 255) * (256 - wx) + static_cast<int>(t.c11 >> shift & 255) * wx;
        out |= static_cast<uint32_t>((top * (256 - wy) + bottom * wy + 32768) >> 16) << shift;
    }
    return out;
}

// Compares an alpha as D3DCMPFUNC does.
bool CompareAlpha(uint32_t func, uint32_t alpha, uint32_t reference);

}  // namespace zb::swr
