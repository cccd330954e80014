// The direct conversions of common pixel-format pairs: one row at a time, each
// with exact results of its own and no branching on the format per pixel
// (R5G6B5 and X1R5G5B5 several pixels per machine word, 24-bit to 32-bit with
// byte shuffles where the processor has them).
#include <cstring>

#include "image/pixel_rows.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) || defined(__i386__)
#include <tmmintrin.h>
#endif

namespace zb {
using namespace codec;

namespace {
// Palette layouts can pass this test too, because their masks describe the entries, so the
// predicates below add depth, alpha mask or IsPaletteLayout to tell the formats apart.
bool HasRGB888Masks(const PixelLayout& l) {
    return l.redMask == 0xFF0000 && l.greenMask == 0xFF00 && l.blueMask == 0xFF;
}
bool IsRGB24(const PixelLayout& l) { return l.depth == 24 && l.pixelBytes == 3 && HasRGB888Masks(l) && !l.alphaMask; }
bool IsXRGB8(const PixelLayout& l) { return l.depth == 32 && HasRGB888Masks(l) && l.alphaMask == 0; }
bool IsARGB8(const PixelLayout& l) { return l.depth == 32 && HasRGB888Masks(l) && l.alphaMask == 0xFF000000; }
bool Is565(const PixelLayout& l) {
    return l.depth == 16 && l.redMask == 0xF800 && l.greenMask == 0x7E0 && l.blueMask == 0x1F && !l.alphaMask;
}
bool Has555Masks(const PixelLayout& l) {
    return l.depth == 16 && l.redMask == 0x7C00 && l.greenMask == 0x3E0 && l.blueMask == 0x1F;
}
bool IsX555(const PixelLayout& l) { return Has555Masks(l) && l.alphaMask == 0; }
bool IsA555(const PixelLayout& l) { return Has555Masks(l) && l.alphaMask == 0x8000; }
// Requires the 8-8-8 masks because the palette kernels read the entry fields directly instead of
// going through the layout's masks.
bool IsStandardPalette(const PixelLayout& l) { return IsPaletteLayout(&l) && HasRGB888Masks(l); }

// Four pixels from three little-endian words, then the leftovers one by one.
void Row24ToX8888Words(uint8_t* d, const uint8_t* s, int width) {
    int j = 0;
    // Three words hold B0 G0 R0 B1, G1 R1 B2 G2 and R2 B3 G3 R3 from the low byte up. A group of
    // four needs exactly 12 source bytes, so nothing past the row is read.
    for (; j + 4 <= width; j += 4, s += 12, d += 16) {
        uint32_t w0, w1, w2;
        memcpy(&w0, s, 4);
        memcpy(&w1, s + 4, 4);
        memcpy(&w2, s + 8, 4);
        // Each value brings its three colour bytes into the low 24 bits; the OR with 0xFF000000
        // also overwrites the neighbour's blue that lands in the top byte, as B1 does in w0.
        uint32_t out[4] = {w0 | 0xFF000000u, (w0 >> 24 | w1 << 8) | 0xFF000000u, (w1 >> 16 | w2 << 16) | 0xFF000000u,
                           w2 >> 8 | 0xFF000000u};
        memcpy(d, out, 16);
    }
    // Up to three pixels remain. They are read byte by byte, as a four-byte load at the last pixel
    // would pass the end of the row.
    for (; j < width; ++j, s += 3, d += 4) {
        uint32_t v = static_cast<uint32_t>(s[0] | s[1] << 8 | s[2] << 16) | 0xFF000000u;
        memcpy(d, &v, 4);
    }
}

#if defined(__x86_64__) || defined(__i386__)
// Sixteen pixels (48 bytes) per step with byte shuffles, on processors that have them.
__attribute__((target("ssse3"))) void Row24ToX8888Shuffle(uint8_t* d, const uint8_t* s, int width) {
    // An index of -1 makes the shuffle write zero, which leaves a gap in every fourth byte for the
    // opaque mask to fill.
    const __m128i spread = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    const __m128i opaque = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    int j = 0;
    for (; j + 16 <= width; j += 16, s += 48, d += 64) {
        __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
        __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 16));
        __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 32));
        // Pixels straddle the 16-byte loads, so each register is realigned to begin with its own
        // group of four: p1 covers source bytes 12 to 27, p2 bytes 24 to 39 and p3 bytes 36 to 47.
        // Only the first 12 bytes of each are used.
        __m128i p0 = a, p1 = _mm_alignr_epi8(b, a, 12), p2 = _mm_alignr_epi8(c, b, 8), p3 = _mm_srli_si128(c, 4);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm_or_si128(_mm_shuffle_epi8(p0, spread), opaque));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 16), _mm_or_si128(_mm_shuffle_epi8(p1, spread), opaque));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 32), _mm_or_si128(_mm_shuffle_epi8(p2, spread), opaque));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 48), _mm_or_si128(_mm_shuffle_epi8(p3, spread), opaque));
    }
    // d and s have already moved on, so only the remaining 0 to 15 pixels are handed over.
    Row24ToX8888Words(d, s, width - j);
}

bool HasByteShuffles() {
    // The processor is asked once and the answer kept. Row24ToX8888Shuffle is compiled for SSSE3
    // regardless of the build's baseline, so it may run only after this returned true.
    static const bool has = __builtin_cpu_supports("ssse3");
    return has;
}
#endif

void Row24ToX8888(uint8_t* d, const uint8_t* s, int width, const PixelLayout&, uint32_t) {
#if defined(__x86_64__) || defined(__i386__)
    if (HasByteShuffles()) {
        Row24ToX8888Shuffle(d, s, width);
        return;
    }
#endif
    Row24ToX8888Words(d, s, width);
}

void Row24To565(uint8_t* d, const uint8_t* s, int width, const PixelLayout&, uint32_t) {
    for (int j = 0; j < width; ++j, s += 3) {
        // Source bytes come as blue, green, red. Low bits are cut off without rounding: red 255,
        // green 128, blue 7 give 31, 32 and 0, that is 0xFC00.
        uint16_t v = static_cast<uint16_t>((s[2] >> 3) << 11 | (s[1] >> 2) << 5 | s[0] >> 3);
        memcpy(d + 2 * j, &v, 2);
    }
}

void Row24ToX555(uint8_t* d, const uint8_t* s, int width, const PixelLayout&, uint32_t) {
    for (int j = 0; j < width; ++j, s += 3) {
        // The spare top bit is set, matching what PackColor does with spare bits.
        uint16_t v = static_cast<uint16_t>(0x8000 | (s[2] >> 3) << 10 | (s[1] >> 3) << 5 | s[0] >> 3);
        memcpy(d + 2 * j, &v, 2);
    }
}

void RowPaletteToX8888(uint8_t* d, const uint8_t* s, int width, const PixelLayout& sl, uint32_t) {
    uint32_t table[256];
    // Building the table first leaves one lookup per pixel. The entry's fourth byte is masked off
    // and replaced with 0xFF. The kernel keeps no state, so the table is rebuilt for each row.
    for (int i = 0; i < 256; ++i) table[i] = (PaletteValue(sl, static_cast<uint8_t>(i)) & 0xFFFFFF) | 0xFF000000u;
    for (int j = 0; j < width; ++j) memcpy(d + 4 * j, &table[s[j]], 4);
}

void RowPaletteTo565(uint8_t* d, const uint8_t* s, int width, const PixelLayout& sl, uint32_t) {
    uint16_t table[256];
    for (int i = 0; i < 256; ++i) {
        const PaletteEntry& e = sl.palette[i];
        table[i] = static_cast<uint16_t>((e.red >> 3) << 11 | (e.green >> 2) << 5 | e.blue >> 3);
    }
    for (int j = 0; j < width; ++j) memcpy(d + 2 * j, &table[s[j]], 2);
}

void RowPaletteToX555(uint8_t* d, const uint8_t* s, int width, const PixelLayout& sl, uint32_t) {
    uint16_t table[256];
    for (int i = 0; i < 256; ++i) {
        const PaletteEntry& e = sl.palette[i];
        table[i] = static_cast<uint16_t>(0x8000 | (e.red >> 3) << 10 | (e.green >> 3) << 5 | e.blue >> 3);
    }
    for (int j = 0; j < width; ++j) memcpy(d + 2 * j, &table[s[j]], 2);
}

void RowX8888To565(uint8_t* d, const uint8_t* s, int width, const PixelLayout&, uint32_t) {
    int j = 0;
#if defined(__SSE2__)
    // Eight pixels a step; each 16-bit result is sign-extended so that the saturating pack keeps it exact.
    const __m128i red = _mm_set1_epi32(0xF800), green = _mm_set1_epi32(0x7E0), blue = _mm_set1_epi32(0x1F);
    for (; j + 8 <= width; j += 8) {
        __m128i halves[2];
        for (int h = 0; h < 2; ++h) {
            __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 4 * (j + 4 * h)));
            __m128i v = _mm_or_si128(
                _mm_or_si128(_mm_and_si128(_mm_srli_epi32(p, 8), red), _mm_and_si128(_mm_srli_epi32(p, 5), green)),
                _mm_and_si128(_mm_srli_epi32(p, 3), blue));
            // Pixel 0xF800 becomes -2048 and packs to 0xF800 again; left as 63488 it would be
            // clamped to 0x7FFF.
            halves[h] = _mm_srai_epi32(_mm_slli_epi32(v, 16), 16);
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 2 * j), _mm_packs_epi32(halves[0], halves[1]));
    }
#endif
    for (; j < width; ++j) {
        uint32_t p;
        memcpy(&p, s + 4 * j, 4);
        uint16_t v = static_cast<uint16_t>((p >> 8 & 0xF800) | (p >> 5 & 0x7E0) | (p >> 3 & 0x1F));
        memcpy(d + 2 * j, &v, 2);
    }
}

void Row565ToX8888(uint8_t* d, const uint8_t* s, int width, const PixelLayout&, uint32_t) {
    for (int j = 0; j < width; ++j) {
        uint16_t p;
        memcpy(&p, s + 2 * j, 2);
        // Fields are moved up without repeating their high bits, so white 0xFFFF becomes
        // 0x00F8FCF8, with the top byte 0. UnpackColor would scale the same channels to 255.
        uint32_t v = static_cast<uint32_t>((p & 0xF800) << 8 | (p & 0x7E0) << 5 | (p & 0x1F) << 3);
        memcpy(d + 4 * j, &v, 4);
    }
}

void Row565To24(uint8_t* d, const uint8_t* s, int width, const PixelLayout&, uint32_t) {
    for (int j = 0; j < width; ++j, d += 3) {
        uint16_t p;
        memcpy(&p, s + 2 * j, 2);
        d[0] = static_cast<uint8_t>((p & 0x1F) << 3);
        d[1] = static_cast<uint8_t>((p >> 5 & 0x3F) << 2);
        d[2] = static_cast<uint8_t>((p >> 11) << 3);
    }
}

// R5G6B5 -> X1R5G5B5: red and blue kept, green loses its lowest bit, top bit 0.
// X1R5G5B5 -> R5G6B5: the new lowest green bit repeats the old lowest one.
// Both are lane-wise shifts and masks, so they run on whole words: eight pixels per
// 128-bit register (two 64-bit words) where SSE2 exists, else two per 32-bit word.
inline uint16_t One565To555(uint16_t p) { return static_cast<uint16_t>((p >> 1 & 0x7FE0) | (p & 0x1F)); }
// Bit 5 is both shifted up and kept, which makes the repeat: green 1 (0x0020) becomes 0x0040 |
// 0x0020 = 0x0060, green 3. The old top bit falls off, so it does not matter whether it was set.
inline uint16_t One555To565(uint16_t p) { return static_cast<uint16_t>((p << 1 & 0xFFC0) | (p & 0x3F)); }

void Row565ToX555(uint8_t* d, const uint8_t* s, int width, const PixelLayout&, uint32_t) {
    int j = 0;
#if defined(__SSE2__)
    const __m128i keep = _mm_set1_epi16(0x1F), moved = _mm_set1_epi16(0x7FE0);
    for (; j + 8 <= width; j += 8) {
        __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 2 * j));
        __m128i v = _mm_or_si128(_mm_and_si128(_mm_srli_epi16(p, 1), moved), _mm_and_si128(p, keep));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 2 * j), v);
    }
#endif
    for (; j + 2 <= width; j += 2) {
        uint32_t w;
        memcpy(&w, s + 2 * j, 4);
        // The shift carries the upper pixel's lowest bit into bit 15 of the lower one; the mask
        // 0x7FE0 clears it there, so the two lanes stay independent.
        w = (w >> 1 & 0x7FE07FE0u) | (w & 0x001F001Fu);
        memcpy(d + 2 * j, &w, 4);
    }
    for (; j < width; ++j) {
        uint16_t p;
        memcpy(&p, s + 2 * j, 2);
        p = One565To555(p);
        memcpy(d + 2 * j, &p, 2);
    }
}

void RowX555To565(uint8_t* d, const uint8_t* s, int width, const PixelLayout&, uint32_t) {
    int j = 0;
#if defined(__SSE2__)
    const __m128i keep = _mm_set1_epi16(0x3F), moved = _mm_set1_epi16(static_cast<short>(0xFFC0));
    for (; j + 8 <= width; j += 8) {
        __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 2 * j));
        __m128i v = _mm_or_si128(_mm_and_si128(_mm_slli_epi16(p, 1), moved), _mm_and_si128(p, keep));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 2 * j), v);
    }
#endif
    for (; j + 2 <= width; j += 2) {
        uint32_t w;
        memcpy(&w, s + 2 * j, 4);
        // Here bit 15 of the lower pixel moves into bit 0 of the upper one, where 0xFFC0 discards
        // it.
        w = (w << 1 & 0xFFC0FFC0u) | (w & 0x003F003Fu);
        memcpy(d + 2 * j, &w, 4);
    }
    for (; j < width; ++j) {
        uint16_t p;
        memcpy(&p, s + 2 * j, 2);
        p = One555To565(p);
        memcpy(d + 2 * j, &p, 2);
    }
}

// Key-to-alpha pairs: the key is an RGB value 0xRRGGBB.
void Row24ToA8888Key(uint8_t* d, const uint8_t* s, int width, const PixelLayout&, uint32_t key) {
    // The compared colour has its top byte 0, so a key passed with 0xFF on top would never match
    // without this mask.
    key &= 0xFFFFFF;
    for (int j = 0; j < width; ++j, s += 3) {
        uint32_t c = static_cast<uint32_t>(s[0] | s[1] << 8 | s[2] << 16);
        uint32_t v = c | (c == key ? 0u : 0xFF000000u);
        memcpy(d + 4 * j, &v, 4);
    }
}

void RowPaletteToA8888Key(uint8_t* d, const uint8_t* s, int width, const PixelLayout& sl, uint32_t key) {
    key &= 0xFFFFFF;
    uint32_t table[256];
    for (int i = 0; i < 256; ++i) {
        uint32_t c = PaletteValue(sl, static_cast<uint8_t>(i)) & 0xFFFFFF;
        // The key is tested once per entry instead of per pixel; each index whose entry has the
        // key colour turns transparent, including duplicates.
        table[i] = c | (c == key ? 0u : 0xFF000000u);
    }
    for (int j = 0; j < width; ++j) memcpy(d + 4 * j, &table[s[j]], 4);
}

void Row24ToA555Key(uint8_t* d, const uint8_t* s, int width, const PixelLayout&, uint32_t key) {
    key &= 0xFFFFFF;
    for (int j = 0; j < width; ++j, s += 3) {
        uint32_t c = static_cast<uint32_t>(s[0] | s[1] << 8 | s[2] << 16);
        // The test uses the full 24-bit colour, before reduction. With key 0xFF00FF the colour
        // 0xFF00FE still gets its alpha bit, 0xFC1F, although both reduce to the same 0x7C1F.
        uint16_t v = static_cast<uint16_t>((c == key ? 0 : 0x8000) | (s[2] >> 3) << 10 | (s[1] >> 3) << 5 | s[0] >> 3);
        memcpy(d + 2 * j, &v, 2);
    }
}

void RowPaletteToA555Key(uint8_t* d, const uint8_t* s, int width, const PixelLayout& sl, uint32_t key) {
    key &= 0xFFFFFF;
    uint16_t table[256];
    for (int i = 0; i < 256; ++i) {
        const PaletteEntry& e = sl.palette[i];
        uint32_t c = PaletteValue(sl, static_cast<uint8_t>(i)) & 0xFFFFFF;
        table[i] =
            static_cast<uint16_t>((c == key ? 0 : 0x8000) | (e.red >> 3) << 10 | (e.green >> 3) << 5 | e.blue >> 3);
    }
    for (int j = 0; j < width; ++j) memcpy(d + 2 * j, &table[s[j]], 2);
}

void Row565ToA555Key(uint8_t* d, const uint8_t* s, int width, const PixelLayout&, uint32_t key) {
    // The source has fewer bits than the key, so the key is reduced to 5-5-5 as well: 0xFF00FF
    // becomes 0x7C1F. The green bit that One565To555 drops is ignored, so 0xF81F and 0xF83F both
    // match.
    uint16_t key555 = static_cast<uint16_t>((key >> 19 & 0x1F) << 10 | (key >> 11 & 0x1F) << 5 | (key >> 3 & 0x1F));
    for (int j = 0; j < width; ++j) {
        uint16_t p;
        memcpy(&p, s + 2 * j, 2);
        uint16_t c = One565To555(p);
        uint16_t v = static_cast<uint16_t>(c | (c == key555 ? 0 : 0x8000));
        memcpy(d + 2 * j, &v, 2);
    }
}

}  // namespace

RowFunction FindDirectPair(const PixelLayout& sl, const PixelLayout& dl, bool keyToAlpha) {
    // The key kernels are offered only for destinations with alpha, the others only for
    // destinations without, as the key result lives in the alpha bits.
    bool fromPalette = IsStandardPalette(sl);
    if (!keyToAlpha) {
        if (IsRGB24(sl)) {
            if (IsXRGB8(dl)) return Row24ToX8888;
            if (Is565(dl)) return Row24To565;
            if (IsX555(dl)) return Row24ToX555;
        } else if (fromPalette) {
            if (IsXRGB8(dl)) return RowPaletteToX8888;
            if (Is565(dl)) return RowPaletteTo565;
            if (IsX555(dl)) return RowPaletteToX555;
        } else if (IsXRGB8(sl)) {
            if (Is565(dl)) return RowX8888To565;
        } else if (Is565(sl)) {
            if (IsXRGB8(dl)) return Row565ToX8888;
            if (IsX555(dl)) return Row565ToX555;
            if (IsRGB24(dl)) return Row565To24;
        } else if (IsX555(sl)) {
            if (Is565(dl)) return RowX555To565;
        }
        return nullptr;
    }
    if (IsARGB8(dl)) {
        if (IsRGB24(sl)) return Row24ToA8888Key;
        if (fromPalette) return RowPaletteToA8888Key;
    } else if (IsA555(dl)) {
        if (IsRGB24(sl)) return Row24ToA555Key;
        if (fromPalette) return RowPaletteToA555Key;
        if (Is565(sl)) return Row565ToA555Key;
    }
    // Null means the pair has no kernel here, for instance R5G6B5 to A8R8G8B8 with a key, and the
    // caller needs another way to convert it.
    return nullptr;
}

}  // namespace zb
