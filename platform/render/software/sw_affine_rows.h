// The rows of the affine span walker (sw_affine.cpp): a level's texels read
// as the general rasteriser addresses them, coordinates split into texels and
// weights, rows walked pixel by pixel, the texel columns of stretches worked
// out once, texel rows filtered across and mixed, and sampled rows written
// through the row kernels or the general fragment steps.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define SWR_AFFINE_X86 1
#define SWR_AVX2 __attribute__((target("avx2")))
#endif

// The per-texel reads of the walker are called from another file's loops: inlined whatever the compiler's
// estimate of their size.
#if defined(__GNUC__)
#define SWR_TEXEL_READ inline __attribute__((always_inline))
#else
#define SWR_TEXEL_READ inline
#endif

#include "platform/render/software/sw_sample.h"
#include "platform/render/software/sw_triangle.h"

namespace zb::swr {
using namespace d3d9;

constexpr int kChunk = 256;  // pixels of a row sampled before they are written

// One axis of a texel position: the addressed texel (-1 on the border) and, for the linear filter, the
// next one and the weight toward it in 1/256.
struct AxisTexel {
    int32_t first, second, weight;
};

inline int32_t Addressed(int64_t t, int size, uint32_t mode) {
    if (static_cast<uint64_t>(t) < static_cast<uint64_t>(size)) return static_cast<int32_t>(t);  // every mode's
    bool border = false;
    int index = AddressTexel(t, size, mode, &border);
    return border ? -1 : index;
}

struct LevelSampler {
    const SamplerSetup* sampler;
    const TextureLevel* level;
    bool linear;

    SWR_TEXEL_READ uint32_t Texel(int32_t x, int32_t y) const {
        if (x < 0 || y < 0) return sampler->borderColor;
        return level->pixels[static_cast<int64_t>(y) * level->pitch + x] | level->orMask;
    }
    // The texel at (x, y), addressed, as FilterLevel's point sampling reads it.
    SWR_TEXEL_READ uint32_t PointTexel(int32_t x, int32_t y) const {
        if (static_cast<uint32_t>(x) < static_cast<uint32_t>(level->width) &&
            static_cast<uint32_t>(y) < static_cast<uint32_t>(level->height))
            return level->pixels[static_cast<int64_t>(y) * level->pitch + x] | level->orMask;
        return Texel(Addressed(x, level->width, sampler->addressU), Addressed(y, level->height, sampler->addressV));
    }
    // The four texels the linear filter mixes from (x, y), addressed.
    SWR_TEXEL_READ BilinearTexels LinearTexels(int32_t x, int32_t y) const {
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

// The texel positions of n coordinates of an axis `size` texels long, as SplitAxis finds them.
void SplitAxes(const double* coordinates, int n, int size, bool linear, int32_t* t, int32_t* w);

// Samples `count` pixels of a row from (*u, *v), adding the steps after every pixel as the general
// rasteriser does; *u and *v are left at the next pixel's coordinates.
void WalkRow(const LevelSampler& s, double* u, double* v, double du, double dv, int count, uint32_t* out);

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

// out[i]: the texel at column first[i] of a row (ORed with orMask), or the border colour where it is -1.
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
// GatherColumns of columns [from, from + n) with the plan made for them all (from a multiple of eight).
SWR_AVX2 void GatherPlanned(const uint32_t* row, const int32_t* columns, const ColumnPlan& plan, int from, int n,
                            uint32_t orMask, uint32_t border, uint32_t* out);
#endif

// plans: for first and second, or null.
void FilterRow(const LevelSampler& s, const int32_t* first, const int32_t* second, const int32_t* weight, int32_t y,
               int n, uint64_t* out, const ColumnPlan* plans);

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
    static thread_local ColumnPlan t_plans[2];  // for the AVX2 level (their storage kept between stretches)
    ColumnPlan* plans = t_plans;
    bool usePlans = false;
};

// The vertical half: rows of FilteredRows mixed by wy, (top (256 - wy) + bottom wy + 32768) >> 16 per
// channel. The vector version stays in 16 bits as BilinearAvx2's comment in sw_spans.cpp explains (the halves' roles
void MixFiltered(const uint64_t* top, const uint64_t* bottom, int wy, int n, uint32_t* out);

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
        uint32_t* colours = rowColours;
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
            // Without branches: the kinds of neighbouring groups change irregularly.
            int transparent =
                static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi32(alphas, zero))) == 0xFFFFFFFFu;
            int opaque =
                static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi32(alphas, alphaMask))) == 0xFFFFFFFFu;
            kinds[g] = static_cast<Kind>(MIXED - opaque - 2 * transparent);
            __m256i* out = inputs + 4 * g;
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
                _mm256_or_si256(_mm256_load_si256(reinterpret_cast<const __m256i*>(rowColours + 8 * g)), forceVector);
            for (int r = 0; r < ROWS; ++r) _mm256_storeu_si256(reinterpret_cast<__m256i*>(rows[r]), colour);
            return;
        }
        const __m256i zero = _mm256_setzero_si256(), scale = _mm256_set1_epi16(257);
        const __m256i* in = inputs + 4 * g;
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
    alignas(32) __m256i inputs[4 * kGroups];
    alignas(32) uint32_t rowColours[kChunk];
};

// The same blend straight from a texel row, for colours that are the texels themselves (the texel's own
// alpha): the texels at columns[0..n) (through the plan made for them; every one the border colour when
// row is null) blended into the pixels at dst, and at second too unless it is null, with nothing stored
// between the gather and the blend.
// The vertical half of the bilinear filter (MixFiltered) blended straight into the pixels at dst as
// BlendRows blends colours that are the texels themselves; force as for BlendRows.
SWR_AVX2 void MixFilteredBlend(const uint64_t* top, const uint64_t* bottom, int wy, int n, uint32_t* dst,
                               uint32_t force);
SWR_AVX2 void BlendTexelRow(const uint32_t* row, const int32_t* columns, const ColumnPlan& plan, int n, uint32_t orMask,
                            uint32_t border, uint32_t* dst, uint32_t* second, uint32_t force);
#endif

}  // namespace zb::swr
