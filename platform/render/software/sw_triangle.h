// How a triangle meets the pixel grid, shared by the general rasteriser and
// the affine span walker so that both cover the same pixels and start every
// row from the same attribute values: the integer edge functions with the
// top-left rule, the rows and columns inside the clip rectangle, and the
// attribute planes in double precision.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "platform/render/software/sw_pipeline.h"

namespace zb::swr {
using namespace d3d9;

inline int64_t FloorDiv(int64_t a, int64_t b) {  // b > 0
    int64_t q = a / b;
    return (a % b != 0 && (a < 0)) ? q - 1 : q;
}
inline int64_t CeilDiv(int64_t a, int64_t b) {  // b > 0
    int64_t q = a / b;
    return (a % b != 0 && (a > 0)) ? q + 1 : q;
}

// An attribute over a triangle: value = at0 + dx (x - x0) + dy (y - y0), pixels as units.
struct Plane {
    double at0 = 0, dx = 0, dy = 0;
    double At(double x, double y) const { return at0 + dx * x + dy * y; }
};

struct TriangleFrame {
    double x0, y0, ex1, ey1, ex2, ey2, det;
    Plane Make(double f0, double f1, double f2) const {
        Plane p;
        double d1 = f1 - f0, d2 = f2 - f0;
        p.dx = (d1 * ey2 - d2 * ey1) / det;
        p.dy = (d2 * ex1 - d1 * ex2) / det;
        p.at0 = f0 - p.dx * x0 - p.dy * y0;
        return p;
    }
};

struct TriangleCoverage {
    const RasterVertex* v[3];  // clockwise on the screen
    struct Edge {
        int64_t dx, dy, fromX, fromY, threshold;
    } edges[3];
    int64_t xStart, xEnd, yStart, yEnd;  // the pixel centres to look at, inside the clip rectangle
    TriangleFrame frame;

    // The covered pixels of row py: [*lo, *hi]; false when there are none.
    bool Row(int64_t py, int64_t* lo, int64_t* hi) const {
        *lo = xStart;
        *hi = xEnd;
        int64_t centreY = py * SUBPIXEL;
        for (const Edge& e : edges) {
            // E(px) = A px + B, inside when E >= threshold.
            int64_t A = -e.dy * SUBPIXEL;
            int64_t B = e.dy * e.fromX + e.dx * (centreY - e.fromY);
            if (A == 0) {
                if (B < e.threshold) return false;
            } else if (A > 0) {
                *lo = std::max(*lo, CeilDiv(e.threshold - B, A));
            } else {
                *hi = std::min(*hi, FloorDiv(B - e.threshold, -A));
            }
        }
        return *lo <= *hi;
    }
};

// The rows of a triangle from the top down, each found from the one above by integer steps: the edge
// functions grow by a fixed amount per row, so each edge's quotient and remainder are carried on instead
// of divided afresh. Gives exactly TriangleCoverage::Row's spans.
class TriangleRows {
public:
    explicit TriangleRows(const TriangleCoverage& coverage) : t(coverage), py(coverage.yStart) {
        int64_t centreY = py * SUBPIXEL;
        for (int i = 0; i < 3; ++i) {
            const TriangleCoverage::Edge& e = t.edges[i];
            EdgeState& s = state[i];
            int64_t A = -e.dy * SUBPIXEL, B = e.dy * e.fromX + e.dx * (centreY - e.fromY);
            int64_t step = e.dx * SUBPIXEL;  // B gains this per row
            s.kind = A == 0 ? FLAT : (A > 0 ? LEFT : RIGHT);
            if (s.kind == FLAT) {
                s.quotient = B - e.threshold;  // inside while not negative
                s.stepQuotient = step;
                continue;
            }
            // Left edges: the first pixel is CeilDiv(threshold - B, A) = -FloorDiv(B - threshold, A);
            // right edges: the last is FloorDiv(B - threshold, -A).
            s.divisor = A > 0 ? A : -A;
            int64_t m = B - e.threshold;
            s.quotient = FloorDiv(m, s.divisor);
            s.remainder = m - s.quotient * s.divisor;
            s.stepQuotient = FloorDiv(step, s.divisor);
            s.stepRemainder = step - s.stepQuotient * s.divisor;
        }
    }

    int64_t Y() const { return py; }
    // The span of the current row ([*lo, *hi]; false when empty), then moves to the next row.
    bool Next(int64_t* lo, int64_t* hi) {
        *lo = t.xStart;
        *hi = t.xEnd;
        bool inside = true;
        for (EdgeState& s : state) {
            if (s.kind == FLAT) {
                inside = inside && s.quotient >= 0;
                s.quotient += s.stepQuotient;
                continue;
            }
            if (s.kind == LEFT)
                *lo = std::max(*lo, -s.quotient);
            else
                *hi = std::min(*hi, s.quotient);
            s.remainder += s.stepRemainder;
            int64_t carry = s.remainder >= s.divisor ? 1 : 0;  // without a branch: edges carry irregularly
            s.remainder -= carry * s.divisor;
            s.quotient += s.stepQuotient + carry;
        }
        ++py;
        return inside && *lo <= *hi;
    }

private:
    enum Kind { FLAT, LEFT, RIGHT };
    struct EdgeState {
        Kind kind;
        int64_t quotient, remainder, divisor, stepQuotient, stepRemainder;
    };
    const TriangleCoverage& t;
    int64_t py;
    EdgeState state[3] = {};
};

// Orders the triangle clockwise and finds its edges and the pixels to look at. False when it covers
// nothing: no area, culled, or outside the clip rectangle.
inline bool CoverTriangle(const DrawSetup& setup, const RasterVertex* a, const RasterVertex* b, const RasterVertex* c,
                          TriangleCoverage* out) {
    int64_t area = (b->fx - a->fx) * (c->fy - a->fy) - (b->fy - a->fy) * (c->fx - a->fx);
    if (area == 0) return false;
    // Screen y points down: a positive area is a clockwise triangle on the screen.
    if (setup.cullMode == D3DCULL_CW && area > 0) return false;
    if (setup.cullMode == D3DCULL_CCW && area < 0) return false;
    if (area < 0) std::swap(b, c);
    out->v[0] = a;
    out->v[1] = b;
    out->v[2] = c;
    for (int i = 0; i < 3; ++i) {
        const RasterVertex* from = out->v[i];
        const RasterVertex* to = out->v[(i + 1) % 3];
        TriangleCoverage::Edge& e = out->edges[i];
        e.dx = to->fx - from->fx;
        e.dy = to->fy - from->fy;
        e.fromX = from->fx;
        e.fromY = from->fy;
        bool topLeft = e.dy < 0 || (e.dy == 0 && e.dx > 0);
        e.threshold = topLeft ? 0 : 1;
    }
    int64_t minX = std::min({a->fx, b->fx, c->fx}), maxX = std::max({a->fx, b->fx, c->fx});
    int64_t minY = std::min({a->fy, b->fy, c->fy}), maxY = std::max({a->fy, b->fy, c->fy});
    out->xStart = std::max<int64_t>(CeilDiv(minX, SUBPIXEL), setup.clipLeft);
    out->xEnd = std::min<int64_t>(FloorDiv(maxX, SUBPIXEL), setup.clipRight - 1);
    out->yStart = std::max<int64_t>(CeilDiv(minY, SUBPIXEL), setup.clipTop);
    out->yEnd = std::min<int64_t>(FloorDiv(maxY, SUBPIXEL), setup.clipBottom - 1);
    if (out->xStart > out->xEnd || out->yStart > out->yEnd) return false;

    const RasterVertex* const* v = out->v;
    TriangleFrame& frame = out->frame;
    frame.x0 = static_cast<double>(v[0]->fx) / SUBPIXEL;
    frame.y0 = static_cast<double>(v[0]->fy) / SUBPIXEL;
    frame.ex1 = static_cast<double>(v[1]->fx - v[0]->fx) / SUBPIXEL;
    frame.ey1 = static_cast<double>(v[1]->fy - v[0]->fy) / SUBPIXEL;
    frame.ex2 = static_cast<double>(v[2]->fx - v[0]->fx) / SUBPIXEL;
    frame.ey2 = static_cast<double>(v[2]->fy - v[0]->fy) / SUBPIXEL;
    frame.det = frame.ex1 * frame.ey2 - frame.ex2 * frame.ey1;
    return true;
}

// Level of detail of a stage from the texel steps of one pixel (affine, over the whole triangle):
// log2 of level-0 texels per pixel.
inline float TriangleLod(const TriangleCoverage& t, const StageSetup& stage) {
    const RasterVertex* const* v = t.v;
    int set = stage.texCoordSet;
    const TextureLevel& top = stage.sampler.levels[0];
    Plane u = t.frame.Make(v[0]->uv[set][0], v[1]->uv[set][0], v[2]->uv[set][0]);
    Plane w = t.frame.Make(v[0]->uv[set][1], v[1]->uv[set][1], v[2]->uv[set][1]);
    double ux = u.dx * top.width, vx = w.dx * top.height, uy = u.dy * top.width, vy = w.dy * top.height;
    double rho = std::max(ux * ux + vx * vx, uy * uy + vy * vy);
    return rho > 0 ? static_cast<float>(0.5 * std::log2(rho)) : -100.0f;
}

}  // namespace zb::swr
