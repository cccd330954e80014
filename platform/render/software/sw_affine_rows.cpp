// The rows of the affine span walker: splitting coordinates, walking rows,
// gathering and filtering texel columns.
#include "platform/render/software/sw_affine_rows.h"

namespace zb::swr {

namespace {

// The texel position of one coordinate before addressing, as FilterLevel finds it: the texel at or left of
// it (point), or left of it and the weight toward the next (linear).
inline void SplitAxis(double coordinate, int size, bool linear, int32_t* t, int32_t* w) {
    // The product is a position in texels. Tame bounds it before the conversion to integers below,
    // and the vector version spells the same bound out as a clamp to plus or minus 2^30.
    double x = Tame(coordinate * size);
    if (!linear) {
        *t = static_cast<int32_t>(FloorToInt(x));
        *w = 0;
        return;
    }
    // Texel centres lie at half positions, so half a texel is taken off before splitting.
    // Coordinate 0.5 on a size of 4 gives 2.0, then 1.5: texel 1 with weight 128, halfway to texel
    // 2.
    int64_t whole;
    int weight;
    SplitFilterPosition(x - 0.5, &whole, &weight);
    *t = static_cast<int32_t>(whole);
    *w = weight;
}

#if SWR_AFFINE_X86
// SplitAxis of four coordinates at a time, the same operations in the same order (no fused multiply-add).
// The coordinates are finite (the caller checks the planes), so Tame is a clamp.
SWR_AVX2 void SplitAxesAvx2(const double* coordinates, int n, int size, bool linear, int32_t* t, int32_t* w) {
    // The limits of plus or minus 2^30 keep every floored position, even after the half texel and
    // the carry of one, inside the 32-bit integers that the conversions below produce.
    const __m256d scale = _mm256_set1_pd(static_cast<double>(size)), lowest = _mm256_set1_pd(-1073741824.0),
                  highest = _mm256_set1_pd(1073741824.0), half = _mm256_set1_pd(0.5), steps = _mm256_set1_pd(256.0);
    const __m128i carryMask = _mm_set1_epi32(255);
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        __m256d x =
            _mm256_min_pd(_mm256_max_pd(_mm256_mul_pd(_mm256_loadu_pd(coordinates + i), scale), lowest), highest);
        if (!linear) {
            // The conversion truncates toward zero, so the floor must come first: -0.25 has to
            // become texel -1, not 0.
            _mm_storeu_si128(reinterpret_cast<__m128i*>(t + i), _mm256_cvttpd_epi32(_mm256_floor_pd(x)));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(w + i), _mm_setzero_si128());
            continue;
        }
        x = _mm256_sub_pd(x, half);
        __m256d whole = _mm256_floor_pd(x);
        // Adding a half and truncating rounds the fraction to the nearest 256th, so the weight
        // runs from 0 to 256. For x = 2.999 it is 256.244, cut to 256: the shift by 8 then moves
        // the texel on to 3 and the mask leaves weight 0.
        __m128i weight = _mm256_cvttpd_epi32(_mm256_add_pd(_mm256_mul_pd(_mm256_sub_pd(x, whole), steps), half));
        // A weight of 256 is the next texel at weight 0.
        __m128i texel = _mm_add_epi32(_mm256_cvttpd_epi32(whole), _mm_srli_epi32(weight, 8));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(t + i), texel);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(w + i), _mm_and_si128(weight, carryMask));
    }
    // The last one to three coordinates take the scalar path, which has to agree with the vector
    // one so that a pixel does not depend on its place in the row.
    for (; i < n; ++i) SplitAxis(coordinates[i], size, linear, t + i, w + i);
}
#endif

}  // namespace

void SplitAxes(const double* coordinates, int n, int size, bool linear, int32_t* t, int32_t* w) {
#if SWR_AFFINE_X86
    // Both paths fill n entries of t and w; with linear off the weights are written as 0 rather
    // than left unset.
    if (VectorLevel() == 2) return SplitAxesAvx2(coordinates, n, size, linear, t, w);
#endif
    for (int i = 0; i < n; ++i) SplitAxis(coordinates[i], size, linear, t + i, w + i);
}

// Samples `count` pixels of a row from (*u, *v), adding the steps after every pixel as the general
// rasteriser does; *u and *v are left at the next pixel's coordinates.
void WalkRow(const LevelSampler& s, double* u, double* v, double du, double dv, int count, uint32_t* out) {
    // An empty row leaves *u and *v as they were.
    if (count <= 0) return;
    // These arrays bound the row: count must not exceed kChunk, and nothing here checks it.
    double us[kChunk], vs[kChunk];
    double uValue = *u, vValue = *v;
    // The coordinates are built by repeated addition, not as u + i * du, because the two round
    // differently and the result has to match the general rasteriser bit for bit. They are stored
    // first so that SplitAxes can take several at a time.
    for (int i = 0; i < count; ++i) {
        us[i] = uValue;
        vs[i] = vValue;
        uValue += du;
        vValue += dv;
    }
    *u = uValue;
    *v = vValue;
    int32_t tx[kChunk], ty[kChunk], wx[kChunk], wy[kChunk];
    SplitAxes(us, count, s.level->width, s.linear, tx, wx);
    SplitAxes(vs, count, s.level->height, s.linear, ty, wy);
    if (!s.linear) {
        // The level's numbers in locals: the stores to out could otherwise change them, as far as the
        // compiler knows.
        const uint32_t* pixels = s.level->pixels;
        int64_t pitch = s.level->pitch;
        uint32_t width = static_cast<uint32_t>(s.level->width), height = static_cast<uint32_t>(s.level->height);
        uint32_t orMask = s.level->orMask;
        for (int i = 0; i < count; ++i) {
            int32_t x = tx[i], y = ty[i];
            // As unsigned numbers negative positions become huge, so one comparison per axis
            // rejects both sides. Only positions inside the level read the pixels directly; the
            // others go through PointTexel.
            out[i] = static_cast<uint32_t>(x) < width && static_cast<uint32_t>(y) < height
                         ? pixels[static_cast<int64_t>(y) * pitch + x] | orMask
                         : s.PointTexel(x, y);
        }
        return;
    }
    // The four neighbours of each pixel are collected first, then the whole row is filtered in one
    // call with the weights from SplitAxes.
    BilinearTexels texels[kChunk];
    for (int i = 0; i < count; ++i) texels[i] = s.LinearTexels(tx[i], ty[i]);
    BilinearRow(texels, wx, wy, count, out);
}

// As static thread-local members these buffers are shared by all ColumnTable objects on one
// thread, and no two threads share them.
thread_local std::vector<int32_t> ColumnTable::t_storage[2][3];
thread_local std::vector<double> ColumnTable::t_values[2];
thread_local std::vector<int32_t> ColumnTable::t_scratch;

namespace {

// The horizontal half of the bilinear filter over a texel row: per pixel column the four channels of
// c(first) (256 - weight) + c(second) weight, 16 bits each (at most 65,280).
inline uint64_t FilterPixel(uint32_t c0, uint32_t c1, int32_t weight) {
    uint64_t packed = 0;
    for (int channel = 0; channel < 4; ++channel) {
        // The two weights add up to 256, so the result is the channel times 256, not yet divided;
        // MixFilteredPixel removes that scale. Channels 200 and 100 with weight 64 give 200 * 192
        // + 100 * 64 = 44,800. No sum exceeds 16 bits, so a channel cannot spill into the next.
        uint64_t mixed = (c0 >> (8 * channel) & 255) * static_cast<uint32_t>(256 - weight) +
                         (c1 >> (8 * channel) & 255) * static_cast<uint32_t>(weight);
        packed |= mixed << (16 * channel);
    }
    return packed;
}

#if SWR_AFFINE_X86
SWR_AVX2 void FilterTexelsAvx2(const uint32_t* c0, const uint32_t* c1, const int32_t* weight, int n, uint64_t* out) {
    const __m256i whole = _mm256_set1_epi16(256);
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        // Four texels widen to sixteen 16-bit channels in pixel order, which is already the layout
        // of four packed 64-bit outputs.
        __m256i a = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(c0 + i)));
        __m256i b = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(c1 + i)));
        __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(weight + i));
        w = _mm_packs_epi32(w, w);     // w0 w1 w2 w3 (16 bits), twice
        w = _mm_unpacklo_epi16(w, w);  // w0 w0 w1 w1 w2 w2 w3 w3
        // The low half gets w0 four times and w1 four times, the high half w2 and w3, so each
        // weight lines up with the four channels of its pixel.
        __m256i wv = _mm256_set_m128i(_mm_unpackhi_epi32(w, w), _mm_unpacklo_epi32(w, w));  // each four times
        // The multiplications keep only the low 16 bits, which loses nothing: both products and
        // their sum stay within 65,280 when read as unsigned.
        __m256i mixed = _mm256_add_epi16(_mm256_mullo_epi16(a, _mm256_sub_epi16(whole, wv)), _mm256_mullo_epi16(b, wv));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), mixed);
    }
    for (; i < n; ++i) out[i] = FilterPixel(c0[i], c1[i], weight[i]);
}
#endif

#if SWR_AFFINE_X86
// Declared ahead because GatherPlanned falls back on it; the definition follows further down.
SWR_AVX2 void GatherColumnsAvx2(const uint32_t* row, const int32_t* first, int n, uint32_t orMask, uint32_t border,
                                uint32_t* out);
#endif

}  // namespace

#if SWR_AFFINE_X86
// GatherColumns of columns [from, from + n) with the plan made for them all (from a multiple of eight).
SWR_AVX2 void GatherPlanned(const uint32_t* row, const int32_t* columns, const ColumnPlan& plan, int from, int n,
                            uint32_t orMask, uint32_t border, uint32_t* out) {
    const __m256i orVector = _mm256_set1_epi32(static_cast<int>(orMask));
    const int32_t* first = columns + from;
    int groups = n / 8;
    for (int g = 0; g < groups; ++g) {
        // The plan has one base per group of eight columns, hence the division, and from must be a
        // multiple of eight. A negative base marks a group that one load cannot serve, so it is
        // gathered column by column.
        int32_t start = plan.base[static_cast<size_t>(from / 8 + g)];
        if (start < 0) {
            GatherColumnsAvx2(row, first + 8 * g, 8, orMask, border, out + 8 * g);
            continue;
        }
        // This reads row[start] to row[start + 7] whichever of them are used, so a plan may only
        // give a base where all eight can be read. The permutation then picks offsets from start:
        // with start 5, the order 0 0 1 1 2 2 3 3 yields columns 5 5 6 6 7 7 8 8. There is no
        // border case on this path, so a planned group must not contain a column of -1.
        __m256i texels = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + start));
        __m256i order = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(plan.permutation.data() + from + 8 * g));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 8 * g),
                            _mm256_or_si256(_mm256_permutevar8x32_epi32(texels, order), orVector));
    }
    // The plan is not consulted for an incomplete last group; its columns are looked up one by
    // one.
    for (int i = 8 * groups; i < n; ++i) out[i] = first[i] >= 0 ? row[first[i]] | orMask : border;
}
#endif

void FilterRow(const LevelSampler& s, const int32_t* first, const int32_t* second, const int32_t* weight, int32_t y,
               int n, uint64_t* out, [[maybe_unused]] const ColumnPlan* plans) {
    // The piece size must stay a multiple of eight, since from advances by it and GatherPlanned
    // divides from by eight to find its group.
    constexpr int kPiece = 64;
    uint32_t c0[kPiece], c1[kPiece];
    uint32_t border = s.sampler->borderColor;
    // A negative y stands for a row of border colour. An upper limit is not checked, so y must be
    // below the level's height.
    const uint32_t* row = y < 0 ? nullptr : s.level->pixels + static_cast<int64_t>(y) * s.level->pitch;
    for (int from = 0; from < n; from += kPiece) {
        int count = std::min(kPiece, n - from);
        // The border colour is used without orMask, just as the gather functions do for a column
        // of -1.
        if (!row) {
            std::fill(c0, c0 + count, border);
            std::fill(c1, c1 + count, border);
        } else {
#if SWR_AFFINE_X86
            // plans[0] belongs to first and plans[1] to second. GatherPlanned takes the whole
            // column array and adds from itself, while GatherColumns below is handed the shifted
            // pointer. It also runs AVX2 code with no check of VectorLevel, so plans may be passed
            // only where AVX2 is available.
            if (plans) {
                GatherPlanned(row, first, plans[0], from, count, s.level->orMask, border, c0);
                GatherPlanned(row, second, plans[1], from, count, s.level->orMask, border, c1);
            } else
#endif
            {
                GatherColumns(row, first + from, count, s.level->orMask, border, c0);
                GatherColumns(row, second + from, count, s.level->orMask, border, c1);
            }
        }
#if SWR_AFFINE_X86
        if (VectorLevel() == 2) {
            FilterTexelsAvx2(c0, c1, weight + from, count, out + from);
            continue;
        }
#endif
        for (int i = 0; i < count; ++i) out[from + i] = FilterPixel(c0[i], c1[i], weight[from + i]);
    }
}

thread_local std::vector<uint64_t> FilteredRows::t_storage[3];
thread_local ColumnPlan FilteredRows::t_plans[2];

namespace {

inline uint32_t MixFilteredPixel(uint64_t top, uint64_t bottom, int wy) {
    uint32_t out = 0;
    for (int channel = 0; channel < 4; ++channel) {
        // Both inputs carry a scale of 256 from FilterPixel and the weights add another, so the
        // sum is shifted by 16 after adding half of 65,536 to round. With a = 44,800, b = 0 and wy
        // = 128 this is 5,767,168 >> 16 = 88, that is 87.5 rounded up. The largest sum, 65,280 *
        // 256 + 32,768, fits in 32 bits and gives 255.
        uint32_t a = static_cast<uint32_t>(top >> (16 * channel) & 0xFFFF),
                 b = static_cast<uint32_t>(bottom >> (16 * channel) & 0xFFFF);
        out |= ((a * static_cast<uint32_t>(256 - wy) + b * static_cast<uint32_t>(wy) + 32768) >> 16) << (8 * channel);
    }
    return out;
}

#if SWR_AFFINE_X86
SWR_AVX2 void MixFilteredAvx2(const uint64_t* top, const uint64_t* bottom, int wy, int n, uint32_t* out) {
    const __m256i low = _mm256_set1_epi16(255), half = _mm256_set1_epi16(128);
    // wy must lie in 0 to 256, so that neither weight is negative.
    const __m256i w = _mm256_set1_epi16(static_cast<int16_t>(wy)),
                  iw = _mm256_set1_epi16(static_cast<int16_t>(256 - wy));
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(top + i));
        __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bottom + i));
        // A 16-bit channel times a weight needs more than 16 bits, so the high and low bytes are
        // multiplied separately and each sum still fits in 16.
        __m256i high = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_srli_epi16(a, 8), iw),
                                        _mm256_mullo_epi16(_mm256_srli_epi16(b, 8), w));
        __m256i lowSum = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_and_si256(a, low), iw),
                                          _mm256_mullo_epi16(_mm256_and_si256(b, low), w));
        // This equals the scalar formula exactly: the bits shifted out of lowSum are too small to
        // carry into the rounded result. For a = 44,800 (175 * 256), b = 0 and wy = 128, high is
        // 22,400 and lowSum 0, and (22,400 + 128) >> 8 = 88 as in MixFilteredPixel.
        __m256i result =
            _mm256_srli_epi16(_mm256_add_epi16(_mm256_add_epi16(high, _mm256_srli_epi16(lowSum, 8)), half), 8);
        // Packing works within each 128-bit half and leaves pixels 0 and 1 in the first quarter, 2
        // and 3 in the third; the permutation brings these two quarters together in the low half.
        __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi16(result, result), 0x08);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm256_castsi256_si128(packed));
    }
    for (; i < n; ++i) out[i] = MixFilteredPixel(top[i], bottom[i], wy);
}
#endif

}  // namespace

void MixFiltered(const uint64_t* top, const uint64_t* bottom, int wy, int n, uint32_t* out) {
#if SWR_AFFINE_X86
    // top and bottom are rows in the packed 16-bit form that FilterRow writes.
    if (VectorLevel() == 2) return MixFilteredAvx2(top, bottom, wy, n, out);
#endif
    for (int i = 0; i < n; ++i) out[i] = MixFilteredPixel(top[i], bottom[i], wy);
}

namespace {

// out[i]: the texel at column first[i] of a row (ORed with orMask), or the border colour where it is -1.
#if SWR_AFFINE_X86
SWR_AVX2 void GatherColumnsAvx2(const uint32_t* row, const int32_t* first, int n, uint32_t orMask, uint32_t border,
                                uint32_t* out) {
    const __m256i orVector = _mm256_set1_epi32(static_cast<int>(orMask)),
                  borderVector = _mm256_set1_epi32(static_cast<int>(border));
    const __m256i minusOne = _mm256_set1_epi32(-1);
    const int* base = reinterpret_cast<const int*>(row);
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        __m256i index = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(first + i));
        __m256i inside = _mm256_cmpgt_epi32(index, minusOne);
        // The masked gather does not touch memory for lanes with a negative index, so -1 never
        // reads before the row. Those lanes hold a placeholder until the blend below puts in the
        // border colour, which therefore does not receive orMask.
        __m256i texels = _mm256_or_si256(_mm256_mask_i32gather_epi32(orVector, base, index, inside, 4), orVector);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm256_blendv_epi8(borderVector, texels, inside));
    }
    for (; i < n; ++i) out[i] = first[i] >= 0 ? row[first[i]] | orMask : border;
}
#endif

}  // namespace

void GatherColumns(const uint32_t* row, const int32_t* first, int n, uint32_t orMask, uint32_t border, uint32_t* out) {
#if SWR_AFFINE_X86
    if (VectorLevel() == 2) return GatherColumnsAvx2(row, first, n, orMask, border, out);
#endif
    // Columns are tested only for being negative; each must otherwise be a valid index into the
    // row.
    for (int i = 0; i < n; ++i) out[i] = first[i] >= 0 ? row[first[i]] | orMask : border;
}

#if SWR_AFFINE_X86
namespace {

// Eight texels blended into one or two rows of eight pixels, as PreparedBlendRow's groups do it.
template <int ROWS>
SWR_AVX2 inline void BlendTexelGroup(__m256i s, uint32_t* first, uint32_t* second, __m256i forceVector, bool force) {
    // With ROWS of 1 the second pointer is never used and may be null.
    uint32_t* rows[2] = {first, second};
    const __m256i zero = _mm256_setzero_si256(), alphaMask = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
    __m256i alphas = _mm256_and_si256(s, alphaMask);
    // With all eight alphas 0 the blend would return the destination unchanged, so the rows are
    // written only if there are bits to force.
    if (static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi32(alphas, zero))) == 0xFFFFFFFFu) {
        if (force)
            for (int r = 0; r < ROWS; ++r)
                _mm256_storeu_si256(
                    reinterpret_cast<__m256i*>(rows[r]),
                    _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(rows[r])), forceVector));
        return;
    }
    // With all eight alphas 255 the destination has no share in the result, so it is not even
    // loaded.
    if (static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi32(alphas, alphaMask))) == 0xFFFFFFFFu) {
        __m256i colour = _mm256_or_si256(s, forceVector);
        for (int r = 0; r < ROWS; ++r) _mm256_storeu_si256(reinterpret_cast<__m256i*>(rows[r]), colour);
        return;
    }
    // Adding 128 and taking the high half of the product with 257 divides by 255 with rounding.
    // Texel 200 at alpha 128 over 100 gives 200 * 128 + 100 * 127 + 128 = 38,428, and 38,428 * 257
    // >> 16 = 150. The largest sum, 255 * 255 + 128, fits in 16 bits.
    const __m256i full = _mm256_set1_epi16(255), half = _mm256_set1_epi16(128), scale = _mm256_set1_epi16(257);
    __m256i lowTexel = _mm256_unpacklo_epi8(s, zero), highTexel = _mm256_unpackhi_epi8(s, zero);
    // The shuffles copy each pixel's alpha over its four channels, its own included, so alpha is
    // mixed with the same weights as the colours.
    __m256i lowAlpha = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(lowTexel, 0xFF), 0xFF);
    __m256i highAlpha = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(highTexel, 0xFF), 0xFF);
    // The texel's share and the rounding term do not depend on the destination, so they are worked
    // out once for both rows.
    __m256i lowColour = _mm256_add_epi16(_mm256_mullo_epi16(lowTexel, lowAlpha), half);
    __m256i highColour = _mm256_add_epi16(_mm256_mullo_epi16(highTexel, highAlpha), half);
    __m256i lowInverse = _mm256_sub_epi16(full, lowAlpha), highInverse = _mm256_sub_epi16(full, highAlpha);
    for (int r = 0; r < ROWS; ++r) {
        // The force bits are set before the blend and again after it, because mixing can lose
        // them: a forced alpha of 255 under a texel of alpha 128 comes out as 191.
        __m256i d = _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(rows[r])), forceVector);
        __m256i low = _mm256_mulhi_epu16(
            _mm256_add_epi16(lowColour, _mm256_mullo_epi16(_mm256_unpacklo_epi8(d, zero), lowInverse)), scale);
        __m256i high = _mm256_mulhi_epu16(
            _mm256_add_epi16(highColour, _mm256_mullo_epi16(_mm256_unpackhi_epi8(d, zero), highInverse)), scale);
        // Unpacking and packing both work within 128-bit halves, so they cancel out and no
        // permutation is needed here.
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(rows[r]),
                            _mm256_or_si256(_mm256_packus_epi16(low, high), forceVector));
    }
}

}  // namespace

namespace {

// Four pixels of MixFilteredAvx2, one per 64-bit lane, in 16-bit channels.
SWR_AVX2 inline __m256i MixFour(const uint64_t* top, const uint64_t* bottom, __m256i w, __m256i iw) {
    // The result stays in 16-bit channels so that the caller can pack two of these into eight
    // pixels at once.
    const __m256i low = _mm256_set1_epi16(255), half = _mm256_set1_epi16(128);
    __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(top));
    __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bottom));
    __m256i high = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_srli_epi16(a, 8), iw),
                                    _mm256_mullo_epi16(_mm256_srli_epi16(b, 8), w));
    __m256i lowSum = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_and_si256(a, low), iw),
                                      _mm256_mullo_epi16(_mm256_and_si256(b, low), w));
    return _mm256_srli_epi16(_mm256_add_epi16(_mm256_add_epi16(high, _mm256_srli_epi16(lowSum, 8)), half), 8);
}

}  // namespace

SWR_AVX2 void MixFilteredBlend(const uint64_t* top, const uint64_t* bottom, int wy, int n, uint32_t* dst,
                               uint32_t force) {
    const __m256i w = _mm256_set1_epi16(static_cast<int16_t>(wy)),
                  iw = _mm256_set1_epi16(static_cast<int16_t>(256 - wy));
    const __m256i forceVector = _mm256_set1_epi32(static_cast<int>(force));
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        // Packing interleaves the two groups as pixels 0-1, 4-5, 2-3, 6-7; the permutation swaps
        // the middle quarters to restore the order.
        __m256i s = _mm256_permute4x64_epi64(
            _mm256_packus_epi16(MixFour(top + i, bottom + i, w, iw), MixFour(top + i + 4, bottom + i + 4, w, iw)),
            0xD8);
        BlendTexelGroup<1>(s, dst + i, nullptr, forceVector, force != 0);
    }
    if (i >= n) return;
    // The last few padded to eight with transparent texels; only the real pixels are copied back.
    alignas(32) uint32_t texels[8] = {};
    // Blending the tail in place would load and store up to seven pixels beyond the end of dst,
    // hence the copy.
    uint32_t d8[8] = {};
    int rest = n - i;
    for (int k = 0; k < rest; ++k) texels[k] = MixFilteredPixel(top[i + k], bottom[i + k], wy);
    std::memcpy(d8, dst + i, static_cast<size_t>(rest) * 4);
    BlendTexelGroup<1>(_mm256_load_si256(reinterpret_cast<const __m256i*>(texels)), d8, nullptr, forceVector,
                       force != 0);
    std::memcpy(dst + i, d8, static_cast<size_t>(rest) * 4);
}

SWR_AVX2 void BlendTexelRow(const uint32_t* row, const int32_t* columns, const ColumnPlan& plan, int n, uint32_t orMask,
                            uint32_t border, uint32_t* dst, uint32_t* second, uint32_t force) {
    const __m256i forceVector = _mm256_set1_epi32(static_cast<int>(force)),
                  orVector = _mm256_set1_epi32(static_cast<int>(orMask)),
                  borderVector = _mm256_set1_epi32(static_cast<int>(border));
    // Groups are counted from the start of columns, so the plan must have been made for this same
    // array starting at its first entry.
    int whole = n / 8;
    for (int g = 0; g < whole; ++g) {
        __m256i s;
        int32_t start = plan.base[static_cast<size_t>(g)];
        // A null row means that every pixel takes the border colour, and the plan's bases are then
        // not used.
        if (!row) {
            s = borderVector;
        } else if (start >= 0) {
            __m256i texels = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + start));
            __m256i order = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(plan.permutation.data() + 8 * g));
            s = _mm256_or_si256(_mm256_permutevar8x32_epi32(texels, order), orVector);
        } else {
            alignas(32) uint32_t texels[8];
            GatherColumnsAvx2(row, columns + 8 * g, 8, orMask, border, texels);
            s = _mm256_load_si256(reinterpret_cast<const __m256i*>(texels));
        }
        // When two destination rows show the same texel row, the eight texels are fetched once and
        // blended into both.
        if (second)
            BlendTexelGroup<2>(s, dst + 8 * g, second + 8 * g, forceVector, force != 0);
        else
            BlendTexelGroup<1>(s, dst + 8 * g, nullptr, forceVector, force != 0);
    }
    int rest = n - 8 * whole;
    if (rest == 0) return;
    // The last few padded to eight with transparent texels; only the real pixels are copied back.
    alignas(32) uint32_t texels[8] = {};
    for (int i = 0; i < rest; ++i) {
        int32_t column = columns[8 * whole + i];
        texels[i] = !row ? border : column >= 0 ? row[column] | orMask : border;
    }
    __m256i s = _mm256_load_si256(reinterpret_cast<const __m256i*>(texels));
    // Each destination gets its own fresh copy of its tail, as the two rows may hold different
    // pixels; a null second is skipped.
    for (uint32_t* at : {dst, second}) {
        if (!at) continue;
        uint32_t d8[8] = {};
        std::memcpy(d8, at + 8 * whole, static_cast<size_t>(rest) * 4);
        BlendTexelGroup<1>(s, d8, nullptr, forceVector, force != 0);
        std::memcpy(at + 8 * whole, d8, static_cast<size_t>(rest) * 4);
    }
}
#endif

}  // namespace zb::swr
