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
// why every row gets the same ones) and v is the same along a row. The two
// halves of an axis-aligned rectangle cover exactly the pixel centres inside
// it under the top-left rule (as in sw_fastpaths.cpp), so its rows are walked
// as one span each without the edge functions.
//
// Where it gains: level, filter and colour are decided once per triangle; the
// two halves of a quad are walked together, a row's pieces sampled into one
// buffer and written by one vector kernel call (several rows at once when
// they cover the same pixels); coordinates are split and texels filtered four
// at a time; a point-sampled stretch reuses the texels of the row above when
// its texel row is the same, and when it blends, blends two rows of each texel
// row per pass (straight from the texel row when the colours are the texels);
// a linear stretch filters each texel row across once and mixes two such rows
// per pixel row (straight into the blend when the colours are the texels);
// stretched columns that lie close are read by a load and a permutation
// instead of a gather. The rows' sampling and writing are in sw_affine_rows.h.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include "platform/render/software/sw_affine_rows.h"

namespace zb::swr {
using namespace win32;
using namespace d3d9;

namespace {

constexpr int kPrefetchRows = 4;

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
        // Linear stretches blended with the texel's own alpha mix the filtered rows straight into the target.
        mixedBlend = VectorLevel() == 2 && oneWriter && sharedColumns && a.sampler.linear &&
                     writers[0].kind == RowWrite::BLEND && writers[0].shading.alpha == ALPHA_TEXEL;
#endif
    }

    // The pair covers the axis-aligned rectangle of pixel centres [left, right) x [top, bottom): every row
    // is the same span, so the rows need no edge functions when one set of columns and one texel per row
    // serve both halves.
    void SetRectangle(int64_t left, int64_t top, int64_t right, int64_t bottom) {
        rectangle =
            count == 2 && oneWriter && sharedColumns && right - left <= kChunk &&
            (rowTexels[1] == rowTexels[0] ||
             std::memcmp(rowTexels[0], rowTexels[1], static_cast<size_t>(yTo - yFrom + 1) * sizeof(AxisTexel)) == 0);
        rectLeft = left;
        rectTop = top;
        rectRight = right;
        rectBottom = bottom;
    }

    void Draw() {
        if (rectangle) return DrawRectangle();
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
            if (py + kPrefetchRows <= yTo) PrefetchRow(setup, py + kPrefetchRows, xFrom * bytes, xTo * bytes);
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
#if SWR_AFFINE_X86
    static void PrefetchRow(const DrawSetup& setup, int64_t py, int64_t from, int64_t to) {
        const char* row = reinterpret_cast<const char*>(setup.targetBits) + static_cast<size_t>(py) * setup.targetPitch;
        for (int64_t x = from; x <= to; x += 64) _mm_prefetch(row + x, _MM_HINT_T0);
    }
#endif

    struct Piece {
        int triangle;
        int64_t lo, hi;
    };

    void DrawRectangle() {
#if SWR_AFFINE_X86
        if (preparedBlend && writers[0].shading.alpha == ALPHA_TEXEL) return DrawRectangleTexelBlend();
#endif
        std::unique_ptr<FilteredRows> filtered;
        if (triangles[0].sampler.linear)
            filtered = std::make_unique<FilteredRows>(triangles[0].sampler, tables[0], xFrom, xTo);
        int total = static_cast<int>(rectRight - rectLeft);
        const DrawSetup& setup = *writers[0].setup;
        int bytes = setup.targetFormat->bytesPerPixel;
        for (int64_t py = rectTop; py < rectBottom; ++py) {
#if SWR_AFFINE_X86
            if (py + kPrefetchRows < rectBottom)
                PrefetchRow(setup, py + kPrefetchRows, rectLeft * bytes, (rectRight - 1) * bytes);
#endif
            DrawSharedRow(py, rectLeft, total, RowTexel(0, py), filtered.get());
        }
        FlushBatch();
#if SWR_AFFINE_X86
        FlushPrepared();
#endif
    }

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
        bool sameRow = rowOf[0].first == rowOf[1].first && rowOf[0].second == rowOf[1].second &&
                       rowOf[0].weight == rowOf[1].weight;
        if (sharedColumns && sameRow) {
            DrawSharedRow(py, lo, total, rowOf[0], filtered);
            return;
        }
        uint32_t* out = BatchRow(lo, total, py);
        for (int k = 0; k < 2; ++k) {
            const AffineTriangle& a = triangles[pieces[k].triangle];
            double x = static_cast<double>(pieces[k].lo), y = static_cast<double>(py);
            double u = a.u.At(x, y), v = a.v.At(x, y);
            Sample(pieces[k], pieces[k].lo, static_cast<int>(pieces[k].hi - pieces[k].lo + 1), &u, &v, filtered,
                   rowOf[k], out + (pieces[k].lo - lo));
        }
        lastTexels = nullptr;
    }

#if SWR_AFFINE_X86
    // DrawTexelBlend's rows of a rectangle: each texel row blended into the one or two pixel rows that
    // read it next to each other.
    void DrawRectangleTexelBlend() {
        const LevelSampler& s = triangles[0].sampler;
        const DrawSetup& setup = *writers[0].setup;
        int total = static_cast<int>(rectRight - rectLeft);
        const int32_t* columns = tables[0].first + (rectLeft - tables[0].origin);
        plan.Build(columns, total, s.level->width);
        planValid = true;
        planLo = rectLeft;
        int64_t from = rectLeft * 4, to = (rectRight - 1) * 4;
        for (int64_t py = rectTop; py < rectBottom;) {
            int32_t texelRow = RowTexel(0, py).first;
            bool pair = py + 1 < rectBottom && RowTexel(0, py + 1).first == texelRow;
            for (int64_t ahead = py + kPrefetchRows; ahead < std::min(py + kPrefetchRows + (pair ? 2 : 1), rectBottom);
                 ++ahead)
                PrefetchRow(setup, ahead, from, to);
            const uint32_t* row =
                texelRow < 0 ? nullptr : s.level->pixels + static_cast<int64_t>(texelRow) * s.level->pitch;
            BlendTexelRow(row, columns, plan, total, s.level->orMask, s.sampler->borderColor, TargetRow(py, rectLeft),
                          pair ? TargetRow(py + 1, rectLeft) : nullptr, writers[0].force);
            py += pair ? 2 : 1;
        }
    }
#endif

    // A row of pixels [lo, lo + total) sampled through one set of columns and one texel row.
    void DrawSharedRow(int64_t py, int64_t lo, int total, const AxisTexel& row, FilteredRows* filtered) {
#if SWR_AFFINE_X86
        if (preparedBlend) {
            if (writers[0].shading.alpha == ALPHA_TEXEL)
                DrawTexelBlend(py, lo, total, row.first);
            else
                DrawPrepared(py, lo, total, row.first);
            return;
        }
        if (mixedBlend) {
            size_t column = static_cast<size_t>(lo - xFrom);
            MixFilteredBlend(filtered->Row(row.first) + column, filtered->Row(row.second) + column, row.weight, total,
                             TargetRow(py, lo), writers[0].force);
            return;
        }
#endif
        uint32_t* out = BatchRow(lo, total, py);
        // Point sampling of a magnified texture reads the same texels for several rows running: with the
        // same columns everywhere and the same texel row, the row before's texels are this row's.
        bool uniform = !triangles[0].sampler.linear;
        if (uniform && lastTexels && lastCount == total && lastLo == lo && lastRow == row.first) {
            if (lastTexels != out) std::memcpy(out, lastTexels, static_cast<size_t>(total) * 4);
            lastTexels = out;
            return;
        }
        Piece whole = {0, lo, lo + total - 1};
        Sample(whole, lo, total, nullptr, nullptr, filtered, row, out);
        lastTexels = uniform ? out : nullptr;
        lastCount = total;
        lastLo = lo;
        lastRow = row.first;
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
    // The same for colours that are the texels themselves: a texel row is gathered and blended into its
    // two rows in one pass (BlendTexelRow), a row waiting for the next as above.
    void DrawTexelBlend(int64_t py, int64_t lo, int total, int32_t texelRow) {
        if (pendingRow >= 0 && pendingRow + 1 == py && pendingTexelRow == texelRow && pendingLo == lo &&
            pendingCount == total) {
            BlendPending(TargetRow(py, lo));
            return;
        }
        FlushPrepared();
        pendingRow = py;
        pendingTexelRow = texelRow;
        pendingLo = lo;
        pendingCount = total;
        pendingTexels = true;
    }
    void BlendPending(uint32_t* second) {
        const LevelSampler& s = triangles[0].sampler;
        const int32_t* columns = tables[0].first + (pendingLo - tables[0].origin);
        if (!planValid || planLo != pendingLo || plan.count != pendingCount) {
            plan.Build(columns, pendingCount, s.level->width);
            planValid = true;
            planLo = pendingLo;
        }
        const uint32_t* row =
            pendingTexelRow < 0 ? nullptr : s.level->pixels + static_cast<int64_t>(pendingTexelRow) * s.level->pitch;
        BlendTexelRow(row, columns, plan, pendingCount, s.level->orMask, s.sampler->borderColor,
                      TargetRow(pendingRow, pendingLo), second, writers[0].force);
        pendingRow = -1;
        pendingTexels = false;
    }
    void FlushPrepared() {
        if (pendingTexels) {
            if (pendingRow >= 0) BlendPending(nullptr);
            pendingTexels = false;
            return;
        }
        if (pendingRow >= 0) blendInputs.Blend(TargetRow(pendingRow, blendInputs.Lo()), nullptr, writers[0].force);
        pendingRow = -1;
    }
    uint32_t* TargetRow(int64_t py, int64_t lo) const {
        const DrawSetup& setup = *writers[0].setup;
        return reinterpret_cast<uint32_t*>(setup.targetBits + static_cast<size_t>(py) * setup.targetPitch) + lo;
    }
    int64_t pendingRow = -1;     // a row of the blend inputs not yet written
    bool pendingTexels = false;  // the pending row is DrawTexelBlend's
    int32_t pendingTexelRow = 0;
    int64_t pendingLo = 0;
    int pendingCount = 0;
    bool preparedBlend = false;
    bool mixedBlend = false;
    PreparedBlendRow blendInputs;
    ColumnPlan& plan = t_plan;  // for the columns of the row from planLo (its storage kept between quads)
    static thread_local ColumnPlan t_plan;
    bool planValid = false;
    int64_t planLo = 0;
#endif

    bool rectangle = false;
    int64_t rectLeft = 0, rectTop = 0, rectRight = 0, rectBottom = 0;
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
#if SWR_AFFINE_X86
thread_local ColumnPlan QuadWalker::t_plan;
#endif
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

// Whether the pair's six corners are the four of an axis-aligned rectangle (the pair shares an edge
// oppositely, so that edge is a diagonal and the halves fill the rectangle), and the pixel centres it
// covers under the top-left rule, inside the clip rectangle: [left, right) x [top, bottom).
bool CoversRectangle(const DrawSetup& setup, const RasterVertex* const first[3], const RasterVertex* const second[3],
                     int64_t* left, int64_t* top, int64_t* right, int64_t* bottom) {
    const RasterVertex* all[6] = {first[0], first[1], first[2], second[0], second[1], second[2]};
    int64_t x0 = all[0]->fx, x1 = all[0]->fx, y0 = all[0]->fy, y1 = all[0]->fy;
    for (const RasterVertex* v : all) {
        x0 = std::min(x0, v->fx);
        x1 = std::max(x1, v->fx);
        y0 = std::min(y0, v->fy);
        y1 = std::max(y1, v->fy);
    }
    for (const RasterVertex* v : all)
        if ((v->fx != x0 && v->fx != x1) || (v->fy != y0 && v->fy != y1)) return false;
    *left = std::max<int64_t>(CeilDiv(x0, SUBPIXEL), setup.clipLeft);
    *top = std::max<int64_t>(CeilDiv(y0, SUBPIXEL), setup.clipTop);
    *right = std::min<int64_t>(CeilDiv(x1, SUBPIXEL), setup.clipRight);
    *bottom = std::min<int64_t>(CeilDiv(y1, SUBPIXEL), setup.clipBottom);
    return true;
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
    if (count == 0) return true;
    QuadWalker walker(setup, stage, triangles, count);
    int64_t left, top, right, bottom;
    if (count == 2 && CoversRectangle(setup, first, second, &left, &top, &right, &bottom))
        walker.SetRectangle(left, top, right, bottom);
    walker.Draw();
    return true;
}

}  // namespace zb::swr
