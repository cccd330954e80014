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

// Turns planar YUV pictures into 32-bit pixels by two routes. The fixed-point route walks the
// picture in 2 × 2 blocks: each pair of rows goes through the AVX2 loop when the processor has it,
// and the scalar loop finishes whatever blocks are left. The scalar loop reads g_yuvTables, so
// BuildYuvTables must run before any fixed-point conversion; until then the tables are zero and
// its pixels come out black. The floating-point route uses no tables and accepts other chroma
// layouts.
YuvTables g_yuvTables;

void BuildYuvTables() {
    YuvTables& t = g_yuvTables;
    for (int x = 0; x < 256; x++) {
        // The factors are the floating-point ones times 16384, rounded: 1.164 becomes 19070 and
        // 1.596 becomes 26148. ConvertRowPairAvx2 and LumaTerms repeat these numbers as literals,
        // so a change here must be made there too.
        t.luma[x] = 19070 * (x - 16);
        t.redFromCr[x] = 26148 * (x - 128);
        t.greenFromCb[x] = -6406 * (x - 128);
        t.greenFromCr[x] = -13320 * (x - 128);
        t.blueFromCb[x] = 33062 * (x - 128);
    }
    for (int i = -512; i < 768; i++) t.clampStorage[i + 512] = uint8_t(std::clamp(i, 0, 255));
}

// The match is exact: a luma width of 5 with a chroma width of 3 fails, since 3 × 2 is 6.
bool IsYuv420(const YuvPlanes& p) { return p.chromaWidth * 2 == p.yWidth && p.chromaHeight * 2 == p.yHeight; }

namespace {
struct BlockRange {
    int blocksWide, blocksHigh;
};

// Halving rounds down, so an output width of 7 gives 3 blocks and column 6 is left unwritten. The
// chroma size is not consulted; the planes must already satisfy IsYuv420.
BlockRange WholeBlocks(const YuvPlanes& p, int outWidth, int outHeight) {
    return {std::min(p.yWidth, outWidth) / 2, std::min(p.yHeight, outHeight) / 2};
}

// `clamp` must point at the middle of the table, because the quotient can be negative. With y =
// 235 and neutral chroma the sum is 19070 × 219 = 4,176,330, which divides to 254, so the pixel is
// 0xFFFEFEFE.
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
        // The four pixels of a block share one chroma sample, so the three terms are worked out
        // once here.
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

// The vector form, AVX2 chosen at run time: 16-bit differences (y - 16, cb - 128, cr - 128) paired for
// multiply-adds into exact 32-bit sums, shifted, then packed with saturation, which is the clamp. The blue
// factor 33062 does not fit in 16 bits: the blue sum is taken halved (9535, 16531) and shifted one bit less.
// Green has three terms: (y, cb) by (19070, -6406) plus (cr, cr) by (-6660, -6660).
#define ZB_AVX2 __attribute__((target("avx2")))

ZB_AVX2 inline __m256i Pairs(int16_t first, int16_t second) {
    return _mm256_set1_epi32(int32_t(uint32_t(uint16_t(first)) | uint32_t(uint16_t(second)) << 16));
}

// The 8 chroma differences of 8 blocks, each twice: lane 0 for pixels 0..7, lane 1 for 8..15.
ZB_AVX2 inline __m256i ChromaPerPixel(const uint8_t* chroma) {
    __m128i values = _mm_sub_epi16(_mm_cvtepu8_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(chroma))),
                                   _mm_set1_epi16(128));
    return _mm256_set_m128i(_mm_unpackhi_epi16(values, values), _mm_unpacklo_epi16(values, values));
}

// Sum of the pairs by the factors, shifted, as 16 16-bit channel values (lane order kept).
ZB_AVX2 inline __m256i ChannelValues(__m256i a, __m256i b, __m256i factors, int shift) {
    __m256i low = _mm256_madd_epi16(_mm256_unpacklo_epi16(a, b), factors);
    __m256i high = _mm256_madd_epi16(_mm256_unpackhi_epi16(a, b), factors);
    return _mm256_packs_epi32(_mm256_srai_epi32(low, shift), _mm256_srai_epi32(high, shift));
}

ZB_AVX2 inline __m256i ChannelValues(__m256i a, __m256i b, __m256i factors, __m256i extraLow, __m256i extraHigh) {
    __m256i low = _mm256_add_epi32(_mm256_madd_epi16(_mm256_unpacklo_epi16(a, b), factors), extraLow);
    __m256i high = _mm256_add_epi32(_mm256_madd_epi16(_mm256_unpackhi_epi16(a, b), factors), extraHigh);
    return _mm256_packs_epi32(_mm256_srai_epi32(low, 14), _mm256_srai_epi32(high, 14));
}

// 16 pixels of one row.
ZB_AVX2 inline void ConvertSixteen(const uint8_t* y, __m256i cb, __m256i cr, __m256i greenFromCrLow,
                                   __m256i greenFromCrHigh, uint32_t* out) {
    __m256i luma = _mm256_sub_epi16(_mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(y))),
                                    _mm256_set1_epi16(16));
    __m256i red = ChannelValues(luma, cr, Pairs(19070, 26148), 14);
    __m256i blue = ChannelValues(luma, cb, Pairs(9535, 16531), 13);
    __m256i green = ChannelValues(luma, cb, Pairs(19070, -6406), greenFromCrLow, greenFromCrHigh);
    // Bytes: per lane blue 0..7 | red 0..7 and green 0..7 | 255, interleaved into B G R A.
    __m256i blueRed = _mm256_packus_epi16(blue, red);
    __m256i greenAlpha = _mm256_packus_epi16(green, _mm256_set1_epi16(255));
    __m256i blueGreen = _mm256_unpacklo_epi8(blueRed, greenAlpha);
    __m256i redAlpha = _mm256_unpackhi_epi8(blueRed, greenAlpha);
    __m256i first = _mm256_unpacklo_epi16(blueGreen, redAlpha);   // pixels 0..3 | 8..11
    __m256i second = _mm256_unpackhi_epi16(blueGreen, redAlpha);  // pixels 4..7 | 12..15
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_permute2x128_si256(first, second, 0x20));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 8), _mm256_permute2x128_si256(first, second, 0x31));
}

// 16 pixels (8 blocks) per step; returns the number of blocks done.
ZB_AVX2 int ConvertRowPairAvx2(const uint8_t* y0, const uint8_t* y1, const uint8_t* u, const uint8_t* v, uint32_t* out0,
                               uint32_t* out1, int blocks) {
    const __m256i greenFactors = Pairs(-6660, -6660);
    int block = 0;
    for (; block + 8 <= blocks; block += 8) {
        __m256i cb = ChromaPerPixel(u + block);
        __m256i cr = ChromaPerPixel(v + block);
        __m256i greenFromCrLow = _mm256_madd_epi16(_mm256_unpacklo_epi16(cr, cr), greenFactors);
        __m256i greenFromCrHigh = _mm256_madd_epi16(_mm256_unpackhi_epi16(cr, cr), greenFactors);
        int x = block * 2;
        ConvertSixteen(y0 + x, cb, cr, greenFromCrLow, greenFromCrHigh, out0 + x);
        ConvertSixteen(y1 + x, cb, cr, greenFromCrLow, greenFromCrHigh, out1 + x);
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
        // Pixels are written as whole words, which on x86 puts blue in the lowest byte.
        auto* out0 = reinterpret_cast<uint32_t*>(out + size_t(2 * row) * outPitch);
        auto* out1 = reinterpret_cast<uint32_t*>(out + size_t(2 * row + 1) * outPitch);
        int done = vector ? ConvertRowPairAvx2(y0, y1, u, v, out0, out1, range.blocksWide) : 0;
        ConvertRowPairScalar(y0, y1, u, v, out0, out1, done, range.blocksWide);
    }
}

// The conversion to int drops the fraction before clamping, so 254.9 becomes 254, as in the table
// path.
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
            // With 4:4:4 this is j itself; with 4:2:2 columns 100 and 101 both take sample 50.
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
