// ConvertPixels: the one rectangle copy between any two pixel formats.
//
// The decisions run in a fixed order: palette remapping, direct colour to
// palette, palette copies, identical formats, key-to-alpha between formats that
// differ only in alpha, the direct conversions of common pairs (exact results
// of their own, one pixel at a time without branching on the format; R5G6B5 and
// X1R5G5B5 several pixels per machine word), and the general per-channel rule
// with its two dither modes for everything else.
#include <algorithm>
#include <cstddef>
#include <cstring>

#include "image/pixel_format.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) || defined(__i386__)
#include <tmmintrin.h>
#endif

namespace zb {
using namespace codec;

namespace {
const PixelLayout kNoLayout{};

constexpr int kOrderedDither[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};

inline uint32_t ReadRaw(const uint8_t* p, int bytes) {
    switch (bytes) {
        case 1: return p[0];
        case 2: return static_cast<uint32_t>(p[0] | p[1] << 8);
        case 3: return static_cast<uint32_t>(p[0] | p[1] << 8 | p[2] << 16);
        default: {
            uint32_t v;
            memcpy(&v, p, 4);
            return v;
        }
    }
}

inline void WriteRaw(uint8_t* p, int bytes, uint32_t v) {
    switch (bytes) {
        case 1: p[0] = static_cast<uint8_t>(v); break;
        case 2:
            p[0] = static_cast<uint8_t>(v);
            p[1] = static_cast<uint8_t>(v >> 8);
            break;
        case 3:
            p[0] = static_cast<uint8_t>(v);
            p[1] = static_cast<uint8_t>(v >> 8);
            p[2] = static_cast<uint8_t>(v >> 16);
            break;
        default: memcpy(p, &v, 4); break;
    }
}

inline uint32_t PaletteValue(const PixelLayout& layout, uint8_t index) {
    const PaletteEntry& e = layout.palette[index];
    return static_cast<uint32_t>(e.blue | e.green << 8 | e.red << 16) | static_cast<uint32_t>(e.fourth) << 24;
}

uint32_t LowBits(int bits) { return bits >= 32 ? 0xFFFFFFFFu : (1u << bits) - 1u; }

// A channel's value: only the run of ones its width counts (a mask read from a file may hold
// a second, separate run, whose bits must not make the value wider than the channel).
inline uint32_t Field(uint32_t pixel, uint32_t mask, int shift, int width) {
    return (pixel & mask) >> shift & LowBits(width);
}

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
bool IsStandardPalette(const PixelLayout& l) { return IsPaletteLayout(&l) && HasRGB888Masks(l); }

// Everything a conversion loop needs to know about one call.
struct Job {
    uint8_t* dest;
    int destPitch;
    const PixelLayout* dl;
    const uint8_t* source;
    int sourcePitch;
    const PixelLayout* sl;
    const uint8_t* alpha;
    int alphaPitch;
    const PixelLayout* al;
    int destX, destY;
    int left, top, width, height;
    int mirror;
    uint32_t key;
};

inline const uint8_t* SourceRow(const Job& job, int i) {
    return job.source + static_cast<ptrdiff_t>(job.top + i) * job.sourcePitch +
           static_cast<ptrdiff_t>(job.left) * job.sl->pixelBytes;
}
inline uint8_t* DestRow(const Job& job, int i) {
    return job.dest + static_cast<ptrdiff_t>(job.destY + i) * job.destPitch +
           static_cast<ptrdiff_t>(job.destX) * job.dl->pixelBytes;
}
inline int DestColumn(const Job& job, int j) { return job.mirror ? job.width - 1 - j : j; }

// ---------------------------------------------------------------- palette and identical copies

int RemapPalette(const Job& job) {
    uint8_t map[256];
    for (int i = 0; i < 256; ++i) {
        const PaletteEntry& e = job.sl->palette[i];
        map[i] = static_cast<uint8_t>(PackColor(job.dl, e.red, e.green, e.blue, 0));
    }
    for (int i = 0; i < job.height; ++i) {
        const uint8_t* s = SourceRow(job, i);
        uint8_t* d = DestRow(job, i);
        for (int j = 0; j < job.width; ++j) d[DestColumn(job, j)] = map[s[j]];
    }
    return 0;
}

int DirectToPalette(const Job& job, int skipKey) {
    const PixelLayout& sl = *job.sl;
    int bytes = sl.pixelBytes;
    uint32_t keyCut = job.key & LowBits(bytes * 8);
    bool haveLast = false;
    uint32_t lastRaw = 0;
    uint8_t lastIndex = 0;
    for (int i = 0; i < job.height; ++i) {
        const uint8_t* s = SourceRow(job, i);
        uint8_t* d = DestRow(job, i);
        for (int j = 0; j < job.width; ++j) {
            uint32_t raw = ReadRaw(s + j * bytes, bytes);
            if (skipKey && raw == keyCut) continue;
            if (!haveLast || raw != lastRaw) {
                int r = static_cast<int>(std::min<uint32_t>(Field(raw, sl.redMask, sl.redShift, sl.redWidth), 0xFFFF));
                int g = static_cast<int>(
                    std::min<uint32_t>(Field(raw, sl.greenMask, sl.greenShift, sl.greenWidth), 0xFFFF));
                int b =
                    static_cast<int>(std::min<uint32_t>(Field(raw, sl.blueMask, sl.blueShift, sl.blueWidth), 0xFFFF));
                lastIndex = static_cast<uint8_t>(PackColor(job.dl, r, g, b, 0));
                lastRaw = raw;
                haveLast = true;
            }
            d[DestColumn(job, j)] = lastIndex;
        }
    }
    return 0;
}

int CopyPaletteIndices(const Job& job) {
    int largest = 0;
    for (int i = 0; i < job.height; ++i) {
        const uint8_t* s = SourceRow(job, i);
        uint8_t* d = DestRow(job, i);
        for (int j = 0; j < job.width; ++j) {
            if (s[j] > largest) largest = s[j];
        }
        if (job.mirror) {
            for (int j = 0; j < job.width; ++j) d[job.width - 1 - j] = s[j];
        } else {
            memmove(d, s, static_cast<size_t>(job.width));
        }
    }
    return largest;
}

int CopyIdentical(const Job& job, int skipKey) {
    int bytes = job.sl->pixelBytes;
    size_t rowBytes = static_cast<size_t>(job.width) * bytes;
    uint32_t keyCut = job.key & LowBits(bytes * 8);
    for (int i = 0; i < job.height; ++i) {
        const uint8_t* s = SourceRow(job, i);
        uint8_t* d = DestRow(job, i);
        if (!skipKey && !job.mirror) {
            memmove(d, s, rowBytes);
            continue;
        }
        for (int j = 0; j < job.width; ++j) {
            const uint8_t* from = s + j * bytes;
            if (skipKey && ReadRaw(from, bytes) == keyCut) continue;
            memcpy(d + DestColumn(job, j) * bytes, from, static_cast<size_t>(bytes));
        }
    }
    return 0;
}

// Source and destination share depth and colour masks; the destination's alpha bits are
// set where the colour differs from the key and cleared where it equals it.
int KeyToAlphaSameColours(const Job& job) {
    const PixelLayout& dl = *job.dl;
    int bytes = dl.pixelBytes;
    uint32_t colourMask = dl.redMask | dl.greenMask | dl.blueMask;
    uint32_t key = PackColor(&dl, job.key >> 16 & 0xFF, job.key >> 8 & 0xFF, job.key & 0xFF, 255) & colourMask;
    for (int i = 0; i < job.height; ++i) {
        const uint8_t* s = SourceRow(job, i);
        uint8_t* d = DestRow(job, i);
        for (int j = 0; j < job.width; ++j) {
            uint32_t p = ReadRaw(s + j * bytes, bytes);
            p = (p & colourMask) == key ? p & ~dl.alphaMask : p | dl.alphaMask;
            WriteRaw(d + DestColumn(job, j) * bytes, bytes, p);
        }
    }
    return 0;
}

// ---------------------------------------------------------------- direct pairs

// Each row function converts one row of `width` pixels; `key` is the RGB key colour
// (used only by the key-to-alpha variants) and `palette` the source palette.
using RowFunction = void (*)(uint8_t* d, const uint8_t* s, int width, const PixelLayout& sl, uint32_t key);

// Four pixels from three little-endian words, then the leftovers one by one.
void Row24ToX8888Words(uint8_t* d, const uint8_t* s, int width) {
    int j = 0;
    for (; j + 4 <= width; j += 4, s += 12, d += 16) {
        uint32_t w0, w1, w2;
        memcpy(&w0, s, 4);
        memcpy(&w1, s + 4, 4);
        memcpy(&w2, s + 8, 4);
        uint32_t out[4] = {w0 | 0xFF000000u, (w0 >> 24 | w1 << 8) | 0xFF000000u, (w1 >> 16 | w2 << 16) | 0xFF000000u,
                           w2 >> 8 | 0xFF000000u};
        memcpy(d, out, 16);
    }
    for (; j < width; ++j, s += 3, d += 4) {
        uint32_t v = static_cast<uint32_t>(s[0] | s[1] << 8 | s[2] << 16) | 0xFF000000u;
        memcpy(d, &v, 4);
    }
}

#if defined(__x86_64__) || defined(__i386__)
// Sixteen pixels (48 bytes) per step with byte shuffles, on processors that have them.
__attribute__((target("ssse3"))) void Row24ToX8888Shuffle(uint8_t* d, const uint8_t* s, int width) {
    const __m128i spread = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    const __m128i opaque = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    int j = 0;
    for (; j + 16 <= width; j += 16, s += 48, d += 64) {
        __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
        __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 16));
        __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 32));
        __m128i p0 = a, p1 = _mm_alignr_epi8(b, a, 12), p2 = _mm_alignr_epi8(c, b, 8), p3 = _mm_srli_si128(c, 4);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm_or_si128(_mm_shuffle_epi8(p0, spread), opaque));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 16), _mm_or_si128(_mm_shuffle_epi8(p1, spread), opaque));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 32), _mm_or_si128(_mm_shuffle_epi8(p2, spread), opaque));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 48), _mm_or_si128(_mm_shuffle_epi8(p3, spread), opaque));
    }
    Row24ToX8888Words(d, s, width - j);
}

bool HasByteShuffles() {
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
        uint16_t v = static_cast<uint16_t>((s[2] >> 3) << 11 | (s[1] >> 2) << 5 | s[0] >> 3);
        memcpy(d + 2 * j, &v, 2);
    }
}

void Row24ToX555(uint8_t* d, const uint8_t* s, int width, const PixelLayout&, uint32_t) {
    for (int j = 0; j < width; ++j, s += 3) {
        uint16_t v = static_cast<uint16_t>(0x8000 | (s[2] >> 3) << 10 | (s[1] >> 3) << 5 | s[0] >> 3);
        memcpy(d + 2 * j, &v, 2);
    }
}

void RowPaletteToX8888(uint8_t* d, const uint8_t* s, int width, const PixelLayout& sl, uint32_t) {
    uint32_t table[256];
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
        table[i] = c | (c == key ? 0u : 0xFF000000u);
    }
    for (int j = 0; j < width; ++j) memcpy(d + 4 * j, &table[s[j]], 4);
}

void Row24ToA555Key(uint8_t* d, const uint8_t* s, int width, const PixelLayout&, uint32_t key) {
    key &= 0xFFFFFF;
    for (int j = 0; j < width; ++j, s += 3) {
        uint32_t c = static_cast<uint32_t>(s[0] | s[1] << 8 | s[2] << 16);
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
    uint16_t key555 = static_cast<uint16_t>((key >> 19 & 0x1F) << 10 | (key >> 11 & 0x1F) << 5 | (key >> 3 & 0x1F));
    for (int j = 0; j < width; ++j) {
        uint16_t p;
        memcpy(&p, s + 2 * j, 2);
        uint16_t c = One565To555(p);
        uint16_t v = static_cast<uint16_t>(c | (c == key555 ? 0 : 0x8000));
        memcpy(d + 2 * j, &v, 2);
    }
}

RowFunction FindDirectPair(const PixelLayout& sl, const PixelLayout& dl, bool keyToAlpha) {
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
    return nullptr;
}

int RunRows(const Job& job, RowFunction row) {
    for (int i = 0; i < job.height; ++i) row(DestRow(job, i), SourceRow(job, i), job.width, *job.sl, job.key);
    return 0;
}

// ---------------------------------------------------------------- general rule

// One channel's path from source width s to destination width d.
struct Channel {
    uint32_t mask;
    int shift;
    int s;
    int d;
    int destShift;
    uint32_t dropMask;      // the low bits narrowing drops; 0 when the channel does not narrow
    uint32_t widened[256];  // ChangeWidth for every value, when s <= 8
    bool useTable;
};

uint32_t ChangeWidth(uint32_t v, int s, int d) {
    if (s == 0 || d == 0) return 0;
    if (s > d) return v >> (s - d);
    if (s < d) {
        uint64_t value = v;
        return static_cast<uint32_t>((value << (d - s)) + value * ((1ull << (d - s)) - 1) / ((1ull << s) - 1));
    }
    return v;
}

void PlanChannel(Channel* c, uint32_t mask, int shift, int s, int d, int destShift) {
    c->mask = s > 0 ? mask & (LowBits(s) << shift) : 0;  // the counted run only
    c->shift = shift;
    c->s = s;
    c->d = d;
    c->destShift = destShift;
    c->dropMask = (d > 0 && s > d) ? LowBits(s - d) : 0;
    c->useTable = s <= 8;
    if (c->useTable) {
        int count = 1 << s;
        for (int v = 0; v < count; ++v) c->widened[v] = ChangeWidth(static_cast<uint32_t>(v), s, d);
    }
}

inline uint32_t Widen(const Channel& c, uint32_t v) { return c.useTable ? c.widened[v] : ChangeWidth(v, c.s, c.d); }

// Mode 1 compares the dropped bits with the position's threshold; mode 2 carries them.
inline uint32_t Dither(const Channel& c, uint32_t sourceValue, uint32_t value, int mode, int x, int y,
                       uint32_t* remainder) {
    if (!c.dropMask) return value;
    uint32_t dropped = sourceValue & c.dropMask;
    if (mode == DITHER_ORDERED) {
        uint64_t threshold = (static_cast<uint64_t>(c.dropMask) + 1) * kOrderedDither[y & 3][x & 3] / 16;
        if (dropped > threshold) ++value;
    } else if (mode == DITHER_CARRIED) {
        *remainder += dropped;
        if (*remainder > c.dropMask) {
            ++value;
            *remainder &= c.dropMask;
        }
    }
    uint32_t largest = LowBits(c.d);
    return value > largest ? largest : value;
}

struct GeneralOptions {
    int keyToAlpha;
    int alphaImage;  // the alpha-image switch
    int ditherMode;
    int alphaOnly;
    int alphaFromRed;
    int skipKey;
};

int ConvertGeneral(const Job& job, const GeneralOptions& o) {
    const PixelLayout& sl = *job.sl;
    const PixelLayout& dl = *job.dl;
    const PixelLayout& al = *job.al;
    bool sourcePalette = IsPaletteLayout(&sl);
    bool destPalette = IsPaletteLayout(&dl);
    bool alphaPalette = IsPaletteLayout(&al);
    int sourceBytes = sl.pixelBytes, destBytes = dl.pixelBytes, alphaBytes = al.pixelBytes;
    bool sourceHasAlpha = sl.alphaWidth != 0;
    int destAlphaWidth = destPalette ? 0 : dl.alphaWidth;

    // A palette destination receives 8-bit channels matched to its palette.
    int dr = destPalette ? 8 : dl.redWidth, dg = destPalette ? 8 : dl.greenWidth, db = destPalette ? 8 : dl.blueWidth;
    Channel red, green, blue, alpha;
    PlanChannel(&red, sl.redMask, sl.redShift, sl.redWidth, dr, dl.redShift);
    PlanChannel(&green, sl.greenMask, sl.greenShift, sl.greenWidth, dg, dl.greenShift);
    PlanChannel(&blue, sl.blueMask, sl.blueShift, sl.blueWidth, db, dl.blueShift);

    // Where alpha comes from, and at what width.
    enum { ALPHA_FULL, ALPHA_KEY, ALPHA_IMAGE, ALPHA_SOURCE, ALPHA_SOURCE_RED } alphaFrom;
    if (o.alphaFromRed)
        alphaFrom = ALPHA_SOURCE_RED;
    else if (o.keyToAlpha)
        alphaFrom = ALPHA_KEY;
    else if (o.alphaImage)
        alphaFrom = ALPHA_IMAGE;
    else if (!sourceHasAlpha)
        alphaFrom = ALPHA_FULL;
    else
        alphaFrom = ALPHA_SOURCE;
    switch (alphaFrom) {
        case ALPHA_SOURCE_RED:
            PlanChannel(&alpha, sl.redMask, sl.redShift, sl.redWidth, destAlphaWidth, dl.alphaShift);
            break;
        case ALPHA_IMAGE:
            PlanChannel(&alpha, al.redMask, al.redShift, al.redWidth, destAlphaWidth, dl.alphaShift);
            break;
        case ALPHA_SOURCE:
            PlanChannel(&alpha, sl.alphaMask, sl.alphaShift, sl.alphaWidth, destAlphaWidth, dl.alphaShift);
            break;
        default: PlanChannel(&alpha, 0, 0, 0, destAlphaWidth, dl.alphaShift); break;
    }
    uint32_t fullAlpha = LowBits(destAlphaWidth);

    // The key colour in the source's own channels (key to alpha).
    uint32_t keyRed = 0, keyGreen = 0, keyBlue = 0;
    if (o.keyToAlpha) {
        uint32_t packed = PackColor(&sl, job.key >> 16 & 0xFF, job.key >> 8 & 0xFF, job.key & 0xFF, 255);
        if (sourcePalette) packed = PaletteValue(sl, static_cast<uint8_t>(packed));
        keyRed = Field(packed, sl.redMask, sl.redShift, sl.redWidth);
        keyGreen = Field(packed, sl.greenMask, sl.greenShift, sl.greenWidth);
        keyBlue = Field(packed, sl.blueMask, sl.blueShift, sl.blueWidth);
    }
    // The raw source value that skipKey leaves unwritten: the whole key with key to alpha, else the key cut to
    // the pixel's width (a palette source compares its indices).
    uint32_t skipValue = o.keyToAlpha ? job.key : job.key & LowBits(sourceBytes * 8);
    uint32_t spare = (destBytes == 2 || destBytes == 4) && !destPalette ? dl.spareMask : 0;

    uint32_t remainders[4] = {0, 0, 0, 0};
    for (int i = 0; i < job.height; ++i) {
        const uint8_t* s = SourceRow(job, i);
        uint8_t* d = DestRow(job, i);
        const uint8_t* a = job.alpha ? job.alpha + static_cast<ptrdiff_t>(job.top + i) * job.alphaPitch +
                                           static_cast<ptrdiff_t>(job.left) * alphaBytes
                                     : nullptr;
        for (int j = 0; j < job.width; ++j) {
            uint32_t raw = ReadRaw(s + j * sourceBytes, sourceBytes);
            if (o.skipKey && raw == skipValue) continue;
            if (sourcePalette) raw = PaletteValue(sl, static_cast<uint8_t>(raw));
            uint32_t r = (raw & red.mask) >> red.shift;
            uint32_t g = (raw & green.mask) >> green.shift;
            uint32_t b = (raw & blue.mask) >> blue.shift;
            uint32_t av = 0, aOut;
            switch (alphaFrom) {
                case ALPHA_KEY: aOut = (r == keyRed && g == keyGreen && b == keyBlue) ? 0 : fullAlpha; break;
                case ALPHA_FULL: aOut = fullAlpha; break;
                case ALPHA_IMAGE: {
                    uint32_t ap = ReadRaw(a + j * alphaBytes, alphaBytes);
                    if (alphaPalette) ap = PaletteValue(al, static_cast<uint8_t>(ap));
                    av = (ap & alpha.mask) >> alpha.shift;
                    aOut = Widen(alpha, av);
                    break;
                }
                default:
                    av = (raw & alpha.mask) >> alpha.shift;
                    aOut = Widen(alpha, av);
                    break;
            }
            uint32_t rOut = Widen(red, r), gOut = Widen(green, g), bOut = Widen(blue, b);
            if (o.ditherMode) {
                rOut = Dither(red, r, rOut, o.ditherMode, j, i, &remainders[0]);
                gOut = Dither(green, g, gOut, o.ditherMode, j, i, &remainders[1]);
                bOut = Dither(blue, b, bOut, o.ditherMode, j, i, &remainders[2]);
                if (alphaFrom != ALPHA_KEY && alphaFrom != ALPHA_FULL)
                    aOut = Dither(alpha, av, aOut, o.ditherMode, j, i, &remainders[3]);
            }
            if (o.alphaOnly) rOut = gOut = bOut = 0;
            uint32_t value;
            if (destPalette) {
                value = PackColor(&dl, static_cast<int>(rOut), static_cast<int>(gOut), static_cast<int>(bOut), 0);
            } else {
                value = (rOut << red.destShift & dl.redMask) | (gOut << green.destShift & dl.greenMask) |
                        (bOut << blue.destShift & dl.blueMask) | (aOut << alpha.destShift & dl.alphaMask) | spare;
            }
            WriteRaw(d + DestColumn(job, j) * destBytes, destBytes, value);
        }
    }
    return 0;
}

bool SameColourMasks(const PixelLayout& a, const PixelLayout& b) {
    return a.redMask == b.redMask && a.greenMask == b.greenMask && a.blueMask == b.blueMask;
}
bool UsablePixelBytes(const PixelLayout& l) { return l.blockFormat == 0 && l.pixelBytes >= 1 && l.pixelBytes <= 4; }
}  // namespace

int ConvertPixels(PixelRows dest, int destX, int destY, ConstPixelRows source, const ImageRect& sourceRect,
                  const ConvertOptions& options) {
    const PixelLayout& dl = *dest.layout;
    const PixelLayout& sl = *source.layout;
    const ConstPixelRows& alphaRows = options.alphaImage;
    const PixelLayout& al = alphaRows.layout ? *alphaRows.layout : kNoLayout;
    bool alphaGiven = alphaRows.pixels != nullptr;
    bool destHasAlpha = dl.alphaWidth != 0;
    bool sourceHasAlpha = sl.alphaWidth != 0;
    bool mirror = options.mirror, alphaOnly = options.alphaOnly, alphaFromRed = options.alphaFromRed;
    DitherMode ditherMode = options.dither;

    bool alphaWanted = destHasAlpha && (alphaGiven || sourceHasAlpha);
    bool alphaImage = destHasAlpha && alphaGiven && !sourceHasAlpha;
    bool keyToAlpha = options.keyToAlpha && !(alphaWanted || !destHasAlpha || alphaFromRed);
    bool skipKey = options.skipKey && !(alphaWanted || mirror);

    int width = sourceRect.right - sourceRect.left;
    int height = sourceRect.bottom - sourceRect.top;
    if (width <= 0 || height <= 0) return -1;
    // Block data must be decoded first; an alpha image is read like any source.
    if (!UsablePixelBytes(dl) || !UsablePixelBytes(sl)) return -1;
    if (alphaImage && !UsablePixelBytes(al)) return -1;

    Job job{static_cast<uint8_t*>(dest.pixels),
            dest.pitch,
            &dl,
            static_cast<const uint8_t*>(source.pixels),
            source.pitch,
            &sl,
            alphaImage ? static_cast<const uint8_t*>(alphaRows.pixels) : nullptr,
            alphaRows.pitch,
            &al,
            destX,
            destY,
            sourceRect.left,
            sourceRect.top,
            width,
            height,
            mirror ? 1 : 0,
            options.keyColor};

    bool sourcePalette = IsPaletteLayout(&sl);
    bool destPalette = IsPaletteLayout(&dl);
    if (sourcePalette && destPalette && options.remapPalette && memcmp(sl.palette, dl.palette, sizeof(sl.palette)) != 0)
        return RemapPalette(job);
    if (destPalette && !sourcePalette) return DirectToPalette(job, skipKey);
    if (sourcePalette && destPalette && !alphaOnly && !skipKey) return CopyPaletteIndices(job);
    if (dl.depth == sl.depth && SameColourMasks(dl, sl) && dl.alphaMask == sl.alphaMask && !keyToAlpha && !alphaOnly &&
        !alphaFromRed && !alphaGiven)
        return CopyIdentical(job, skipKey);
    if (dl.depth == sl.depth && SameColourMasks(dl, sl) && destHasAlpha && keyToAlpha && !alphaOnly && !alphaFromRed &&
        !sourcePalette && !destPalette)
        return KeyToAlphaSameColours(job);
    if (!mirror && ditherMode == DITHER_NONE && !alphaOnly && !alphaFromRed && !alphaGiven && !skipKey) {
        if (RowFunction row = FindDirectPair(sl, dl, keyToAlpha)) return RunRows(job, row);
    }
    GeneralOptions general{keyToAlpha ? 1 : 0, alphaImage ? 1 : 0,   ditherMode,
                           alphaOnly ? 1 : 0,  alphaFromRed ? 1 : 0, skipKey ? 1 : 0};
    return ConvertGeneral(job, general);
}

int ConvertPixels(void* destPixels, int destPitch, const PixelLayout* destLayout, const void* sourcePixels,
                  int sourcePitch, const PixelLayout* sourceLayout, const void* alphaPixels, int alphaPitch,
                  const PixelLayout* alphaLayout, int destX, int destY, const ImageRect* sourceRect, int mirror,
                  int keyToAlpha, uint32_t keyColor, int ditherMode, int alphaOnly, int alphaFromRed, int skipKey,
                  int remapPalette) {
    ConvertOptions options;
    options.alphaImage = {alphaPixels, alphaPitch, alphaLayout};
    options.mirror = mirror != 0;
    options.keyToAlpha = keyToAlpha != 0;
    options.keyColor = keyColor;
    options.dither = static_cast<DitherMode>(ditherMode);
    options.alphaOnly = alphaOnly != 0;
    options.alphaFromRed = alphaFromRed != 0;
    options.skipKey = skipKey != 0;
    options.remapPalette = remapPalette != 0;
    return ConvertPixels({destPixels, destPitch, destLayout}, destX, destY, {sourcePixels, sourcePitch, sourceLayout},
                         *sourceRect, options);
}

}  // namespace zb
