// The general rasteriser: triangles, lines and points of pre-transformed
// vertices. Pixel centres are at integer coordinates; positions are snapped to
// 1/256 pixel and triangle coverage is decided exactly with integer edge
// functions and the top-left rule (a centre on a top or left edge belongs to
// the triangle, on a right or bottom edge it does not), so triangles sharing
// an edge neither overlap nor leave gaps. Attributes interpolate from plane
// equations in double precision, with perspective correction when the
// vertices' rhw differ.
#include <algorithm>
#include <cmath>

#include "platform/render/software/sw_triangle.h"

namespace zb::swr {
using namespace win32;
using namespace d3d9;

namespace {

struct FragmentInputs {
    float z;
    uint32_t diffuse, specular;
    double uv[D3D_MAX_TEXTURE_STAGES][2];
    float lod[D3D_MAX_TEXTURE_STAGES];
};

inline uint32_t RoundColour(const double channels[4]) {
    uint32_t out = 0;
    for (int i = 0; i < 4; ++i) {
        double value = channels[i] + 0.5;  // rounded by truncation below: only values above 0 get there
        int c = !(value >= 1.0) ? 0 : (value >= 255.0 ? 255 : static_cast<int>(value));  // NaN counts as 0
        out |= static_cast<uint32_t>(c) << (i * 8);
    }
    return out;
}

// Depth test, texture stages, alpha test, depth write and the colour write of one covered pixel.
void EmitFragment(const DrawSetup& setup, int px, int py, const FragmentInputs& in) {
    uint8_t* depthPixel = nullptr;
    uint32_t depthValue = 0;
    if (setup.depth) {
        depthPixel = setup.depth->bits + static_cast<size_t>(py) * setup.depth->pitch +
                     static_cast<size_t>(px) * setup.depthFormat->bytesPerPixel;
        depthValue = DepthToStored(setup.depthFormat, in.z);
        if (setup.depthTest && !DepthPasses(setup.depthFunc, depthValue, ReadDepth(setup.depthFormat, depthPixel)))
            return;
    }
    uint32_t texels[D3D_MAX_TEXTURE_STAGES];
    for (int s = 0; s < setup.stageCount; ++s) {
        const StageSetup& stage = setup.stages[s];
        if (stage.samples) texels[s] = SampleStage(stage, in.uv[s][0], in.uv[s][1], in.lod[s]);
    }
    uint32_t colour;
    if (!ShadeFragment(setup, in.diffuse, in.specular, texels, &colour)) return;
    if (depthPixel && setup.depthWrite) WriteDepth(setup.depthFormat, depthPixel, depthValue);
    if (setup.colourWrites)
        WriteFragment(setup,
                      setup.targetBits + static_cast<size_t>(py) * setup.targetPitch +
                          static_cast<size_t>(px) * setup.targetFormat->bytesPerPixel,
                      colour);
}

inline bool InsideClip(const DrawSetup& setup, int64_t px, int64_t py) {
    return px >= setup.clipLeft && px < setup.clipRight && py >= setup.clipTop && py < setup.clipBottom;
}

inline double ChannelOf(uint32_t colour, int i) { return static_cast<double>(colour >> (i * 8) & 255); }

}  // namespace

void RasterTriangle(const DrawSetup& setup, const RasterVertex* a, const RasterVertex* b, const RasterVertex* c,
                    const RasterVertex* provoking) {
    TriangleCoverage t;
    if (!CoverTriangle(setup, a, b, c, &t)) return;
    const RasterVertex* const* v = t.v;
    const TriangleFrame& frame = t.frame;
    // Perspective-correct when the rhw differ; rhw that are not positive numbers interpolate linearly.
    bool perspective = !(v[0]->rhw == v[1]->rhw && v[1]->rhw == v[2]->rhw);
    for (int i = 0; i < 3; ++i)
        if (!(v[i]->rhw > 0.0f) || !std::isfinite(v[i]->rhw)) perspective = false;
    double w[3];
    for (int i = 0; i < 3; ++i) w[i] = perspective ? static_cast<double>(v[i]->rhw) : 1.0;
    Plane q = frame.Make(w[0], w[1], w[2]);
    auto make = [&](double f0, double f1, double f2) { return frame.Make(f0 * w[0], f1 * w[1], f2 * w[2]); };

    Plane zPlane = frame.Make(v[0]->z, v[1]->z, v[2]->z);  // screen-space depth interpolates linearly
    Plane uv[D3D_MAX_TEXTURE_STAGES][2];
    float lod[D3D_MAX_TEXTURE_STAGES] = {};
    for (int s = 0; s < setup.stageCount; ++s) {
        const StageSetup& stage = setup.stages[s];
        if (!stage.samples) continue;
        int set = stage.texCoordSet;
        for (int k = 0; k < 2; ++k) uv[s][k] = make(v[0]->uv[set][k], v[1]->uv[set][k], v[2]->uv[set][k]);
        lod[s] = TriangleLod(t, stage);
    }
    Plane diffuse[4], specular[4];
    // Gouraud shading of three equal colours is flat shading.
    bool flat = setup.flat || (v[0]->diffuse == v[1]->diffuse && v[1]->diffuse == v[2]->diffuse &&
                               v[0]->specular == v[1]->specular && v[1]->specular == v[2]->specular);
    if (!flat) {
        for (int i = 0; i < 4; ++i) {
            diffuse[i] = make(ChannelOf(v[0]->diffuse, i), ChannelOf(v[1]->diffuse, i), ChannelOf(v[2]->diffuse, i));
            specular[i] =
                make(ChannelOf(v[0]->specular, i), ChannelOf(v[1]->specular, i), ChannelOf(v[2]->specular, i));
        }
    }

    FragmentInputs in = {};
    in.diffuse = provoking->diffuse;
    in.specular = provoking->specular;
    int sampling[D3D_MAX_TEXTURE_STAGES], samplingCount = 0;
    for (int s = 0; s < setup.stageCount; ++s) {
        in.lod[s] = lod[s];
        if (setup.stages[s].samples) sampling[samplingCount++] = s;
    }

    // Row by row: the attributes at the row's first covered pixel, then one step per pixel.
    for (int64_t py = t.yStart; py <= t.yEnd; ++py) {
        int64_t lo, hi;
        if (!t.Row(py, &lo, &hi)) continue;
        double x = static_cast<double>(lo), y = static_cast<double>(py);
        double qValue = q.At(x, y), zValue = zPlane.At(x, y);
        double uvValue[D3D_MAX_TEXTURE_STAGES][2];
        for (int i = 0; i < samplingCount; ++i) {
            int s = sampling[i];
            uvValue[s][0] = uv[s][0].At(x, y);
            uvValue[s][1] = uv[s][1].At(x, y);
        }
        double d[4], sp[4];
        if (!flat)
            for (int i = 0; i < 4; ++i) {
                d[i] = diffuse[i].At(x, y);
                sp[i] = specular[i].At(x, y);
            }
        for (int64_t px = lo; px <= hi; ++px) {
            double inverse = perspective ? 1.0 / qValue : 1.0;
            in.z = static_cast<float>(zValue);
            for (int i = 0; i < samplingCount; ++i) {
                int s = sampling[i];
                in.uv[s][0] = uvValue[s][0] * inverse;
                in.uv[s][1] = uvValue[s][1] * inverse;
                uvValue[s][0] += uv[s][0].dx;
                uvValue[s][1] += uv[s][1].dx;
            }
            if (!flat) {
                double dc[4], sc[4];
                for (int i = 0; i < 4; ++i) {
                    dc[i] = d[i] * inverse;
                    sc[i] = sp[i] * inverse;
                    d[i] += diffuse[i].dx;
                    sp[i] += specular[i].dx;
                }
                in.diffuse = RoundColour(dc);
                in.specular = RoundColour(sc);
            }
            EmitFragment(setup, static_cast<int>(px), static_cast<int>(py), in);
            qValue += q.dx;
            zValue += zPlane.dx;
        }
    }
}

void RasterLine(const DrawSetup& setup, const RasterVertex* a, const RasterVertex* b, bool drawLastPixel) {
    double x0 = static_cast<double>(a->fx) / SUBPIXEL, y0 = static_cast<double>(a->fy) / SUBPIXEL;
    double x1 = static_cast<double>(b->fx) / SUBPIXEL, y1 = static_cast<double>(b->fy) / SUBPIXEL;
    double dx = x1 - x0, dy = y1 - y0;
    if (dx == 0 && dy == 0) return;
    bool xMajor = std::fabs(dx) >= std::fabs(dy);
    double major0 = xMajor ? x0 : y0, major1 = xMajor ? x1 : y1;
    double minor0 = xMajor ? y0 : x0, slope = xMajor ? dy / dx : dx / dy;
    // The pixels whose centre column (or row) lies from the start's pixel up to, not including, the end's.
    int64_t first = static_cast<int64_t>(std::floor(major0 + 0.5)),
            last = static_cast<int64_t>(std::floor(major1 + 0.5));
    int64_t step = last >= first ? 1 : -1;
    if (first == last && !drawLastPixel) return;
    // Only the part of the run inside the clip rectangle along the major axis is walked.
    int64_t low = xMajor ? setup.clipLeft : setup.clipTop, high = (xMajor ? setup.clipRight : setup.clipBottom) - 1;
    int64_t end = drawLastPixel ? last : last - step;
    int64_t start = first;
    if (step > 0) {
        start = std::max(start, low);
        end = std::min(end, high);
        if (start > end) return;
    } else {
        start = std::min(start, high);
        end = std::max(end, low);
        if (start < end) return;
    }
    FragmentInputs in = {};
    for (int64_t m = start;; m += step) {
        bool atEnd = m == end;
        double t = std::clamp((static_cast<double>(m) - major0) / (major1 - major0), 0.0, 1.0);
        double minor = minor0 + (static_cast<double>(m) - major0) * slope;
        int64_t n = static_cast<int64_t>(std::floor(minor + 0.5));
        int64_t px = xMajor ? m : n, py = xMajor ? n : m;
        if (InsideClip(setup, px, py)) {
            in.z = static_cast<float>(a->z + (b->z - a->z) * t);
            for (int s = 0; s < setup.stageCount; ++s) {
                int set = setup.stages[s].texCoordSet;
                in.uv[s][0] = a->uv[set][0] + (b->uv[set][0] - a->uv[set][0]) * t;
                in.uv[s][1] = a->uv[set][1] + (b->uv[set][1] - a->uv[set][1]) * t;
                in.lod[s] = 0.0f;
            }
            if (setup.flat) {
                in.diffuse = a->diffuse;
                in.specular = a->specular;
            } else {
                double d[4], sp[4];
                for (int i = 0; i < 4; ++i) {
                    d[i] = ChannelOf(a->diffuse, i) + (ChannelOf(b->diffuse, i) - ChannelOf(a->diffuse, i)) * t;
                    sp[i] = ChannelOf(a->specular, i) + (ChannelOf(b->specular, i) - ChannelOf(a->specular, i)) * t;
                }
                in.diffuse = RoundColour(d);
                in.specular = RoundColour(sp);
            }
            EmitFragment(setup, static_cast<int>(px), static_cast<int>(py), in);
        }
        if (atEnd) break;
    }
}

void RasterPoint(const DrawSetup& setup, const RasterVertex* a) {
    // A point is a one-pixel square around the vertex under the same fill rule: its left and top edges count.
    int64_t px = CeilDiv(a->fx - SUBPIXEL / 2, SUBPIXEL), py = CeilDiv(a->fy - SUBPIXEL / 2, SUBPIXEL);
    if (!InsideClip(setup, px, py)) return;
    FragmentInputs in = {};
    in.z = a->z;
    in.diffuse = a->diffuse;
    in.specular = a->specular;
    for (int s = 0; s < setup.stageCount; ++s) {
        int set = setup.stages[s].texCoordSet;
        in.uv[s][0] = a->uv[set][0];
        in.uv[s][1] = a->uv[set][1];
        in.lod[s] = 0.0f;
    }
    EmitFragment(setup, static_cast<int>(px), static_cast<int>(py), in);
}

}  // namespace zb::swr
