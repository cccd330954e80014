// YUV to RGB conversion of movie frames.
//
// The sum luma[y] + term lies within −4,538,208 .. 8,757,654, so its quotient by
// 16384 stays inside the clamp table's −512 .. 767. A negative sum gives 0 whether
// it is divided with truncation or shifted (floor), so the vector form shifts and
// clamps to 0..255 and still matches the table formula byte for byte.
#include "movie/yuv_convert.h"

#include <immintrin.h>

#include <algorithm>

namespace zb {

YuvTables g_yuvTables;

void BuildYuvTables() {
    YuvTables& t = g_yuvTables;
    for (int x = 0; x < 256; x++) {
        t.luma[x] = 19070 * (x - 16);
        t.redFromCr[x] = 26148 * (x - 128);
        t.greenFromCb[x] = -6406 * (x - 128);
        t.greenFromCr[x] = -13320 * (x - 128);
        t.blueFromCb[x] = 33062 * (x - 128);
    }
    for (int i = -512; i < 768; i++) t.clampStorage[i + 512] = uint8_t(std::clamp(i, 0, 255));
}

bool IsYuv420(const YuvPlanes& p) { return p.chromaWidth * 2 == p.yWidth && p.chromaHeight * 2 == p.yHeight; }

namespace {
struct BlockRange {
    int blocksWide, blocksHigh;
};

BlockRange WholeBlocks(const YuvPlanes& p, int outWidth, int outHeight) {
    return {std::min(p.yWidth, outWidth) / 2, std::min(p.yHeight, outHeight) / 2};
}

inline uint32_t TablePixel(const YuvTables& t, const uint8_t* clamp, int y, int red, int green, int blue) {
    int32_t luma = t.luma[y];
    return 0xFF000000u | uint32_t(clamp[(luma + red) / 16384]) << 16 | uint32_t(clamp[(luma + green) / 16384]) << 8 |
           clamp[(luma + blue) / 16384];
}

// Blocks [firstBlock, lastBlock) of one pair of rows.
void ConvertRowPairScalar(const uint8_t* y0, const uint8_t* y1, const uint8_t* u, const uint8_t* v, uint32_t* out0,
                          uint32_t* out1, int firstBlock, int lastBlock) {
    const YuvTables& t = g_yuvTables;
    const uint8_t* clamp = t.Clamp();
    for (int block = firstBlock; block < lastBlock; block++) {
        int red = t.redFromCr[v[block]];
        int green = t.greenFromCb[u[block]] + t.greenFromCr[v[block]];
        int blue = t.blueFromCb[u[block]];
        int x = block * 2;
        out0[x] = TablePixel(t, clamp, y0[x], red, green, blue);
        out0[x + 1] = TablePixel(t, clamp, y0[x + 1], red, green, blue);
        out1[x] = TablePixel(t, clamp, y1[x], red, green, blue);
        out1[x + 1] = TablePixel(t, clamp, y1[x + 1], red, green, blue);
    }
}

// The vector form: 8 pixels of 32-bit sums per register, AVX2 chosen at run time.
#define ZB_AVX2 __attribute__((target("avx2")))

ZB_AVX2 inline __m256i Channel(__m256i luma, __m256i term) {
    __m256i value = _mm256_srai_epi32(_mm256_add_epi32(luma, term), 14);
    return _mm256_min_epi32(_mm256_max_epi32(value, _mm256_setzero_si256()), _mm256_set1_epi32(255));
}

ZB_AVX2 inline __m256i PackPixels(__m256i luma, __m256i red, __m256i green, __m256i blue) {
    __m256i pixel = _mm256_or_si256(Channel(luma, blue), _mm256_slli_epi32(Channel(luma, green), 8));
    pixel = _mm256_or_si256(pixel, _mm256_slli_epi32(Channel(luma, red), 16));
    return _mm256_or_si256(pixel, _mm256_set1_epi32(int(0xFF000000u)));
}

ZB_AVX2 inline __m256i LumaTerms(const uint8_t* y) {
    __m256i values = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(y)));
    return _mm256_mullo_epi32(_mm256_sub_epi32(values, _mm256_set1_epi32(16)), _mm256_set1_epi32(19070));
}

// 16 pixels (8 blocks) per step; returns the number of blocks done.
ZB_AVX2 int ConvertRowPairAvx2(const uint8_t* y0, const uint8_t* y1, const uint8_t* u, const uint8_t* v, uint32_t* out0,
                               uint32_t* out1, int blocks) {
    const __m256i lowHalf = _mm256_setr_epi32(0, 0, 1, 1, 2, 2, 3, 3);
    const __m256i highHalf = _mm256_setr_epi32(4, 4, 5, 5, 6, 6, 7, 7);
    const __m256i offset = _mm256_set1_epi32(128);
    int block = 0;
    for (; block + 8 <= blocks; block += 8) {
        __m256i cb = _mm256_sub_epi32(
            _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(u + block))), offset);
        __m256i cr = _mm256_sub_epi32(
            _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(v + block))), offset);
        __m256i red = _mm256_mullo_epi32(cr, _mm256_set1_epi32(26148));
        __m256i green = _mm256_add_epi32(_mm256_mullo_epi32(cb, _mm256_set1_epi32(-6406)),
                                         _mm256_mullo_epi32(cr, _mm256_set1_epi32(-13320)));
        __m256i blue = _mm256_mullo_epi32(cb, _mm256_set1_epi32(33062));
        for (int half = 0; half < 2; half++) {
            __m256i index = half ? highHalf : lowHalf;
            __m256i r = _mm256_permutevar8x32_epi32(red, index);
            __m256i g = _mm256_permutevar8x32_epi32(green, index);
            __m256i b = _mm256_permutevar8x32_epi32(blue, index);
            int x = block * 2 + half * 8;
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out0 + x), PackPixels(LumaTerms(y0 + x), r, g, b));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out1 + x), PackPixels(LumaTerms(y1 + x), r, g, b));
        }
    }
    return block;
}

bool HasAvx2() {
    static const bool avx2 = __builtin_cpu_supports("avx2");
    return avx2;
}

void Convert420(const YuvPlanes& p, uint8_t* out, int outPitch, int outWidth, int outHeight, bool vector) {
    BlockRange range = WholeBlocks(p, outWidth, outHeight);
    for (int row = 0; row < range.blocksHigh; row++) {
        const uint8_t* y0 = p.y + size_t(2 * row) * p.yStride;
        const uint8_t* y1 = y0 + p.yStride;
        const uint8_t* u = p.u + size_t(row) * p.chromaStride;
        const uint8_t* v = p.v + size_t(row) * p.chromaStride;
        auto* out0 = reinterpret_cast<uint32_t*>(out + size_t(2 * row) * outPitch);
        auto* out1 = reinterpret_cast<uint32_t*>(out + size_t(2 * row + 1) * outPitch);
        int done = vector ? ConvertRowPairAvx2(y0, y1, u, v, out0, out1, range.blocksWide) : 0;
        ConvertRowPairScalar(y0, y1, u, v, out0, out1, done, range.blocksWide);
    }
}

inline uint8_t ClampChannel(float value) { return uint8_t(std::clamp(int(value), 0, 255)); }
}  // namespace

void ConvertYuv420ToXrgb(const YuvPlanes& p, uint8_t* out, int outPitch, int outWidth, int outHeight) {
    Convert420(p, out, outPitch, outWidth, outHeight, HasAvx2());
}

void ConvertYuv420ToXrgbScalar(const YuvPlanes& p, uint8_t* out, int outPitch, int outWidth, int outHeight) {
    Convert420(p, out, outPitch, outWidth, outHeight, false);
}

void ConvertYuvToXrgbFloat(const YuvPlanes& p, uint8_t* out, int outPitch, int outWidth, int outHeight) {
    int width = std::min(p.yWidth, outWidth), height = std::min(p.yHeight, outHeight);
    if (p.yWidth <= 0 || p.yHeight <= 0) return;
    for (int i = 0; i < height; i++) {
        // The chroma sample covering the pixel, whatever the subsampling (4:2:2, 4:4:4, ...).
        int chromaRow = int(int64_t(i) * p.chromaHeight / p.yHeight);
        const uint8_t* yRow = p.y + size_t(i) * p.yStride;
        const uint8_t* uRow = p.u + size_t(chromaRow) * p.chromaStride;
        const uint8_t* vRow = p.v + size_t(chromaRow) * p.chromaStride;
        uint8_t* pixel = out + size_t(i) * outPitch;
        for (int j = 0; j < width; j++, pixel += 4) {
            int chromaColumn = int(int64_t(j) * p.chromaWidth / p.yWidth);
            float luma = 1.164f * float(yRow[j] - 16);
            float cb = float(uRow[chromaColumn] - 128), cr = float(vRow[chromaColumn] - 128);
            pixel[0] = ClampChannel(luma + 2.018f * cb);
            pixel[1] = ClampChannel(luma - 0.391f * cb - 0.813f * cr);
            pixel[2] = ClampChannel(luma + 1.596f * cr);
            pixel[3] = 255;
        }
    }
}

}  // namespace zb
