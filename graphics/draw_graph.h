// The shared steps of the graph and rectangle drawing calls.
#pragma once

#include <cstdint>

#include "graphics/draw_batch.h"
#include "graphics/graph.h"
#include "graphics/graphics_state.h"
#include "zblib.h"

namespace zb {

// Coordinates a program passes, kept within +-2^24: far beyond any target, and near enough to zero that
// sums and differences of them never overflow. NaN counts as the low end.
constexpr int COORDINATE_LIMIT = 1 << 24;
inline int ClampCoordinate(int value) {
    return value < -COORDINATE_LIMIT ? -COORDINATE_LIMIT : (value > COORDINATE_LIMIT ? COORDINATE_LIMIT : value);
}
inline float ClampCoordinate(float value) {
    constexpr float limit = static_cast<float>(COORDINATE_LIMIT);
    return !(value > -limit) ? -limit : (value > limit ? limit : value);
}

// The whole graph stretched into the rectangle from (x1, y1) to (x2, y2) (x2 < x1 mirrors), cut to
// the draw area. 0.
int DrawGraphInRectangle(GraphRecord* graph, float x1, float y1, float x2, float y2, int flags);
// One untextured quad of an ARGB colour on integer screen coordinates (no half-pixel offset).
void FillScreenRectangle(int left, int top, int right, int bottom, uint32_t argb);
// DrawRectangle in the software mode, into the software target. 0.
int DrawSoftwareRectangle(int x1, int y1, int x2, int y2, uint32_t argb, int fill);

// Blend modes 3 and 12 subtract; a device without the blend operation gets them emulated.
inline bool SubtractionIsEmulated() {
    return (g_draw.blendMode == 3 || g_draw.blendMode == 12) && !g_graphics.blendOperationSupported;
}

// A subtracting blend mode on a device that cannot subtract: invert the target, add, invert back.
// draw() is called once; the rectangle is the screen area it covers.
template <typename Draw>
int WithSubtractionEmulated(int left, int top, int right, int bottom, Draw draw) {
    if (!zb::SubtractionIsEmulated()) return draw();
    int mode = g_draw.blendMode;
    int parameter = g_draw.blendParameter;
    int red = g_draw.brightRed, green = g_draw.brightGreen, blue = g_draw.brightBlue;
    auto invert = [&]() {
        SelectBlendMode(3, 255);
        SetDrawTint(255, 255, 255);
        FillScreenRectangle(left, top, right, bottom, 0xFFFFFFFFu);
    };
    invert();
    SelectBlendMode(5, parameter);
    SetDrawTint(red, green, blue);
    int result = draw();
    invert();
    SelectBlendMode(mode, parameter);
    SetDrawTint(red, green, blue);
    return result;
}

}  // namespace zb
