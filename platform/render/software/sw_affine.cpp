// The affine span walker: triangles whose texture coordinates are an affine
// map of the screen position (rotated, scaled and mirrored sprites, and the
// two halves of DrawGraphOnQuad's parallelograms), drawn row by row with the
// general rasteriser's pixels.
//
// Why the results match: the triangle is covered by the same edge functions
// and every row starts from the same plane values (sw_triangle.h); along a
// row the general rasteriser adds the plane's x step to the coordinates once
// per pixel in double precision, and so does this walker, sampling through
// the same functions (sw_sample.h) and writing through the same fragment steps
// or the row kernels that compute them exactly (sw_spans.h).
//
// Where it gains: the level, filter and colour are decided once per triangle;
// the texels of a row are sampled into a buffer and written by the vector row
// kernels; and when the map is axis-aligned (a stretch: u depends on x alone,
// v on y alone) the texel columns of a row are worked out once and reused by
// the following rows. Reuse is exact in two cases: rows that start at the
// same pixel from the same coordinate repeat the same additions; and when
// the start and the step are multiples of 2^-40 small enough that no sum is
// rounded, every row's coordinate at pixel x is one exact value, whichever
// pixel the row starts at.
#include <cmath>
#include <cstring>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include "platform/render/software/sw_sample.h"
#include "platform/render/software/sw_triangle.h"

namespace swr {

namespace {

constexpr int kChunk = 256;  // pixels of a row sampled before they are written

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

// What FilterLevel does to one coordinate before it reads texels.
inline AxisTexel AxisOf(double coordinate, int size, uint32_t mode, bool linear) {
    double x = Tame(coordinate * size);
    if (!linear) return {Addressed(FloorToInt(x), size, mode), -1, 0};
    int64_t t;
    int w;
    SplitFilterPosition(x - 0.5, &t, &w);
    return {Addressed(t, size, mode), Addressed(t + 1, size, mode), w};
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
        if (static_cast<uint32_t>(x) < static_cast<uint32_t>(level->width) && static_cast<uint32_t>(y) < static_cast<uint32_t>(level->height))
            return level->pixels[static_cast<int64_t>(y) * level->pitch + x] | level->orMask;
        return Texel(Addressed(x, level->width, sampler->addressU), Addressed(y, level->height, sampler->addressV));
    }
    // The four texels the linear filter mixes from (x, y), addressed.
    inline BilinearTexels LinearTexels(int32_t x, int32_t y) const {
        if (static_cast<uint32_t>(x) < static_cast<uint32_t>(level->width - 1) &&
            static_cast<uint32_t>(y) < static_cast<uint32_t>(level->height - 1)) {
            const uint32_t* p = level->pixels + static_cast<int64_t>(y) * level->pitch + x;
            uint32_t o = level->orMask;
            return {p[0] | o, p[1] | o, p[level->pitch] | o, p[level->pitch + 1] | o};
        }
        int32_t x0 = Addressed(x, level->width, sampler->addressU), x1 = Addressed(static_cast<int64_t>(x) + 1, level->width, sampler->addressU);
        int32_t y0 = Addressed(y, level->height, sampler->addressV), y1 = Addressed(static_cast<int64_t>(y) + 1, level->height, sampler->addressV);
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
        __m256d x = _mm256_min_pd(_mm256_max_pd(_mm256_mul_pd(_mm256_loadu_pd(coordinates + i), scale), lowest), highest);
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
constexpr double kGridScale = 1099511627776.0;  // 2^40
constexpr double kExactLimit = 9007199254740992.0;  // 2^53

// x as a whole number of 2^-40 units; false when it is not one (or too large to be one exactly).
inline bool GridUnits(double x, int64_t* units) {
    double scaled = x * kGridScale;
    if (!(std::fabs(scaled) < kExactLimit)) return false;
    *units = static_cast<int64_t>(scaled);
    return static_cast<double>(*units) == scaled;
}

class ColumnTable {
public:
    ColumnTable(const LevelSampler& s, int64_t xStart, int64_t xEnd, double step)
        : sampler(s), origin(xStart), columns(t_columns), step(step) {
        size_t width = static_cast<size_t>(xEnd - xStart + 1);
        for (std::vector<int32_t>& c : columns) c.resize(width);
        stepOnGrid = GridUnits(step, &stepUnits);
    }

    struct Columns {
        const int32_t *first, *second, *weight;  // as in AxisTexel, one entry per pixel
    };
    // The columns of a row starting at pixel lo from coordinate start, lo to hi.
    Columns Row(int64_t lo, int64_t hi, double start) {
        int64_t startUnits;
        if (stepOnGrid && GridUnits(start, &startUnits) &&
            std::fabs(static_cast<double>(startUnits)) + std::fabs(static_cast<double>(stepUnits)) * static_cast<double>(hi - lo) <
                kExactLimit / 2) {
            // Every sum exact: the coordinate at pixel x is base + x step.
            __int128 base = static_cast<__int128>(startUnits) - static_cast<__int128>(lo) * stepUnits;
            if (kind != GRID || base != gridBase) {
                kind = GRID;
                gridBase = base;
                filledLo = hi + 1;
                filledHi = hi;
            }
            // Columns between this row and those filled before are filled too, so the filled ones stay one run.
            for (int64_t x = lo; x < filledLo; ++x) Fill(x, GridValue(x));
            for (int64_t x = filledHi + 1; x <= hi; ++x) Fill(x, GridValue(x));
            filledLo = std::min(filledLo, lo);
            filledHi = std::max(filledHi, hi);
            return At(lo);
        }
        // The same additions as the row before when it starts at the same pixel from the same value.
        if (kind != CHAIN || lo != chainLo || std::memcmp(&start, &chainStart, sizeof start) != 0) {
            kind = CHAIN;
            chainLo = lo;
            chainStart = start;
            chainNext = start;
            filledHi = lo - 1;
        }
        for (int64_t x = filledHi + 1; x <= hi; ++x) {
            Fill(x, chainNext);
            chainNext += step;
        }
        filledHi = std::max(filledHi, hi);
        return At(lo);
    }
    // Counts the times the columns changed, so that a caller can tell an unchanged row.
    uint64_t Version() const { return version; }

private:
    double GridValue(int64_t x) const {
        return static_cast<double>(static_cast<int64_t>(gridBase + static_cast<__int128>(x) * stepUnits)) / kGridScale;
    }
    Columns At(int64_t x) const {
        size_t i = static_cast<size_t>(x - origin);
        return {&columns[0][i], &columns[1][i], &columns[2][i]};
    }
    void Fill(int64_t x, double coordinate) {
        AxisTexel a = AxisOf(coordinate, sampler.level->width, sampler.sampler->addressU, sampler.linear);
        size_t i = static_cast<size_t>(x - origin);
        columns[0][i] = a.first;
        columns[1][i] = a.second;
        columns[2][i] = a.weight;
        ++version;
    }

    static thread_local std::vector<int32_t> t_columns[3];
    const LevelSampler& sampler;
    int64_t origin;
    std::vector<int32_t> (&columns)[3];
    uint64_t version = 0;
    double step;
    bool stepOnGrid;
    int64_t stepUnits = 0;
    enum { EMPTY, GRID, CHAIN } kind = EMPTY;
    __int128 gridBase = 0;
    int64_t chainLo = 0;
    double chainStart = 0, chainNext = 0;
    int64_t filledLo = 0, filledHi = -1;
};

thread_local std::vector<int32_t> ColumnTable::t_columns[3];

// Samples `count` pixels of a stretched row from column `offset` on: the columns' texels in the row's.
void SampleColumns(const LevelSampler& s, const ColumnTable::Columns& columns, const AxisTexel& row, int offset, int count,
                   uint32_t* out) {
    const int32_t* first = columns.first + offset;
    if (!s.linear) {
        if (row.first < 0) {
            std::fill(out, out + count, s.sampler->borderColor);
            return;
        }
        const uint32_t* texels = s.level->pixels + static_cast<int64_t>(row.first) * s.level->pitch;
        uint32_t orMask = s.level->orMask, border = s.sampler->borderColor;
        for (int i = 0; i < count; ++i) out[i] = first[i] >= 0 ? texels[first[i]] | orMask : border;
        return;
    }
    const int32_t* second = columns.second + offset;
    BilinearTexels texels[kChunk];
    int32_t wy[kChunk];
    for (int i = 0; i < count; ++i) {
        texels[i] = {s.Texel(first[i], row.first), s.Texel(second[i], row.first), s.Texel(first[i], row.second),
                     s.Texel(second[i], row.second)};
        wy[i] = row.weight;
    }
    BilinearRow(texels, columns.weight + offset, wy, count, out);
}

// ---------------------------------------------------------------- writing sampled rows
enum class RowWrite { COPY, ALPHA_TEST, BLEND, ADD, FRAGMENTS };

struct RowWriter {
    const DrawSetup& setup;
    int stage;
    uint32_t diffuse, specular;
    RowWrite kind = RowWrite::FRAGMENTS;
    SimpleShading shading = {};
    uint32_t force = 0;

    RowWriter(const DrawSetup& s, int samplingStage, uint32_t d, uint32_t sp) : setup(s), stage(samplingStage), diffuse(d), specular(sp) {
        if (!ClassifySimpleStage(s, d, sp, &shading)) return;
        force = s.targetFormat->format == D3DFMT_X8R8G8B8 ? 0xFF000000u : 0;
        bool sameAlphaBlend = s.srcBlendAlpha == s.srcBlend && s.destBlendAlpha == s.destBlend && s.blendOpAlpha == s.blendOp;
        if (!s.blend) kind = s.alphaTest ? RowWrite::ALPHA_TEST : RowWrite::COPY;
        else if (s.alphaTest || !sameAlphaBlend || s.blendOp != D3DBLENDOP_ADD || s.srcBlend != D3DBLEND_SRCALPHA) return;
        else if (s.destBlend == D3DBLEND_INVSRCALPHA) kind = RowWrite::BLEND;
        else if (s.destBlend == D3DBLEND_ONE) kind = RowWrite::ADD;
    }

    void Write(int64_t px, int64_t py, const uint32_t* texels, int count) const {
        uint8_t* row = setup.targetBits + static_cast<size_t>(py) * setup.targetPitch;
        if (kind == RowWrite::FRAGMENTS) {
            uint32_t stageTexels[D3D_MAX_TEXTURE_STAGES] = {};
            int bytes = setup.targetFormat->bytesPerPixel;
            for (int i = 0; i < count; ++i) {
                stageTexels[stage] = texels[i];
                uint32_t colour;
                if (ShadeFragment(setup, diffuse, specular, stageTexels, &colour))
                    WriteFragment(setup, row + static_cast<size_t>(px + i) * bytes, colour);
            }
            return;
        }
        SpanRect span = {reinterpret_cast<uint32_t*>(row) + px, setup.targetPitch / 4, texels, 0, count, 1};
        switch (kind) {
            case RowWrite::COPY: return CopyRows(span, 0, shading, force);
            case RowWrite::ALPHA_TEST: return AlphaTestRows(span, 0, shading, force, setup.alphaFunc, setup.alphaRef);
            case RowWrite::BLEND: return BlendRows(span, 0, shading, force);
            default: return AddRows(span, 0, shading, force);
        }
    }
};

bool IsPerspective(const RasterVertex* const v[3]) {
    // As the general rasteriser decides it: differing rhw that are all positive numbers.
    if (v[0]->rhw == v[1]->rhw && v[1]->rhw == v[2]->rhw) return false;
    for (int i = 0; i < 3; ++i)
        if (!(v[i]->rhw > 0.0f) || !std::isfinite(v[i]->rhw)) return false;
    return true;
}

}  // namespace

bool TryDrawAffineTriangle(const DrawSetup& setup, const RasterVertex* a, const RasterVertex* b, const RasterVertex* c,
                           const RasterVertex* provoking) {
    if (setup.depth || setup.samplingStages != 1 || !setup.colourWrites) return false;
    int stageIndex = 0;
    while (!setup.stages[stageIndex].samples) ++stageIndex;
    const StageSetup& stage = setup.stages[stageIndex];
    if (stage.sampler.levelCount == 0) return false;
    const RasterVertex* corners[3] = {a, b, c};
    if (IsPerspective(corners)) return false;
    bool flat = setup.flat || (a->diffuse == b->diffuse && b->diffuse == c->diffuse && a->specular == b->specular &&
                               b->specular == c->specular);
    if (!flat) return false;

    TriangleCoverage t;
    if (!CoverTriangle(setup, a, b, c, &t)) return true;  // nothing to draw, as for the general rasteriser
    MipChoice mip = ChooseMip(stage.sampler, TriangleLod(t, stage));
    if (mip.weight != 0 && mip.first != mip.second) return false;  // two levels mixed: the general path

    const RasterVertex* const* v = t.v;
    int set = stage.texCoordSet;
    Plane u = t.frame.Make(v[0]->uv[set][0], v[1]->uv[set][0], v[2]->uv[set][0]);
    Plane w = t.frame.Make(v[0]->uv[set][1], v[1]->uv[set][1], v[2]->uv[set][1]);
    // Finite planes give finite coordinates, which the vector code needs.
    for (double value : {u.at0, u.dx, u.dy, w.at0, w.dx, w.dy})
        if (!std::isfinite(value)) return false;
    const SamplerSetup& sampler = stage.sampler;
    const TextureLevel& level = sampler.levels[mip.first];
    LevelSampler texels = {&sampler, &level, !(mip.filter == D3DTEXF_POINT || mip.filter == D3DTEXF_NONE)};
    RowWriter writer(setup, stageIndex, provoking->diffuse, provoking->specular);
    CountAffineTriangle();

    uint32_t buffer[kChunk];
    if (u.dy == 0.0 && w.dx == 0.0) {
        // A stretch: along a row v gains nothing and stays what the row starts with; u takes the columns'
        // values.
        ColumnTable table(texels, t.xStart, t.xEnd, u.dx);
        int64_t lastLo = 0, lastHi = -1;
        uint64_t lastVersion = 0;
        AxisTexel lastRow = {};
        for (int64_t py = t.yStart; py <= t.yEnd; ++py) {
            int64_t lo, hi;
            if (!t.Row(py, &lo, &hi)) continue;
            double x = static_cast<double>(lo), y = static_cast<double>(py);
            AxisTexel row = AxisOf(w.At(x, y), level.height, sampler.addressV, texels.linear);
            ColumnTable::Columns columns = table.Row(lo, hi, u.At(x, y));
            // Point sampling of a magnified texture reads the same texels for several rows running.
            if (!texels.linear && hi - lo < kChunk && lo == lastLo && hi == lastHi && table.Version() == lastVersion &&
                row.first == lastRow.first) {
                writer.Write(lo, py, buffer, static_cast<int>(hi - lo + 1));
                continue;
            }
            lastLo = lo;
            lastHi = hi;
            lastVersion = table.Version();
            lastRow = row;
            for (int64_t from = lo; from <= hi; from += kChunk) {
                int count = static_cast<int>(std::min<int64_t>(kChunk, hi - from + 1));
                SampleColumns(texels, columns, row, static_cast<int>(from - lo), count, buffer);
                writer.Write(from, py, buffer, count);
            }
        }
        return true;
    }
    for (int64_t py = t.yStart; py <= t.yEnd; ++py) {
        int64_t lo, hi;
        if (!t.Row(py, &lo, &hi)) continue;
        double x = static_cast<double>(lo), y = static_cast<double>(py);
        double uValue = u.At(x, y), vValue = w.At(x, y);
        for (int64_t from = lo; from <= hi; from += kChunk) {
            int count = static_cast<int>(std::min<int64_t>(kChunk, hi - from + 1));
            WalkRow(texels, &uValue, &vValue, u.dx, w.dx, count, buffer);
            writer.Write(from, py, buffer, count);
        }
    }
    return true;
}

}  // namespace swr
