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
    inline uint32_t At(const AxisTexel& x, const AxisTexel& y) const {
        uint32_t c00 = Texel(x.first, y.first);
        if (!linear || (x.weight == 0 && y.weight == 0)) return c00;
        return Bilinear(c00, Texel(x.second, y.first), Texel(x.first, y.second), Texel(x.second, y.second), x.weight, y.weight);
    }
};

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
        columns.resize(static_cast<size_t>(xEnd - xStart + 1));
        stepOnGrid = GridUnits(step, &stepUnits);
    }

    // The columns of a row starting at pixel lo from coordinate start, lo to hi; null when they
    // cannot be known without walking the row (then the caller walks it).
    const AxisTexel* Row(int64_t lo, int64_t hi, double start) {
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
            return &columns[static_cast<size_t>(lo - origin)];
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
        return &columns[static_cast<size_t>(lo - origin)];
    }

private:
    double GridValue(int64_t x) const {
        return static_cast<double>(static_cast<int64_t>(gridBase + static_cast<__int128>(x) * stepUnits)) / kGridScale;
    }
    void Fill(int64_t x, double coordinate) {
        columns[static_cast<size_t>(x - origin)] =
            AxisOf(coordinate, sampler.level->width, sampler.sampler->addressU, sampler.linear);
    }

    static thread_local std::vector<AxisTexel> t_columns;
    const LevelSampler& sampler;
    int64_t origin;
    std::vector<AxisTexel>& columns;
    double step;
    bool stepOnGrid;
    int64_t stepUnits = 0;
    enum { EMPTY, GRID, CHAIN } kind = EMPTY;
    __int128 gridBase = 0;
    int64_t chainLo = 0;
    double chainStart = 0, chainNext = 0;
    int64_t filledLo = 0, filledHi = -1;
};

thread_local std::vector<AxisTexel> ColumnTable::t_columns;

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
    CountAffineTriangle();

    const RasterVertex* const* v = t.v;
    int set = stage.texCoordSet;
    Plane u = t.frame.Make(v[0]->uv[set][0], v[1]->uv[set][0], v[2]->uv[set][0]);
    Plane w = t.frame.Make(v[0]->uv[set][1], v[1]->uv[set][1], v[2]->uv[set][1]);
    const SamplerSetup& sampler = stage.sampler;
    const TextureLevel& level = sampler.levels[mip.first];
    LevelSampler texels = {&sampler, &level, !(mip.filter == D3DTEXF_POINT || mip.filter == D3DTEXF_NONE)};
    RowWriter writer(setup, stageIndex, provoking->diffuse, provoking->specular);

    uint32_t buffer[kChunk];
    bool stretch = u.dy == 0.0 && w.dx == 0.0;
    if (stretch) {
        ColumnTable table(texels, t.xStart, t.xEnd, u.dx);
        for (int64_t py = t.yStart; py <= t.yEnd; ++py) {
            int64_t lo, hi;
            if (!t.Row(py, &lo, &hi)) continue;
            double x = static_cast<double>(lo), y = static_cast<double>(py);
            // Along the row v gains nothing: it stays what the row starts with.
            AxisTexel row = AxisOf(w.At(x, y), level.height, sampler.addressV, texels.linear);
            const AxisTexel* columns = table.Row(lo, hi, u.At(x, y));
            for (int64_t from = lo; from <= hi; from += kChunk) {
                int count = static_cast<int>(std::min<int64_t>(kChunk, hi - from + 1));
                const AxisTexel* column = columns + (from - lo);
                for (int i = 0; i < count; ++i) buffer[i] = texels.At(column[i], row);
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
            for (int i = 0; i < count; ++i) {
                buffer[i] = FilterLevel(sampler, level, uValue, vValue, mip.filter);
                uValue += u.dx;
                vValue += w.dx;
            }
            writer.Write(from, py, buffer, count);
        }
    }
    return true;
}

}  // namespace swr
