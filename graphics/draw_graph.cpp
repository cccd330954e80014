// BlitGraph and its relatives, and DrawRectangle: each call becomes the
// device state of the draw settings and quads in the vertex batch.
#include <algorithm>
#include <cmath>

#include "core/hooks.h"
#include "core/main_window.h"
#include "graphics/blend_graph.h"
#include "graphics/draw_batch.h"
#include "graphics/draw_graph.h"
#include "graphics/draw_target.h"
#include "graphics/graph.h"
#include "graphics/graphics_state.h"
#include "graphics/software_screen.h"
#include "zblib.h"

namespace zb {
using namespace win32;
using namespace d3d9;
using namespace codec;

namespace {
// Writes one piece's quad with its corners at x[4], y[4] (top-left, top-right, bottom-left,
// bottom-right), as textured or blend-graph vertices (graphX, graphY: the corners' places in the graph).
void AppendPieceQuad(const float* x, const float* y, const float* u, const float* v, const float* graphX,
                     const float* graphY) {
    if (GraphVertexKind() == VERTEX_TEXTURED) {
        WriteTexturedQuad(static_cast<Vertex2DTex*>(AppendQuad(VERTEX_TEXTURED)), x, y, u, v);
        return;
    }
    WriteBlendQuad(static_cast<Vertex2DBlend*>(AppendQuad(VERTEX_BLEND)), x, y, u, v, graphX, graphY);
}

// The graph's pieces mapped onto the rectangle whose left, top corner (graph pixel 0, 0) is at
// (left, top) and which spans width x height screen pixels (negative: mirrored).
void AppendGraphPieces(const GraphRecord* graph, float left, float top, float width, float height, bool clip) {
    float scaleX = width / static_cast<float>(graph->width), scaleY = height / static_cast<float>(graph->height);
    for (int i = 0; i < graph->pieceCount; ++i) {
        const GraphDrawPiece& piece = graph->pieces[i];
        // Flushes when the texture differs, so it must come before the quad is appended.
        UseTileTexture(piece.tile->texture);
        float x0 = left + piece.corners[0].x * scaleX, x1 = left + piece.corners[3].x * scaleX;
        float y0 = top + piece.corners[0].y * scaleY, y1 = top + piece.corners[3].y * scaleY;
        float u0 = piece.corners[0].u, u1 = piece.corners[3].u, v0 = piece.corners[0].v, v1 = piece.corners[3].v;
        float gx0 = piece.corners[0].x, gx1 = piece.corners[3].x, gy0 = piece.corners[0].y, gy1 = piece.corners[3].y;
        if (clip) {
            // Each side clamped to the draw area, its texture coordinate (and place in the graph) moved with it.
            auto clampSide = [](float& a, float& b, float& ta, float& tb, float& ga, float& gb, float low, float high) {
                // The copies are needed because a and b are overwritten before the texture
                // coordinates are worked out from their old values. A side from 0 to 64 with u
                // from 0 to 1, cut at 16, gets u = 16 / 64 = 0.25. Mirrored sides work too, as the
                // step then turns negative. The two ends must differ, or the step divides by zero.
                float ia = a, ib = b, ita = ta, itb = tb, iga = ga, igb = gb;
                float step = (itb - ita) / (ib - ia), graphStep = (igb - iga) / (ib - ia);
                a = std::clamp(ia, low, high);
                b = std::clamp(ib, low, high);
                ta = ita + (a - ia) * step;
                tb = ita + (b - ia) * step;
                ga = iga + (a - ia) * graphStep;
                gb = iga + (b - ia) * graphStep;
            };
            clampSide(x0, x1, u0, u1, gx0, gx1, g_draw.areaLeft, g_draw.areaRight);
            clampSide(y0, y1, v0, v1, gy0, gy1, g_draw.areaTop, g_draw.areaBottom);
            // A piece wholly outside has both ends clamped to the same border and leaves nothing
            // to draw.
            if (x0 == x1 || y0 == y1) continue;
        }
        float x[4] = {x0, x1, x0, x1}, y[4] = {y0, y0, y1, y1};
        float u[4] = {u0, u1, u0, u1}, v[4] = {v0, v0, v1, v1};
        float gx[4] = {gx0, gx1, gx0, gx1}, gy[4] = {gy0, gy0, gy1, gy1};
        AppendPieceQuad(x, y, u, v, gx, gy);
    }
}

// The checks every graph drawing makes before it draws: 1 go on, 0 nothing to draw, -1 refused.
int PrepareGraphDraw(GraphRecord* graph) {
    if (!g_graphics.initialised) return -1;
    if (g_draw.drawAreaEmpty) return 0;
    if (!graph) return -1;
    if (g_draw.blendGraph != -1) {
        GraphRecord* blend = LookUpGraph(g_draw.blendGraph);
        // Blend graph pixels are matched one to one with graph pixels, so the blend graph must
        // cover the whole graph: for a 64 x 64 graph, one of 32 x 64 is refused. The handle is
        // looked up on each draw, so one that no longer finds a graph also ends here.
        if (!blend || blend->width < graph->width || blend->height < graph->height) return -1;
        if (g_graphics.deviceMode == DrawingMode::Direct3D && zb::RefreshBlendGraphTexture(blend) != 0) return -1;
    }
    WaitWhileInactive();
    // Done before any quad is queued, so that the draw comes after the movie's update.
    if (graph->movie != -1 && g_hooks.movies) g_hooks.movies->updateMovie(graph->movie);
    return 1;
}

// Naming the first piece's texture to ApplyDrawState spares a change when AppendGraphPieces
// reaches that piece. A graph without pieces gives null and then appends nothing.
IDirect3DTexture9* FirstTexture(const GraphRecord* graph) {
    return graph->pieceCount > 0 ? graph->pieces[0].tile->texture : nullptr;
}
}  // namespace

// The sorted sides serve only the tests against the draw area; the unsorted ones go on to the
// pieces, so x1 > x2 draws mirrored. A rectangle that merely touches the area's border counts as
// outside. The graph must not be null.
int DrawGraphInRectangle(GraphRecord* graph, float x1, float y1, float x2, float y2, int flags) {
    float left = std::min(x1, x2), right = std::max(x1, x2), top = std::min(y1, y2), bottom = std::max(y1, y2);
    const DrawSettings& d = g_draw;
    if (right <= d.areaLeft || left >= d.areaRight || bottom <= d.areaTop || top >= d.areaBottom) return 0;
    bool inside = left >= d.areaLeft && right <= d.areaRight && top >= d.areaTop && bottom <= d.areaBottom;
    BeginSceneIfNeeded();
    ApplyDrawState(&graph->set->descriptor, FirstTexture(graph), flags);
    // Direct3D 9 puts pixel centres on whole coordinates. A quad for x = 10 therefore starts at
    // 9.5, which places the first texel's centre on pixel 10; without the shift, filtering would
    // mix neighbouring texels.
    AppendGraphPieces(graph, x1 - 0.5f, y1 - 0.5f, x2 - x1, y2 - y1, !inside);
    return 0;
}

// Does no clipping and starts no scene; callers do what they need of both. Whole coordinates need
// no half-pixel shift: 10 to 20 fills pixels 10 to 19. The colour must arrive already tinted,
// since it is written into the vertices as it is.
void FillScreenRectangle(int left, int top, int right, int bottom, uint32_t argb) {
    // Also flushes, so graphs queued earlier end up beneath the rectangle.
    DropCurrentTextures();
    ApplyDrawState(nullptr, nullptr, DRAW_MODULATE);
    auto* out = static_cast<Vertex2D*>(AppendQuad(VERTEX_PLAIN));
    float x[4] = {static_cast<float>(left), static_cast<float>(right), static_cast<float>(left),
                  static_cast<float>(right)};
    float y[4] = {static_cast<float>(top), static_cast<float>(top), static_cast<float>(bottom),
                  static_cast<float>(bottom)};
    static constexpr int ORDER[6] = {0, 1, 2, 3, 2, 1};
    for (int i = 0; i < 6; ++i) out[i] = {x[ORDER[i]], y[ORDER[i]], g_draw.depth2D, 1.0f, argb};
}

}  // namespace zb

using namespace zb;

int BlitGraph(int x, int y, int graphHandle, int transparent) {
    x = ClampCoordinate(x);
    y = ClampCoordinate(y);
    GraphRecord* graph = LookUpGraph(graphHandle);
    int ready = PrepareGraphDraw(graph);
    if (ready <= 0) return ready;
    if (g_graphics.deviceMode == DrawingMode::Software) return 0;
    if (!g_graphics.device) return -1;
    int flags = (transparent ? DRAW_TRANSPARENT : 0) | DRAW_GRAPH;
    // The bounds given first must match what the lambda draws, so a change to one needs the same
    // change in the other.
    return WithSubtractionEmulated(x, y, x + graph->width, y + graph->height, [&]() {
        return DrawGraphInRectangle(graph, static_cast<float>(x), static_cast<float>(y),
                                    static_cast<float>(x + graph->width), static_cast<float>(y + graph->height), flags);
    });
}

int StretchBlitGraph(int x1, int y1, int x2, int y2, int graphHandle, int transparent) {
    GraphRecord* graph = LookUpGraph(graphHandle);
    // Equal sides in the caller's own numbers are an error, while sides that become equal only
    // through the clamping count as nothing to show. The test therefore has to run both before and
    // after it.
    if (!graph || x1 == x2 || y1 == y2) return -1;
    x1 = ClampCoordinate(x1), y1 = ClampCoordinate(y1), x2 = ClampCoordinate(x2), y2 = ClampCoordinate(y2);
    if (x1 == x2 || y1 == y2) return 0;  // wholly beyond the limit: nothing of it can show
    int ready = PrepareGraphDraw(graph);
    if (ready <= 0) return ready;
    if (g_graphics.deviceMode == DrawingMode::Software) return 0;
    if (!g_graphics.device) return -1;
    // Leaving out DRAW_GRAPH in bilinear mode makes ApplyDrawState blend a transparent graph's
    // filtered edges instead of applying the alpha test.
    int flags = (transparent ? DRAW_TRANSPARENT : 0) | (g_draw.drawMode != 1 ? DRAW_GRAPH : 0);
    return WithSubtractionEmulated(std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2), [&]() {
        return DrawGraphInRectangle(graph, static_cast<float>(x1), static_cast<float>(y1), static_cast<float>(x2),
                                    static_cast<float>(y2), flags);
    });
}

int MirrorBlitGraph(int x, int y, int graphHandle, int transparent) {
    GraphRecord* graph = LookUpGraph(graphHandle);
    if (!graph) return -1;
    x = ClampCoordinate(x);
    y = ClampCoordinate(y);
    // Passing the right side first makes the width negative, which mirrors the pieces. At x = 10
    // with a graph 64 wide, the call runs from 74 to 10.
    return StretchBlitGraph(x + graph->width, y, x, y + graph->height, graphHandle, transparent);
}

// Draws the whole graph, shifted so that the wanted part falls on (x, y), and lets a narrowed draw
// area cut away the rest. With x = 100 and sourceX = 32 the graph starts at 68, and its pixel 32
// lands on 100.
int BlitGraphPart(int x, int y, int sourceX, int sourceY, int width, int height, int graphHandle, int transparent,
                  int mirror) {
    GraphRecord* graph = LookUpGraph(graphHandle);
    if (!graph) return -1;
    x = ClampCoordinate(x), y = ClampCoordinate(y), sourceX = ClampCoordinate(sourceX);
    sourceY = ClampCoordinate(sourceY), width = ClampCoordinate(width), height = ClampCoordinate(height);
    SavedDrawArea saved = SaveDrawArea();
    // The device is not told, so the cut is made in the vertices by AppendGraphPieces. Quads still
    // in the batch therefore stay right after the area is restored.
    NarrowDrawArea(x, y, x + width, y + height);
    // Mirrored, the part is measured from the other side. With x = 100, sourceX = 32, width = 16
    // and a graph 64 wide, the graph starts at 84, and its pixels 32 to 48 cover 116 down to 100.
    int result = mirror ? MirrorBlitGraph(x + sourceX + width - graph->width, y - sourceY, graphHandle, transparent)
                        : BlitGraph(x - sourceX, y - sourceY, graphHandle, transparent);
    RestoreDrawArea(saved);
    return result;
}

int DrawRectangle(int x1, int y1, int x2, int y2, uint32_t color, int fill) {
    if (!g_graphics.initialised) return -1;
    x1 = ClampCoordinate(x1), y1 = ClampCoordinate(y1), x2 = ClampCoordinate(x2), y2 = ClampCoordinate(y2);
    if (g_draw.drawAreaEmpty) return 0;
    WaitWhileInactive();
    int red, green, blue;
    SplitDisplayColor(color, &red, &green, &blue);
    // The tint is applied here because these vertices do not use g_draw.vertexColor, except for
    // its alpha. A red of 200 under a brightness of 128 becomes 200 * 128 / 255 = 100.
    red = red * g_draw.brightRed / 255;
    green = green * g_draw.brightGreen / 255;
    blue = blue * g_draw.brightBlue / 255;
    uint32_t argb = (g_draw.vertexColor & 0xFF000000u) | static_cast<uint32_t>(red) << 16 |
                    static_cast<uint32_t>(green) << 8 | static_cast<uint32_t>(blue);
    if (g_graphics.deviceMode == DrawingMode::Software) return DrawSoftwareRectangle(x1, y1, x2, y2, argb, fill);
    if (!g_graphics.device) return -1;

    if (fill) {
        ImageRect rect{std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
        // Right and bottom are exclusive. Clipping first keeps the region handed on below within
        // the draw area.
        ClipRect(&rect, &g_draw.drawArea);
        if (rect.left >= rect.right || rect.top >= rect.bottom) return 0;
        return WithSubtractionEmulated(rect.left, rect.top, rect.right, rect.bottom, [&]() {
            BeginSceneIfNeeded();
            FillScreenRectangle(rect.left, rect.top, rect.right, rect.bottom, argb);
            return 0;
        });
    }
    if (x1 > x2 || y1 > y2) {
        std::swap(x1, x2);
        std::swap(y1, y2);
    }
    return WithSubtractionEmulated(std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2), [&]() {
        BeginSceneIfNeeded();
        // The four strips meet without overlapping, so a blended outline does not hit its corners
        // twice. For (0, 0) to (10, 10) they cover 10 + 9 + 9 + 8 = 36 pixels, each once.
        FillScreenRectangle(x1, y1, x2, y1 + 1, argb);
        FillScreenRectangle(x2 - 1, y1 + 1, x2, y2, argb);
        FillScreenRectangle(x1, y1 + 1, x1 + 1, y2, argb);
        FillScreenRectangle(x1 + 1, y2 - 1, x2 - 1, y2, argb);
        return 0;
    });
}

namespace zb {

int DrawSoftwareRectangle(int x1, int y1, int x2, int y2, uint32_t argb, int fill) {
    // The software screen draws plain (unblended) rectangles; other blend modes draw nothing there.
    MEMIMG* target = g_graphics.softwareTarget;
    if (!target || !IsMemImgValid(target) || g_draw.blendMode != 0) return 0;
    // The alpha in argb is dropped and the colour stored as opaque, since nothing is blended here.
    uint32_t value = PackColor(target->base->colorData, argb >> 16 & 255, argb >> 8 & 255, argb & 255, 255);
    // Each strip is clipped on its own, so an outline partly outside shows only its visible sides
    // and gains no false edge along the area's border. Strips clipped to nothing are skipped.
    auto fillClipped = [&](int left, int top, int right, int bottom) {
        ImageRect rect{left, top, right, bottom};
        ClipRect(&rect, &g_draw.drawArea);
        if (rect.left < rect.right && rect.top < rect.bottom) FillMemImg(target, &rect, value);
    };
    if (fill) {
        fillClipped(std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2));
        return 0;
    }
    if (x1 > x2 || y1 > y2) {
        std::swap(x1, x2);
        std::swap(y1, y2);
    }
    // The same split as in DrawRectangle, so both modes cover the same pixels.
    fillClipped(x1, y1, x2, y1 + 1);
    fillClipped(x2 - 1, y1 + 1, x2, y2);
    fillClipped(x1, y1 + 1, x1 + 1, y2);
    fillClipped(x1 + 1, y2 - 1, x2 - 1, y2);
    return 0;
}

}  // namespace zb
