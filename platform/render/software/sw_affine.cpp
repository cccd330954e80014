// The affine span walker: triangles whose texture coordinates are an affine
// map of the screen position (rotated, scaled and mirrored sprites, and the
// two halves of DrawGraphOnQuad's parallelograms), drawn row by row with the
// general rasteriser's pixels.
//
// Why the results match: the triangle is covered by the same edge functions
// and every row starts from the same plane values (sw_triangle.h); along a
// row the general rasteriser adds the plane's x step to the coordinates once
// per pixel in double precision, and so does this walker, splitting the sums
// into texels and weights with the same operations (sw_sample.h) and writing
// through the same fragment steps or the row kernels that compute them
// exactly (sw_spans.h). Stretches (u depends on x alone, v on y alone) skip
// the additions: their texel columns are worked out once (see ColumnTable for
// why every row gets the same ones) and v is the same along a row.
//
// Where it gains: level, filter and colour are decided once per triangle; the
// two halves of a quad are walked together, a row's pieces sampled into one
// buffer and written by one vector kernel call (several rows at once when
// they cover the same pixels); coordinates are split and texels filtered four
// at a time; a point-sampled stretch reuses the texels of the row above when
// its texel row is the same, and when it blends, makes the texels' part of the
// blend once per texel row and blends two rows of it per pass; a linear stretch
// filters each texel row across once and mixes two such rows per pixel row;
// stretched columns that lie close are read by a load and a permutation
// instead of a gather.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include "platform/render/software/sw_sample.h"
#include "platform/render/software/sw_triangle.h"

namespace zb::swr {
using namespace win32;
using namespace d3d9;

namespace {

constexpr int kChunk = 256;  // pixels of a row sampled before they are written
constexpr int kPrefetchRows = 4;

// One axis of a texel position: the addressed texel (-1 on the border) and, for the linear filter, the
// next one and the weight toward it in 1/256.
struct AxisTexel {
    int32_t first, second, weight;
};

inline int32_t Addressed(int64_t t, int size, uint32_t mode) {
    bool border = false;
    int index = AddressTexel(t, size, mode, &border);
    return border ? -1 : index;
}

struct LevelSampler {
    const SamplerSetup* sampler;
    const TextureLevel* level;
    bool linear;

    inline uint32_t Texel(int32_t x, int32_t y) const {
        if (x < 0 || y < 0) return sampler->borderColor;
        return level->pixels[static_cast<int64_t>(y) * level->pitch + x] | level->orMask;
    }
    // The texel at (x, y), addressed, as FilterLevel's point sampling reads it.
    inline uint32_t PointTexel(int32_t x, int32_t y) const {
        if (static_cast<uint32_t>(x) < static_cast<uint32_t>(level->width) &&
            static_cast<uint32_t>(y) < static_cast<uint32_t>(level->height))
            return level->pixels[static_cast<int64_t>(y) * level->pitch + x] | level->orMask;
        return Texel(Addressed(x, level->width, sampler->addressU), Addressed(y, level->height, sampler->addressV));
    }
    // The four texels the linear filter mixes from (x, y), addressed.
    inline BilinearTexels LinearTexels(int32_t x, int32_t y) const {
        if (static_cast<uint32_t>(x) < static_cast<uint32_t>(level->width - 1) &&
            static_cast<uint32_t>(y) < static_cast<uint32_t>(level->height - 1)) {
            const uint32_t* p = level->pixels + static_cast<int64_t>(y) * level->pitch + x;
            BilinearTexels out;
#if defined(__x86_64__) || defined(__i386__)
            // Both pairs with one load each.
            __m128i pairs = _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)),
                                               _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + level->pitch)));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(&out),
                             _mm_or_si128(pairs, _mm_set1_epi32(static_cast<int>(level->orMask))));
#else
            uint32_t o = level->orMask;
            out = {p[0] | o, p[1] | o, p[level->pitch] | o, p[level->pitch + 1] | o};
#endif
            return out;
        }
        int32_t x0 = Addressed(x, level->width, sampler->addressU),
                x1 = Addressed(static_cast<int64_t>(x) + 1, level->width, sampler->addressU);
        int32_t y0 = Addressed(y, level->height, sampler->addressV),
                y1 = Addressed(static_cast<int64_t>(y) + 1, level->height, sampler->addressV);
        return {Texel(x0, y0), Texel(x1, y0), Texel(x0, y1), Texel(x1, y1)};
    }
};

// ---------------------------------------------------------------- walking a row
// The texel position of one coordinate before addressing, as FilterLevel finds it: the texel at or left of
// it (point), or left of it and the weight toward the next (linear).
inline void SplitAxis(double coordinate, int size, bool linear, int32_t* t, int32_t* w) {
    double x = Tame(coordinate * size);
    if (!linear) {
        *t = static_cast<int32_t>(FloorToInt(x));
        *w = 0;
        return;
    }
    int64_t whole;
    int weight;
    SplitFilterPosition(x - 0.5, &whole, &weight);
    *t = static_cast<int32_t>(whole);
    *w = weight;
}

#if defined(__x86_64__) || defined(__i386__)
#define SWR_AFFINE_X86 1
#define SWR_AVX2 __attribute__((target("avx2")))
// SplitAxis of four coordinates at a time, the same operations in the same order (no fused multiply-add).
// The coordinates are finite (the caller checks the planes), so Tame is a clamp.
SWR_AVX2 void SplitAxesAvx2(const double* coordinates, int n, int size, bool linear, int32_t* t, int32_t* w) {
    const __m256d scale = _mm256_set1_pd(static_cast<double>(size)), lowest = _mm256_set1_pd(-1073741824.0),
                  highest = _mm256_set1_pd(1073741824.0), half = _mm256_set1_pd(0.5), steps = _mm256_set1_pd(256.0);
    const __m128i carryMask = _mm_set1_epi32(255);
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        __m256d x =
            _mm256_min_pd(_mm256_max_pd(_mm256_mul_pd(_mm256_loadu_pd(coordinates + i), scale), lowest), highest);
        if (!linear) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(t + i), _mm256_cvttpd_epi32(_mm256_floor_pd(x)));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(w + i), _mm_setzero_si128());
            continue;
        }
        x = _mm256_sub_pd(x, half);
        __m256d whole = _mm256_floor_pd(x);
        __m128i weight = _mm256_cvttpd_epi32(_mm256_add_pd(_mm256_mul_pd(_mm256_sub_pd(x, whole), steps), half));
        // A weight of 256 is the next texel at weight 0.
        __m128i texel = _mm_add_epi32(_mm256_cvttpd_epi32(whole), _mm_srli_epi32(weight, 8));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(t + i), texel);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(w + i), _mm_and_si128(weight, carryMask));
    }
    for (; i < n; ++i) SplitAxis(coordinates[i], size, linear, t + i, w + i);
}
#endif

void SplitAxes(const double* coordinates, int n, int size, bool linear, int32_t* t, int32_t* w) {
#if SWR_AFFINE_X86
    if (VectorLevel() == 2) return SplitAxesAvx2(coordinates, n, size, linear, t, w);
#endif
    for (int i = 0; i < n; ++i) SplitAxis(coordinates[i], size, linear, t + i, w + i);
}

// Samples `count` pixels of a row from (*u, *v), adding the steps after every pixel as the general
// rasteriser does; *u and *v are left at the next pixel's coordinates.
void WalkRow(const LevelSampler& s, double* u, double* v, double du, double dv, int count, uint32_t* out) {
    if (count <= 0) return;
    double us[kChunk], vs[kChunk];
    double uValue = *u, vValue = *v;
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
        for (int i = 0; i < count; ++i) out[i] = s.PointTexel(tx[i], ty[i]);
        return;
    }
    BilinearTexels texels[kChunk];
    for (int i = 0; i < count; ++i) texels[i] = s.LinearTexels(tx[i], ty[i]);
    BilinearRow(texels, wx, wy, count, out);
}

// ---------------------------------------------------------------- stretches: columns worked out once
// Whether x is a whole number of 2^-40 units, fewer than 2^52 of them.
inline bool OnGrid(double x) {
    double scaled = x * 1099511627776.0;
    return std::fabs(scaled) < 4503599627370496.0 && scaled == std::trunc(scaled);
}

// The texel columns of a stretched triangle (u depends on x alone), one per pixel column, good for every
// row. A row reaches pixel x from its first pixel by adding the step once per pixel, so its u there is the
// plane's value at x up to the rounding of those additions and of the row's start: at most 2^-53 of the
// largest magnitude on the way per operation. When the plane's numbers are multiples of 2^-40 small enough
// that nothing is ever rounded, every row has exactly the plane's value. Otherwise a column counts only
// when its texel and weight are the same at both ends of the span the rounding can reach: texel and
// weight never decrease as u grows, so every u in between gives them too.
class ColumnTable {
public:
    // The columns xFrom..xTo for rows yFrom..yTo of a plane (the box around every triangle that uses them).
    // False when some column's texel depends on how a row reaches it: then the rows are walked.
    bool Build(const LevelSampler& s, const Plane& u, int64_t xFrom, int64_t xTo, int64_t yFrom, int64_t yTo,
               int slot) {
        origin = xFrom;
        size_t width = static_cast<size_t>(xTo - xFrom + 1);
        for (std::vector<int32_t>& c : t_storage[slot]) c.resize(width);
        first = t_storage[slot][0].data();
        second = t_storage[slot][1].data();
        weight = t_storage[slot][2].data();
        double xMost = static_cast<double>(std::max(std::abs(xFrom), std::abs(xTo)) + 1);
        double yMost = static_cast<double>(std::max(std::abs(yFrom), std::abs(yTo)));
        double magnitude = std::fabs(u.at0) + std::fabs(u.dx) * xMost + std::fabs(u.dy) * yMost;
        bool exact = u.dy == 0.0 && OnGrid(u.at0) && OnGrid(u.dx) && magnitude * 1099511627776.0 < 4503599627370496.0;
        // Rounding of the row's start (three operations) and of up to a span of additions, each at most
        // 2^-53 of the largest magnitude on the way; doubled for the rounding of the bounds themselves.
        double reach = exact ? 0.0 : static_cast<double>(xTo - xFrom + 8) * magnitude * 0x1p-51;
        int size = s.level->width;
        uint32_t mode = s.sampler->addressU;
        int n = static_cast<int>(width);
        std::vector<double>& values = t_values[0];
        values.resize(width);
        for (int64_t x = xFrom; x <= xTo; ++x)
            values[static_cast<size_t>(x - xFrom)] = u.At(static_cast<double>(x), static_cast<double>(yFrom));
        // Texels and weights into `first` and `weight`, then the ends of each column's reach compared.
        SplitAxes(values.data(), n, size, s.linear, first, weight);
        if (!exact) {
            std::vector<double>& ends = t_values[1];
            ends.resize(width);
            int32_t* texels = second;  // scratch until the columns are addressed
            std::vector<int32_t>& weights = t_scratch;
            weights.resize(width);
            for (double sign : {-1.0, 1.0}) {
                for (int i = 0; i < n; ++i) ends[i] = values[i] + sign * reach;
                SplitAxes(ends.data(), n, size, s.linear, texels, weights.data());
                for (int i = 0; i < n; ++i)
                    if (texels[i] != first[i] || weights[i] != weight[i]) return false;
            }
        }
        for (int i = 0; i < n; ++i) {
            int32_t texel = first[i];
            first[i] = Addressed(texel, size, mode);
            second[i] = s.linear ? Addressed(static_cast<int64_t>(texel) + 1, size, mode) : -1;
        }
        return true;
    }
    bool SameColumns(const ColumnTable& other, int64_t xFrom, int64_t xTo) const {
        size_t count = static_cast<size_t>(xTo - xFrom + 1) * sizeof(int32_t);
        return std::memcmp(first + (xFrom - origin), other.first + (xFrom - other.origin), count) == 0 &&
               std::memcmp(second + (xFrom - origin), other.second + (xFrom - other.origin), count) == 0 &&
               std::memcmp(weight + (xFrom - origin), other.weight + (xFrom - other.origin), count) == 0;
    }

    int64_t origin = 0;
    int32_t *first = nullptr, *second = nullptr, *weight = nullptr;  // as in AxisTexel, from `origin` on

private:
    static thread_local std::vector<int32_t> t_storage[2][3];
    static thread_local std::vector<double> t_values[2];
    static thread_local std::vector<int32_t> t_scratch;
};
thread_local std::vector<int32_t> ColumnTable::t_storage[2][3];
thread_local std::vector<double> ColumnTable::t_values[2];
thread_local std::vector<int32_t> ColumnTable::t_scratch;

// The horizontal half of the bilinear filter over a texel row: per pixel column the four channels of
// c(first) (256 - weight) + c(second) weight, 16 bits each (at most 65,280).
inline uint64_t FilterPixel(uint32_t c0, uint32_t c1, int32_t weight) {
    uint64_t packed = 0;
    for (int channel = 0; channel < 4; ++channel) {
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
        __m256i a = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(c0 + i)));
        __m256i b = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(c1 + i)));
        __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(weight + i));
        w = _mm_packs_epi32(w, w);     // w0 w1 w2 w3 (16 bits), twice
        w = _mm_unpacklo_epi16(w, w);  // w0 w0 w1 w1 w2 w2 w3 w3
        __m256i wv = _mm256_set_m128i(_mm_unpackhi_epi32(w, w), _mm_unpacklo_epi32(w, w));  // each four times
        __m256i mixed = _mm256_add_epi16(_mm256_mullo_epi16(a, _mm256_sub_epi16(whole, wv)), _mm256_mullo_epi16(b, wv));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), mixed);
    }
    for (; i < n; ++i) out[i] = FilterPixel(c0[i], c1[i], weight[i]);
}
#endif

void GatherColumns(const uint32_t* row, const int32_t* first, int n, uint32_t orMask, uint32_t border, uint32_t* out);

// Texel columns by shuffles: where a stretch magnifies (or shrinks little), eight neighbouring columns lie
// within eight texels of each other, so one load of those eight texels and a permutation give what a
// gather would, and much faster. The plan holds, per group of eight columns, the first texel loaded (-1
// where the group needs the gather: a border column or a wider spread) and the permutation.
struct ColumnPlan {
    std::vector<int32_t> base, permutation;
    int count = 0;

    // The columns first[0..n) of rows `rowWidth` texels wide.
    void Build(const int32_t* first, int n, int rowWidth) {
        count = n;
        int groups = n / 8;
        base.assign(static_cast<size_t>(groups), -1);
        permutation.assign(static_cast<size_t>(groups) * 8, 0);
        for (int g = 0; g < groups; ++g) {
            const int32_t* c = first + 8 * g;
            int32_t lowest = *std::min_element(c, c + 8), highest = *std::max_element(c, c + 8);
            if (lowest < 0 || highest - lowest > 7 || rowWidth < 8) continue;
            int32_t start = std::min(lowest, rowWidth - 8);  // the eight texels loaded stay inside the row
            base[static_cast<size_t>(g)] = start;
            for (int i = 0; i < 8; ++i) permutation[static_cast<size_t>(8 * g + i)] = c[i] - start;
        }
    }
};

#if SWR_AFFINE_X86
SWR_AVX2 void GatherColumnsAvx2(const uint32_t* row, const int32_t* first, int n, uint32_t orMask, uint32_t border,
                                uint32_t* out);

// GatherColumns of columns [from, from + n) with the plan made for them all (from a multiple of eight).
SWR_AVX2 void GatherPlanned(const uint32_t* row, const int32_t* columns, const ColumnPlan& plan, int from, int n,
                            uint32_t orMask, uint32_t border, uint32_t* out) {
    const __m256i orVector = _mm256_set1_epi32(static_cast<int>(orMask));
    const int32_t* first = columns + from;
    int groups = n / 8;
    for (int g = 0; g < groups; ++g) {
        int32_t start = plan.base[static_cast<size_t>(from / 8 + g)];
        if (start < 0) {
            GatherColumnsAvx2(row, first + 8 * g, 8, orMask, border, out + 8 * g);
            continue;
        }
        __m256i texels = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + start));
        __m256i order = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(plan.permutation.data() + from + 8 * g));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 8 * g),
                            _mm256_or_si256(_mm256_permutevar8x32_epi32(texels, order), orVector));
    }
    for (int i = 8 * groups; i < n; ++i) out[i] = first[i] >= 0 ? row[first[i]] | orMask : border;
}
#endif

// plans: for first and second, or null.
void FilterRow(const LevelSampler& s, const int32_t* first, const int32_t* second, const int32_t* weight, int32_t y,
               int n, uint64_t* out, [[maybe_unused]] const ColumnPlan* plans) {
    constexpr int kPiece = 64;
    uint32_t c0[kPiece], c1[kPiece];
    uint32_t border = s.sampler->borderColor;
    const uint32_t* row = y < 0 ? nullptr : s.level->pixels + static_cast<int64_t>(y) * s.level->pitch;
    for (int from = 0; from < n; from += kPiece) {
        int count = std::min(kPiece, n - from);
        if (!row) {
            std::fill(c0, c0 + count, border);
            std::fill(c1, c1 + count, border);
        } else {
#if SWR_AFFINE_X86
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

// Rows of texels filtered across (the horizontal half of the bilinear filter), kept while the rows of a
// stretch use them: per pixel column the four channels of c(x) (256 - wx) + c(x + 1) wx, 16 bits each.
class FilteredRows {
public:
    FilteredRows(const LevelSampler& s, const ColumnTable& table, int64_t from, int64_t to)
        : sampler(s), columns(table), xFrom(from), width(static_cast<size_t>(to - from + 1)) {
#if SWR_AFFINE_X86
        if (VectorLevel() == 2) {
            size_t offset = static_cast<size_t>(xFrom - columns.origin);
            plans[0].Build(columns.first + offset, static_cast<int>(width), s.level->width);
            plans[1].Build(columns.second + offset, static_cast<int>(width), s.level->width);
            usePlans = true;
        }
#endif
    }

    // Row y (addressed, -1 on the border) from column xFrom on.
    const uint64_t* Row(int32_t y) {
        for (Slot& slot : slots)
            if (slot.used && slot.y == y) {
                slot.lastUse = ++clock;
                return slot.data->data();
            }
        Slot* oldest = &slots[0];
        for (Slot& slot : slots)
            if (!slot.used || slot.lastUse < oldest->lastUse) oldest = &slot;
        oldest->used = true;
        oldest->y = y;
        oldest->lastUse = ++clock;
        oldest->data = &t_storage[oldest - slots];
        oldest->data->resize(width);
        uint64_t* out = oldest->data->data();
        size_t offset = static_cast<size_t>(xFrom - columns.origin);
        FilterRow(sampler, columns.first + offset, columns.second + offset, columns.weight + offset, y,
                  static_cast<int>(width), out, usePlans ? plans : nullptr);
        return out;
    }

private:
    struct Slot {
        bool used = false;
        int32_t y = 0;
        uint64_t lastUse = 0;
        std::vector<uint64_t>* data = nullptr;
    };
    static thread_local std::vector<uint64_t> t_storage[3];
    const LevelSampler& sampler;
    const ColumnTable& columns;
    int64_t xFrom;
    size_t width;
    Slot slots[3];
    uint64_t clock = 0;
    ColumnPlan plans[2];  // for the AVX2 level
    bool usePlans = false;
};
thread_local std::vector<uint64_t> FilteredRows::t_storage[3];

// The vertical half: rows of FilteredRows mixed by wy, (top (256 - wy) + bottom wy + 32768) >> 16 per
// channel. The vector version stays in 16 bits as BilinearAvx2's comment in sw_spans.cpp explains (the halves' roles
// swapped).
inline uint32_t MixFilteredPixel(uint64_t top, uint64_t bottom, int wy) {
    uint32_t out = 0;
    for (int channel = 0; channel < 4; ++channel) {
        uint32_t a = static_cast<uint32_t>(top >> (16 * channel) & 0xFFFF),
                 b = static_cast<uint32_t>(bottom >> (16 * channel) & 0xFFFF);
        out |= ((a * static_cast<uint32_t>(256 - wy) + b * static_cast<uint32_t>(wy) + 32768) >> 16) << (8 * channel);
    }
    return out;
}

#if SWR_AFFINE_X86
SWR_AVX2 void MixFilteredAvx2(const uint64_t* top, const uint64_t* bottom, int wy, int n, uint32_t* out) {
    const __m256i low = _mm256_set1_epi16(255), half = _mm256_set1_epi16(128);
    const __m256i w = _mm256_set1_epi16(static_cast<int16_t>(wy)),
                  iw = _mm256_set1_epi16(static_cast<int16_t>(256 - wy));
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(top + i));
        __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bottom + i));
        __m256i high = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_srli_epi16(a, 8), iw),
                                        _mm256_mullo_epi16(_mm256_srli_epi16(b, 8), w));
        __m256i lowSum = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_and_si256(a, low), iw),
                                          _mm256_mullo_epi16(_mm256_and_si256(b, low), w));
        __m256i result =
            _mm256_srli_epi16(_mm256_add_epi16(_mm256_add_epi16(high, _mm256_srli_epi16(lowSum, 8)), half), 8);
        __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi16(result, result), 0x08);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm256_castsi256_si128(packed));
    }
    for (; i < n; ++i) out[i] = MixFilteredPixel(top[i], bottom[i], wy);
}
#endif

void MixFiltered(const uint64_t* top, const uint64_t* bottom, int wy, int n, uint32_t* out) {
#if SWR_AFFINE_X86
    if (VectorLevel() == 2) return MixFilteredAvx2(top, bottom, wy, n, out);
#endif
    for (int i = 0; i < n; ++i) out[i] = MixFilteredPixel(top[i], bottom[i], wy);
}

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
        __m256i texels = _mm256_or_si256(_mm256_mask_i32gather_epi32(orVector, base, index, inside, 4), orVector);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm256_blendv_epi8(borderVector, texels, inside));
    }
    for (; i < n; ++i) out[i] = first[i] >= 0 ? row[first[i]] | orMask : border;
}
#endif

void GatherColumns(const uint32_t* row, const int32_t* first, int n, uint32_t orMask, uint32_t border, uint32_t* out) {
#if SWR_AFFINE_X86
    if (VectorLevel() == 2) return GatherColumnsAvx2(row, first, n, orMask, border, out);
#endif
    for (int i = 0; i < n; ++i) out[i] = first[i] >= 0 ? row[first[i]] | orMask : border;
}

// ---------------------------------------------------------------- writing sampled rows
enum class RowWrite { COPY, ALPHA_TEST, BLEND, ADD, FRAGMENTS };

struct RowWriter {
    const DrawSetup* setup = nullptr;
    int stage = 0;
    uint32_t diffuse = 0, specular = 0;
    RowWrite kind = RowWrite::FRAGMENTS;
    SimpleShading shading = {};
    uint32_t force = 0;

    void Set(const DrawSetup& s, int samplingStage, uint32_t d, uint32_t sp) {
        setup = &s;
        stage = samplingStage;
        diffuse = d;
        specular = sp;
        kind = RowWrite::FRAGMENTS;
        if (!ClassifySimpleStage(s, d, sp, &shading)) return;
        force = s.targetFormat->format == D3DFMT_X8R8G8B8 ? 0xFF000000u : 0;
        bool sameAlphaBlend =
            s.srcBlendAlpha == s.srcBlend && s.destBlendAlpha == s.destBlend && s.blendOpAlpha == s.blendOp;
        if (!s.blend)
            kind = s.alphaTest ? RowWrite::ALPHA_TEST : RowWrite::COPY;
        else if (s.alphaTest || !sameAlphaBlend || s.blendOp != D3DBLENDOP_ADD || s.srcBlend != D3DBLEND_SRCALPHA)
            return;
        else if (s.destBlend == D3DBLEND_INVSRCALPHA)
            kind = RowWrite::BLEND;
        else if (s.destBlend == D3DBLEND_ONE)
            kind = RowWrite::ADD;
    }

    void Write(int64_t px, int64_t py, const uint32_t* texels, int count) const {
        WriteRows(px, py, texels, 0, count, 1);
    }

    // `rows` rows of `count` pixels from (px, py) down, row r's texels at texels + r * pitch.
    void WriteRows(int64_t px, int64_t py, const uint32_t* texels, int32_t pitch, int count, int rows) const {
        if (kind == RowWrite::FRAGMENTS) {
            for (int r = 0; r < rows; ++r) WriteFragments(px, py + r, texels + static_cast<int64_t>(r) * pitch, count);
            return;
        }
        uint8_t* row = setup->targetBits + static_cast<size_t>(py) * setup->targetPitch;
        SpanRect span = {reinterpret_cast<uint32_t*>(row) + px, setup->targetPitch / 4, texels, pitch, count, rows};
        switch (kind) {
            case RowWrite::COPY: return CopyRows(span, 0, shading, force);
            case RowWrite::ALPHA_TEST: return AlphaTestRows(span, 0, shading, force, setup->alphaFunc, setup->alphaRef);
            case RowWrite::BLEND: return BlendRows(span, 0, shading, force);
            default: return AddRows(span, 0, shading, force);
        }
    }

    // Any other set-up: the general fragment steps with the sampled texels.
    void WriteFragments(int64_t px, int64_t py, const uint32_t* texels, int count) const {
        uint8_t* row = setup->targetBits + static_cast<size_t>(py) * setup->targetPitch;
        uint32_t stageTexels[D3D_MAX_TEXTURE_STAGES] = {};
        int bytes = setup->targetFormat->bytesPerPixel;
        for (int i = 0; i < count; ++i) {
            stageTexels[stage] = texels[i];
            uint32_t colour;
            if (ShadeFragment(*setup, diffuse, specular, stageTexels, &colour))
                WriteFragment(*setup, row + static_cast<size_t>(px + i) * bytes, colour);
        }
    }
};

// ---------------------------------------------------------------- point stretches: blend inputs made once
// A point-sampled stretch magnified downwards writes the same texels to several rows running. The blend
// (SRCALPHA / INVSRCALPHA) of every channel is (s a + d (255 - a) + 128) 257 >> 16 in 16-bit lanes, as
// BlendRows computes it; everything but the destination's part depends on the texels alone, so it is
// worked out once per texel row: s a + 128 and 255 - a in BlendRows' lane order, and whether each group of
// eight pixels is wholly transparent (the destination stays), wholly opaque (the colour is stored) or
// mixed. The result is the same formula whatever the grouping, so the bytes are BlendRows'.
#if SWR_AFFINE_X86
class PreparedBlendRow {
public:
    static constexpr int kGroups = kChunk / 8;

    bool Matches(int64_t lo, int count, int32_t texelRow) const {
        return valid && lo == rowLo && count == width && texelRow == row;
    }
    int64_t Lo() const { return rowLo; }

    // From the texels of the row (orMask applied), coloured as the writer's kernels colour them.
    SWR_AVX2 void Make(const RowWriter& writer, const uint32_t* texels, int count, int64_t lo, int32_t texelRow) {
        int groups = (count + 7) / 8;
        uint32_t* colours = t_colours;
        if (writer.shading.alpha == ALPHA_TEXEL) {
            std::memcpy(colours, texels, static_cast<size_t>(count) * 4);
        } else {
            SpanRect span = {colours, 0, texels, 0, count, 1};
            CopyRows(span, 0, writer.shading, 0);
        }
        std::fill(colours + count, colours + groups * 8, 0u);  // padding: transparent
        const __m256i zero = _mm256_setzero_si256(), alphaMask = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
        const __m256i full = _mm256_set1_epi16(255), half = _mm256_set1_epi16(128);
        for (int g = 0; g < groups; ++g) {
            __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(colours + 8 * g));
            __m256i alphas = _mm256_and_si256(s, alphaMask);
            if (static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi32(alphas, zero))) == 0xFFFFFFFFu)
                kinds[g] = TRANSPARENT;
            else if (static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi32(alphas, alphaMask))) == 0xFFFFFFFFu)
                kinds[g] = OPAQUE;
            else
                kinds[g] = MIXED;
            __m256i* out = t_inputs + 4 * g;
            for (int h = 0; h < 2; ++h) {
                __m256i c = h == 0 ? _mm256_unpacklo_epi8(s, zero) : _mm256_unpackhi_epi8(s, zero);
                __m256i a = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(c, 0xFF), 0xFF);
                _mm256_store_si256(out + h, _mm256_add_epi16(_mm256_mullo_epi16(c, a), half));
                _mm256_store_si256(out + 2 + h, _mm256_sub_epi16(full, a));
            }
        }
        valid = true;
        rowLo = lo;
        width = count;
        row = texelRow;
    }

    // Blends the row into the pixels at dst, and at second too unless it is null (the same pixels of
    // another row: the inputs are loaded once for both); force as for BlendRows.
    SWR_AVX2 void Blend(uint32_t* dst, uint32_t* second, uint32_t force) const {
        const __m256i forceVector = _mm256_set1_epi32(static_cast<int>(force));
        int whole = width / 8;
        if (second) {
            for (int g = 0; g < whole; ++g) Group<2>(g, dst + 8 * g, second + 8 * g, forceVector, force != 0);
        } else {
            for (int g = 0; g < whole; ++g) Group<1>(g, dst + 8 * g, nullptr, forceVector, force != 0);
        }
        int rest = width - 8 * whole;
        if (rest > 0) {
            // The last few padded to eight; only the real ones are copied back.
            for (uint32_t* at : {dst, second}) {
                if (!at) continue;
                uint32_t d8[8] = {};
                std::memcpy(d8, at + 8 * whole, static_cast<size_t>(rest) * 4);
                Group<1>(whole, d8, nullptr, forceVector, force != 0);
                std::memcpy(at + 8 * whole, d8, static_cast<size_t>(rest) * 4);
            }
        }
    }

private:
    template <int ROWS>
    SWR_AVX2 void Group(int g, uint32_t* at, uint32_t* second, __m256i forceVector, bool force) const {
        uint32_t* rows[2] = {at, second};
        if (kinds[g] == TRANSPARENT) {
            if (force)
                for (int r = 0; r < ROWS; ++r)
                    _mm256_storeu_si256(
                        reinterpret_cast<__m256i*>(rows[r]),
                        _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(rows[r])), forceVector));
            return;
        }
        if (kinds[g] == OPAQUE) {
            __m256i colour =
                _mm256_or_si256(_mm256_load_si256(reinterpret_cast<const __m256i*>(t_colours + 8 * g)), forceVector);
            for (int r = 0; r < ROWS; ++r) _mm256_storeu_si256(reinterpret_cast<__m256i*>(rows[r]), colour);
            return;
        }
        const __m256i zero = _mm256_setzero_si256(), scale = _mm256_set1_epi16(257);
        const __m256i* in = t_inputs + 4 * g;
        __m256i lowColour = _mm256_load_si256(in), highColour = _mm256_load_si256(in + 1);
        __m256i lowInverse = _mm256_load_si256(in + 2), highInverse = _mm256_load_si256(in + 3);
        for (int r = 0; r < ROWS; ++r) {
            __m256i d = _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(rows[r])), forceVector);
            __m256i low = _mm256_mulhi_epu16(
                _mm256_add_epi16(lowColour, _mm256_mullo_epi16(_mm256_unpacklo_epi8(d, zero), lowInverse)), scale);
            __m256i high = _mm256_mulhi_epu16(
                _mm256_add_epi16(highColour, _mm256_mullo_epi16(_mm256_unpackhi_epi8(d, zero), highInverse)), scale);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(rows[r]),
                                _mm256_or_si256(_mm256_packus_epi16(low, high), forceVector));
        }
    }

    enum Kind : uint8_t { TRANSPARENT, OPAQUE, MIXED };
    bool valid = false;
    int64_t rowLo = 0;
    int width = 0;
    int32_t row = 0;
    Kind kinds[kGroups];
    alignas(32) static thread_local __m256i t_inputs[4 * kGroups];
    alignas(32) static thread_local uint32_t t_colours[kChunk];
};
alignas(32) thread_local __m256i PreparedBlendRow::t_inputs[4 * PreparedBlendRow::kGroups];
alignas(32) thread_local uint32_t PreparedBlendRow::t_colours[kChunk];
#endif

// ---------------------------------------------------------------- one triangle made ready
struct AffineTriangle {
    TriangleCoverage t;
    Plane u, v;
    MipChoice mip;
    LevelSampler sampler;
    uint32_t diffuse, specular;
    bool stretch;  // u depends on x alone and v on y alone
};

bool IsPerspective(const RasterVertex* a, const RasterVertex* b, const RasterVertex* c) {
    // As the general rasteriser decides it: differing rhw that are all positive numbers.
    if (a->rhw == b->rhw && b->rhw == c->rhw) return false;
    for (const RasterVertex* vertex : {a, b, c})
        if (!(vertex->rhw > 0.0f) || !std::isfinite(vertex->rhw)) return false;
    return true;
}

enum class Prepared { WALK, NOTHING, GENERAL };

// Whether the walker can draw the triangle, and its planes and sampling when it can.
Prepared Prepare(const DrawSetup& setup, int stageIndex, const RasterVertex* a, const RasterVertex* b,
                 const RasterVertex* c, const RasterVertex* provoking, AffineTriangle* out) {
    if (IsPerspective(a, b, c)) return Prepared::GENERAL;
    bool flat = setup.flat || (a->diffuse == b->diffuse && b->diffuse == c->diffuse && a->specular == b->specular &&
                               b->specular == c->specular);
    if (!flat) return Prepared::GENERAL;
    if (!CoverTriangle(setup, a, b, c, &out->t)) return Prepared::NOTHING;  // as for the general rasteriser
    const StageSetup& stage = setup.stages[stageIndex];
    out->mip = ChooseMip(stage.sampler, TriangleLod(out->t, stage));
    if (out->mip.weight != 0 && out->mip.first != out->mip.second) return Prepared::GENERAL;  // two levels mixed
    const RasterVertex* const* v = out->t.v;
    int set = stage.texCoordSet;
    out->u = out->t.frame.Make(v[0]->uv[set][0], v[1]->uv[set][0], v[2]->uv[set][0]);
    out->v = out->t.frame.Make(v[0]->uv[set][1], v[1]->uv[set][1], v[2]->uv[set][1]);
    // Finite planes give finite coordinates, which the vector code needs.
    for (double value : {out->u.at0, out->u.dx, out->u.dy, out->v.at0, out->v.dx, out->v.dy})
        if (!std::isfinite(value)) return Prepared::GENERAL;
    uint32_t filter = out->mip.filter;
    out->sampler = {&stage.sampler, &stage.sampler.levels[out->mip.first],
                    !(filter == D3DTEXF_POINT || filter == D3DTEXF_NONE)};
    out->diffuse = provoking->diffuse;
    out->specular = provoking->specular;
    out->stretch = out->u.dy == 0.0 && out->v.dx == 0.0;
    return Prepared::WALK;
}

// Draws one or two prepared triangles (two that do not overlap: the halves of a quad) row by row. A row's
// pieces that meet are sampled into one buffer and written with one kernel call.
class QuadWalker {
public:
    QuadWalker(const DrawSetup& setup, int stageIndex, AffineTriangle* prepared, int preparedCount)
        : count(preparedCount), triangles(prepared) {
        for (int i = 0; i < count; ++i) writers[i].Set(setup, stageIndex, triangles[i].diffuse, triangles[i].specular);
        oneWriter = count == 1 ||
                    (triangles[0].diffuse == triangles[1].diffuse && triangles[0].specular == triangles[1].specular);
        sameSampling = count == 1 || (triangles[0].mip.first == triangles[1].mip.first &&
                                      triangles[0].sampler.linear == triangles[1].sampler.linear);
        // Stretches get texel columns; the halves of a quad usually get the same ones.
        xFrom = triangles[0].t.xStart;
        xTo = triangles[0].t.xEnd;
        for (int i = 1; i < count; ++i) {
            xFrom = std::min(xFrom, triangles[i].t.xStart);
            xTo = std::max(xTo, triangles[i].t.xEnd);
        }
        yFrom = triangles[0].t.yStart;
        yTo = triangles[0].t.yEnd;
        for (int i = 1; i < count; ++i) {
            yFrom = std::min(yFrom, triangles[i].t.yStart);
            yTo = std::max(yTo, triangles[i].t.yEnd);
        }
        for (int i = 0; i < count; ++i) {
            const AffineTriangle& a = triangles[i];
            if (!a.stretch) continue;
            if (i == 1 && useColumns[0] && sameSampling && SamePlane(a.u, triangles[0].u)) {
                tables[1] = tables[0];  // one plane, one set of columns
                useColumns[1] = true;
            } else {
                useColumns[i] = tables[i].Build(a.sampler, a.u, xFrom, xTo, yFrom, yTo, i);
            }
            // The row texel of every row (v does not change along a row, nor with where the row starts).
            if (i == 1 && sameSampling && SamePlane(a.v, triangles[0].v) && triangles[0].stretch) {
                rowTexels[1] = rowTexels[0];
                continue;
            }
            t_rowTexels[i].resize(static_cast<size_t>(yTo - yFrom + 1));
            rowTexels[i] = t_rowTexels[i].data();
            FillRowTexels(a, rowTexels[i]);
        }
        sharedColumns =
            useColumns[0] &&
            (count == 1 || (useColumns[1] && sameSampling &&
                            (tables[1].first == tables[0].first || tables[0].SameColumns(tables[1], xFrom, xTo))));
#if SWR_AFFINE_X86
        // Blend inputs are made once per texel row when rows repeat it (at least two rows per texel).
        const AffineTriangle& a = triangles[0];
        preparedBlend = VectorLevel() == 2 && oneWriter && sharedColumns && !a.sampler.linear &&
                        writers[0].kind == RowWrite::BLEND && std::fabs(a.v.dy * a.sampler.level->height) <= 0.5;
#endif
    }

    void Draw() {
        TriangleRows rows0(triangles[0].t);
        TriangleRows rows1(count > 1 ? triangles[1].t : triangles[0].t);
        TriangleRows* rows[2] = {&rows0, &rows1};
        std::unique_ptr<FilteredRows> filtered;
        if (sharedColumns && triangles[0].sampler.linear)
            filtered = std::make_unique<FilteredRows>(triangles[0].sampler, tables[0], xFrom, xTo);
        const DrawSetup& setup = *writers[0].setup;
        int bytes = setup.targetFormat->bytesPerPixel;
        for (int64_t py = yFrom; py <= yTo; ++py) {
#if SWR_AFFINE_X86
            // Quads touch short pieces of many rows, which the hardware prefetchers do not foresee: ask for
            // the target row a few lines down.
            if (py + kPrefetchRows <= yTo) {
                const char* row = reinterpret_cast<const char*>(setup.targetBits) +
                                  static_cast<size_t>(py + kPrefetchRows) * setup.targetPitch;
                for (int64_t x = xFrom * bytes; x <= xTo * bytes; x += 64) _mm_prefetch(row + x, _MM_HINT_T0);
            }
#endif
            Piece pieces[2];
            int n = 0;
            for (int i = 0; i < count; ++i) {
                const TriangleCoverage& t = triangles[i].t;
                if (py < t.yStart || py > t.yEnd) continue;
                int64_t lo, hi;
                if (rows[i]->Next(&lo, &hi)) pieces[n++] = {i, lo, hi};
            }
            if (n == 2 && pieces[1].lo < pieces[0].lo) std::swap(pieces[0], pieces[1]);
            bool joined =
                n == 2 && oneWriter && pieces[0].hi + 1 == pieces[1].lo && pieces[1].hi - pieces[0].lo < kChunk;
            if (joined) {
                DrawJoined(py, pieces, filtered.get());
                continue;
            }
            lastTexels = nullptr;  // no whole row to reuse
            for (int k = 0; k < n; ++k) DrawPiece(py, pieces[k], filtered.get());
        }
        FlushBatch();
#if SWR_AFFINE_X86
        FlushPrepared();
#endif
    }

private:
    struct Piece {
        int triangle;
        int64_t lo, hi;
    };

    // The row texel of a stretched triangle's row.
    const AxisTexel& RowTexel(int triangle, int64_t py) const { return rowTexels[triangle][py - yFrom]; }
    void FillRowTexels(const AffineTriangle& a, AxisTexel* out) const {
        constexpr int kPiece = 64;
        double values[kPiece];
        int32_t texels[kPiece], weights[kPiece];
        int size = a.sampler.level->height;
        uint32_t mode = a.sampler.sampler->addressV;
        for (int64_t from = yFrom; from <= yTo; from += kPiece) {
            int n = static_cast<int>(std::min<int64_t>(kPiece, yTo - from + 1));
            for (int i = 0; i < n; ++i) values[i] = a.v.At(static_cast<double>(xFrom), static_cast<double>(from + i));
            SplitAxes(values, n, size, a.sampler.linear, texels, weights);
            for (int i = 0; i < n; ++i)
                out[from - yFrom + i] = {
                    Addressed(texels[i], size, mode),
                    a.sampler.linear ? Addressed(static_cast<int64_t>(texels[i]) + 1, size, mode) : -1, weights[i]};
        }
    }
    static bool SamePlane(const Plane& a, const Plane& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

    // Samples pixels [from, from + pixels) of a piece into out.
    void Sample(const Piece& piece, int64_t from, int pixels, double* u, double* v, FilteredRows* filtered,
                const AxisTexel& row, uint32_t* out) {
        const AffineTriangle& a = triangles[piece.triangle];
        if (!useColumns[piece.triangle]) {
            WalkRow(a.sampler, u, v, a.u.dx, a.v.dx, pixels, out);
            return;
        }
        const ColumnTable& table = tables[piece.triangle];
        size_t offset = static_cast<size_t>(from - table.origin);
        const LevelSampler& s = a.sampler;
        if (!s.linear) {
            if (row.first < 0) {
                std::fill(out, out + pixels, s.sampler->borderColor);
                return;
            }
            GatherColumns(s.level->pixels + static_cast<int64_t>(row.first) * s.level->pitch, table.first + offset,
                          pixels, s.level->orMask, s.sampler->borderColor, out);
            return;
        }
        if (filtered && sharedColumns) {
            size_t column = static_cast<size_t>(from - xFrom);
            MixFiltered(filtered->Row(row.first) + column, filtered->Row(row.second) + column, row.weight, pixels, out);
            return;
        }
        const int32_t *first = table.first + offset, *second = table.second + offset;
        BilinearTexels texels[kChunk];
        int32_t wy[kChunk];
        for (int i = 0; i < pixels; ++i) {
            texels[i] = {s.Texel(first[i], row.first), s.Texel(second[i], row.first), s.Texel(first[i], row.second),
                         s.Texel(second[i], row.second)};
            wy[i] = row.weight;
        }
        BilinearRow(texels, table.weight + offset, wy, pixels, out);
    }

    void DrawPiece(int64_t py, const Piece& piece, FilteredRows* filtered) {
        const AffineTriangle& a = triangles[piece.triangle];
        double x = static_cast<double>(piece.lo), y = static_cast<double>(py);
        double u = a.u.At(x, y), v = a.v.At(x, y);
        AxisTexel row = a.stretch ? RowTexel(piece.triangle, py) : AxisTexel{};
        for (int64_t from = piece.lo; from <= piece.hi; from += kChunk) {
            int n = static_cast<int>(std::min<int64_t>(kChunk, piece.hi - from + 1));
            Sample(piece, from, n, &u, &v, filtered, row, buffer);
            writers[piece.triangle].Write(from, py, buffer, n);
        }
    }

    // Joined rows of the same pixels one under the other (every row of an axis-aligned quad) are gathered
    // and written with one kernel call; the quad's pixels are each written once, so the order of the
    // writes does not matter.
    uint32_t* BatchRow(int64_t lo, int total, int64_t py) {
        if (batchRows == kBatchRows ||
            (batchRows > 0 && (lo != batchLo || total != batchWidth || py != batchTop + batchRows)))
            FlushBatch();
        if (batchRows == 0) {
            batchLo = lo;
            batchWidth = total;
            batchTop = py;
        }
        return t_batch + static_cast<size_t>(batchRows++) * kChunk;
    }
    void FlushBatch() {
        if (batchRows > 0) writers[0].WriteRows(batchLo, batchTop, t_batch, kChunk, batchWidth, batchRows);
        batchRows = 0;
    }

    void DrawJoined(int64_t py, const Piece* pieces, FilteredRows* filtered) {
        int64_t lo = pieces[0].lo, hi = pieces[1].hi;
        int total = static_cast<int>(hi - lo + 1);
        AxisTexel rowOf[2] = {};
        for (int k = 0; k < 2; ++k)
            if (triangles[pieces[k].triangle].stretch) rowOf[k] = RowTexel(pieces[k].triangle, py);
#if SWR_AFFINE_X86
        if (preparedBlend && rowOf[0].first == rowOf[1].first) {
            DrawPrepared(py, lo, total, rowOf[0].first);
            return;
        }
#endif
        uint32_t* out = BatchRow(lo, total, py);
        // Point sampling of a magnified texture reads the same texels for several rows running: with the
        // same columns everywhere and the same texel row, the row before's texels are this row's.
        bool uniform = sharedColumns && !triangles[0].sampler.linear && rowOf[0].first == rowOf[1].first;
        if (uniform && lastTexels && lastCount == total && lastLo == lo && lastRow == rowOf[0].first) {
            if (lastTexels != out) std::memcpy(out, lastTexels, static_cast<size_t>(total) * 4);
            lastTexels = out;
            return;
        }
        bool sameRow = rowOf[0].first == rowOf[1].first && rowOf[0].second == rowOf[1].second &&
                       rowOf[0].weight == rowOf[1].weight;
        if (sharedColumns && sameRow) {
            // One set of columns and one texel row: the two pieces are sampled as one.
            Piece whole = {pieces[0].triangle, lo, hi};
            Sample(whole, lo, total, nullptr, nullptr, filtered, rowOf[0], out);
        } else {
            for (int k = 0; k < 2; ++k) {
                const AffineTriangle& a = triangles[pieces[k].triangle];
                double x = static_cast<double>(pieces[k].lo), y = static_cast<double>(py);
                double u = a.u.At(x, y), v = a.v.At(x, y);
                Sample(pieces[k], pieces[k].lo, static_cast<int>(pieces[k].hi - pieces[k].lo + 1), &u, &v, filtered,
                       rowOf[k], out + (pieces[k].lo - lo));
            }
        }
        lastTexels = uniform ? out : nullptr;
        lastCount = total;
        lastLo = lo;
        lastRow = rowOf[0].first;
    }

#if SWR_AFFINE_X86
    // A joined row of a point stretch through blend inputs made once per texel row. A row waits for the
    // next so that two rows of the same texels are blended in one pass (the pixels differ, so the order of
    // the writes does not matter).
    void DrawPrepared(int64_t py, int64_t lo, int total, int32_t texelRow) {
        if (blendInputs.Matches(lo, total, texelRow)) {
            if (pendingRow >= 0 && pendingRow + 1 == py) {
                blendInputs.Blend(TargetRow(pendingRow, lo), TargetRow(py, lo), writers[0].force);
                pendingRow = -1;
                return;
            }
            FlushPrepared();
            pendingRow = py;
            return;
        }
        FlushPrepared();
        const LevelSampler& s = triangles[0].sampler;
        if (texelRow < 0) {
            std::fill(buffer, buffer + total, s.sampler->borderColor);
        } else {
            const int32_t* columns = tables[0].first + (lo - tables[0].origin);
            if (!planValid || planLo != lo || plan.count != total) {
                plan.Build(columns, total, s.level->width);
                planValid = true;
                planLo = lo;
            }
            GatherPlanned(s.level->pixels + static_cast<int64_t>(texelRow) * s.level->pitch, columns, plan, 0, total,
                          s.level->orMask, s.sampler->borderColor, buffer);
        }
        blendInputs.Make(writers[0], buffer, total, lo, texelRow);
        pendingRow = py;
        lastTexels = nullptr;
    }
    void FlushPrepared() {
        if (pendingRow >= 0) blendInputs.Blend(TargetRow(pendingRow, blendInputs.Lo()), nullptr, writers[0].force);
        pendingRow = -1;
    }
    uint32_t* TargetRow(int64_t py, int64_t lo) const {
        const DrawSetup& setup = *writers[0].setup;
        return reinterpret_cast<uint32_t*>(setup.targetBits + static_cast<size_t>(py) * setup.targetPitch) + lo;
    }
    int64_t pendingRow = -1;  // a row of the blend inputs not yet written
    bool preparedBlend = false;
    PreparedBlendRow blendInputs;
    ColumnPlan plan;  // for the columns of the row from planLo
    bool planValid = false;
    int64_t planLo = 0;
#endif

    int count;
    AffineTriangle* triangles;
    RowWriter writers[2];
    bool oneWriter, sameSampling;
    int64_t xFrom, xTo;
    ColumnTable tables[2];
    bool useColumns[2] = {false, false};
    bool sharedColumns = false;
    int64_t yFrom, yTo;
    AxisTexel* rowTexels[2] = {nullptr, nullptr};
    static thread_local std::vector<AxisTexel> t_rowTexels[2];
    uint32_t buffer[kChunk];
    static constexpr int kBatchRows = 16;
    static thread_local uint32_t t_batch[kBatchRows * kChunk];
    int batchRows = 0, batchWidth = 0;
    int64_t batchLo = 0, batchTop = 0;
    const uint32_t* lastTexels = nullptr;  // the row before's texels when the next row may reuse them
    int lastCount = 0;
    int64_t lastLo = 0;
    int32_t lastRow = 0;
};

thread_local std::vector<AxisTexel> QuadWalker::t_rowTexels[2];
thread_local uint32_t QuadWalker::t_batch[QuadWalker::kBatchRows * kChunk];

int SamplingStage(const DrawSetup& setup) {
    if (setup.depth || setup.samplingStages != 1 || !setup.colourWrites) return -1;
    int stage = 0;
    while (!setup.stages[stage].samples) ++stage;
    return setup.stages[stage].sampler.levelCount > 0 ? stage : -1;
}

bool SharesAnEdgeOppositely(const RasterVertex* const first[3], const RasterVertex* const second[3]) {
    // Two corners in common; the other two strictly on either side of the line through them.
    int shared[2][2], found = 0;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            if (first[i]->fx == second[j]->fx && first[i]->fy == second[j]->fy) {
                if (found == 2) return false;
                shared[found][0] = i;
                shared[found][1] = j;
                ++found;
            }
    if (found != 2 || shared[0][0] == shared[1][0] || shared[0][1] == shared[1][1]) return false;
    const RasterVertex *p = first[shared[0][0]], *q = first[shared[1][0]];
    const RasterVertex* a = first[3 - shared[0][0] - shared[1][0]];
    const RasterVertex* b = second[3 - shared[0][1] - shared[1][1]];
    auto side = [&](const RasterVertex* r) {
        return (q->fx - p->fx) * (r->fy - p->fy) - (q->fy - p->fy) * (r->fx - p->fx);
    };
    int64_t sa = side(a), sb = side(b);
    return (sa > 0 && sb < 0) || (sa < 0 && sb > 0);
}

}  // namespace

bool TryDrawAffineTriangle(const DrawSetup& setup, const RasterVertex* a, const RasterVertex* b, const RasterVertex* c,
                           const RasterVertex* provoking) {
    int stage = SamplingStage(setup);
    if (stage < 0) return false;
    AffineTriangle triangle;
    Prepared prepared = Prepare(setup, stage, a, b, c, provoking, &triangle);
    if (prepared != Prepared::WALK) return prepared == Prepared::NOTHING;
    CountAffineTriangle();
    QuadWalker(setup, stage, &triangle, 1).Draw();
    return true;
}

bool TryDrawAffinePair(const DrawSetup& setup, const RasterVertex* const first[3], const RasterVertex* firstProvoking,
                       const RasterVertex* const second[3], const RasterVertex* secondProvoking) {
    int stage = SamplingStage(setup);
    if (stage < 0 || !SharesAnEdgeOppositely(first, second)) return false;
    AffineTriangle triangles[2];
    Prepared one = Prepare(setup, stage, first[0], first[1], first[2], firstProvoking, &triangles[0]);
    Prepared two = Prepare(setup, stage, second[0], second[1], second[2], secondProvoking, &triangles[1]);
    if (one == Prepared::GENERAL || two == Prepared::GENERAL) return false;
    int count = 0;
    if (one == Prepared::WALK) ++count;
    if (two == Prepared::WALK) triangles[count++] = triangles[1];
    for (int i = 0; i < count; ++i) CountAffineTriangle();
    if (count > 0) QuadWalker(setup, stage, triangles, count).Draw();
    return true;
}

}  // namespace zb::swr
