// Free-form graph drawing: a graph on any four points, a part of a graph
// stretched, the blend graph, and filling a drawable graph with a colour.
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
#include "zblib.h"

namespace zb {
using namespace win32;
using namespace d3d9;
using namespace codec;

namespace {
// Draws a graph on four free points or a stretched part of one, selects the blend graph, and fills
// a drawable graph with one colour. A quad call checks its handles, clamps the corners and hands
// them to the device step, which sets the draw state and places the graph's pieces on their shares
// of the quad. A piece that lands as a parallelogram joins the shared vertex batch as two
// triangles; a bent one is drawn as a grid. The chosen blend graph is kept in g_draw, where later
// quads look it up.
struct Point {
    float x, y;
};

Point operator-(Point a, Point b) { return {a.x - b.x, a.y - b.y}; }
Point operator+(Point a, Point b) { return {a.x + b.x, a.y + b.y}; }
Point operator*(Point a, float s) { return {a.x * s, a.y * s}; }
// The sign gives the turn from a to b: with y growing downwards, (1, 0) and (0, 1) give +1, a
// clockwise turn on the screen.
float Cross(Point a, Point b) { return a.x * b.y - a.y * b.x; }

// Points per side, not cells: eight points span seven cells, hence the step of 1 / 7. The two
// constants must change together.
constexpr int GRID = 8;
constexpr float GRID_STEP = 0.14285715f;  // 1 / 7

// A bent quadrilateral: an 8 x 8 grid drawn as one indexed strip of its own. With a blend graph the
// vertices also carry their place in the graph, stepped like the texture coordinates.
void DrawPieceOnGrid(const GraphDrawPiece& piece, Point tl, Point tr, Point bl, Point br) {
    Point left = bl - tl, right = br - tr;
    // Corners 0 and 3 are the top left and bottom right; a piece is upright in both texture and
    // graph, so these two give all four sides.
    float uLeft = piece.corners[0].u, uRight = piece.corners[3].u;
    float vTop = piece.corners[0].v, vBottom = piece.corners[3].v;
    float gLeft = piece.corners[0].x, gRight = piece.corners[3].x;
    float gTop = piece.corners[0].y, gBottom = piece.corners[3].y;
    bool blend = GraphVertexKind() == VERTEX_BLEND;
    Vertex2DTex vertices[GRID * GRID];
    Vertex2DBlend blendVertices[GRID * GRID];
    Point rowStart = tl, rowEnd = tr;
    // Each row runs between a point on the left edge and one on the right, both moved a seventh of
    // their edge per row. With a left edge from (0, 0) to (0, 70) and a right edge from (140, 0)
    // to (210, 140), row 1 runs from (0, 10) to (150, 20).
    Point leftStep = left * GRID_STEP, rightStep = right * GRID_STEP;
    float v = vTop, vStep = (vBottom - vTop) * GRID_STEP, uStep = (uRight - uLeft) * GRID_STEP;
    float gy = gTop, gyStep = (gBottom - gTop) * GRID_STEP, gxStep = (gRight - gLeft) * GRID_STEP;
    for (int r = 0; r < GRID; ++r) {
        Point p = rowStart, step = (rowEnd - rowStart) * GRID_STEP;
        float u = uLeft, gx = gLeft;
        for (int c = 0; c < GRID; ++c) {
            if (blend)
                blendVertices[r * GRID + c] = {p.x,
                                               p.y,
                                               g_draw.depth2D,
                                               1.0f,
                                               g_draw.vertexColor,
                                               0xFFFFFFFFu,
                                               u,
                                               v,
                                               gx * g_draw.blendReciprocalX,
                                               gy * g_draw.blendReciprocalY};
            else
                vertices[r * GRID + c] = {p.x, p.y, g_draw.depth2D, 1.0f, g_draw.vertexColor, u, v};
            p = p + step;
            u += uStep;
            gx += gxStep;
        }
        rowStart = rowStart + leftStep;
        rowEnd = rowEnd + rightStep;
        v += vStep;
        gy += gyStep;
    }
    // Room for seven strips of 16 indices plus two joining indices each, 126 in all. The first
    // strip has no leading repeat and the last no trailing one, so 124 are used.
    uint16_t indices[GRID * 2 * (GRID - 1) + 2 * (GRID - 1)];
    int count = 0;
    for (int r = 0; r + 1 < GRID; ++r) {
        // Repeating the last index of one strip and the first of the next joins them: 15, 7, 7 is
        // followed by 16, 16, 8. The triangles across the seam have two equal corners and cover
        // nothing, and adding two indices keeps the winding of the next strip.
        if (r > 0) indices[count++] = static_cast<uint16_t>((r + 1) * GRID);
        for (int c = 0; c < GRID; ++c) {
            indices[count++] = static_cast<uint16_t>((r + 1) * GRID + c);
            indices[count++] = static_cast<uint16_t>(r * GRID + c);
        }
        if (r + 2 < GRID) {
            indices[count] = indices[count - 1];
            ++count;
        }
    }
    if (blend)
        DrawVertexStrip(VERTEX_BLEND, blendVertices, GRID * GRID, indices, count);
    else
        DrawVertexStrip(VERTEX_TEXTURED, vertices, GRID * GRID, indices, count);
}

// Takes the points row by row (top left, top right, bottom left, bottom right), while
// DrawQuadOnDevice takes them round the outline. All are Points, so the compiler does not catch a
// mix-up.
void DrawPieceOnPoints(const GraphDrawPiece& piece, Point tl, Point tr, Point bl, Point br) {
    UseTileTexture(piece.tile->texture);
    Point top = tr - tl, bottom = br - bl, left = bl - tl, right = br - tr;
    // Two triangles map a texture evenly only onto a parallelogram; on other shapes it would kink
    // along the diagonal. Opposite edges may differ by less than a pixel per axis: a top edge of
    // (100, 0) over a bottom edge of (100.5, 0) stays a plain quad, over (102, 0) it goes to the
    // grid.
    bool parallelogram = std::fabs(top.x - bottom.x) < 1.0f && std::fabs(top.y - bottom.y) < 1.0f &&
                         std::fabs(left.x - right.x) < 1.0f && std::fabs(left.y - right.y) < 1.0f;
    if (!parallelogram) {
        DrawPieceOnGrid(piece, tl, tr, bl, br);
        return;
    }
    float uLeft = piece.corners[0].u, uRight = piece.corners[3].u;
    float vTop = piece.corners[0].v, vBottom = piece.corners[3].v;
    float x[4] = {tl.x, tr.x, bl.x, br.x}, y[4] = {tl.y, tr.y, bl.y, br.y};
    float u[4] = {uLeft, uRight, uLeft, uRight}, v[4] = {vTop, vTop, vBottom, vBottom};
    // Both triangles wound the other way when the quad is given clockwise.
    bool clockwise = !(Cross(tr - tl, bl - tl) > 0.0f) && !(Cross(bl - br, tr - br) > 0.0f);
    // The six vertices are two triangles, and swapping the last two of each reverses its winding.
    // Corners (0, 0), (10, 0), (0, 10) have a cross product of 100 and stay as they are; mirrored
    // to (-10, 0) it is -100 and they are swapped.
    auto rewind = [&](auto* out) {
        if (!clockwise) return;
        std::swap(out[1], out[2]);
        std::swap(out[4], out[5]);
    };
    if (GraphVertexKind() == VERTEX_BLEND) {
        // The piece's place in the whole graph, in pixels, from which the position in the blend
        // graph follows.
        float gx[4] = {piece.corners[0].x, piece.corners[3].x, piece.corners[0].x, piece.corners[3].x};
        float gy[4] = {piece.corners[0].y, piece.corners[0].y, piece.corners[3].y, piece.corners[3].y};
        auto* out = static_cast<Vertex2DBlend*>(AppendQuad(VERTEX_BLEND));
        WriteBlendQuad(out, x, y, u, v, gx, gy);
        rewind(out);
        return;
    }
    auto* out = static_cast<Vertex2DTex*>(AppendQuad(VERTEX_TEXTURED));
    WriteTexturedQuad(out, x, y, u, v);
    rewind(out);
}

int DrawQuadOnDevice(GraphRecord* graph, Point tl, Point tr, Point br, Point bl, int transparent) {
    if (!g_graphics.device) return -1;
    // With a blend graph the corners go to whole pixels, cut towards zero. If they then form an
    // upright rectangle with some area, the rectangle drawing takes over: (10.7, 20.2), (110.9,
    // 20.9), (110.1, 70.5), (10.1, 70.0) becomes 10, 20 to 110, 70.
    if (g_draw.blendGraph != -1) {
        int x1 = static_cast<int>(tl.x), y1 = static_cast<int>(tl.y), x2 = static_cast<int>(br.x),
            y2 = static_cast<int>(br.y);
        bool rectangle = static_cast<int>(tr.x) == x2 && static_cast<int>(tr.y) == y1 && static_cast<int>(bl.x) == x1 &&
                         static_cast<int>(bl.y) == y2;
        if (rectangle && x1 != x2 && y1 != y2) return StretchBlitGraph(x1, y1, x2, y2, graph->handle, transparent);
        tl = {std::trunc(tl.x), std::trunc(tl.y)};
        tr = {std::trunc(tr.x), std::trunc(tr.y)};
        br = {std::trunc(br.x), std::trunc(br.y)};
        bl = {std::trunc(bl.x), std::trunc(bl.y)};
    }
    BeginSceneIfNeeded();
    int flags = (transparent ? DRAW_TRANSPARENT : 0) | (g_draw.drawMode != 1 ? DRAW_GRAPH : 0);
    // The state is set once, with the first piece's texture; DrawPieceOnPoints then selects the
    // texture of each piece.
    ApplyDrawState(&graph->set->descriptor, graph->pieces[0].tile->texture, flags);
    if (graph->pieceCount == 1) {
        DrawPieceOnPoints(graph->pieces[0], tl, tr, bl, br);
        return 0;
    }
    float w = static_cast<float>(graph->width), h = static_cast<float>(graph->height);
    // Finds where a graph pixel lands by going down both side edges by t and then across by s. On
    // a 200 x 100 graph, (100, 25) is halfway between the points a quarter down each side. Pieces
    // that share a corner in the graph get the same point, so they meet without a gap.
    auto map = [&](float px, float py) {
        float s = px / w, t = py / h;
        Point left = tl + (bl - tl) * t, right = tr + (br - tr) * t;
        return left + (right - left) * s;
    };
    for (int i = 0; i < graph->pieceCount; ++i) {
        const GraphDrawPiece& piece = graph->pieces[i];
        float x0 = piece.corners[0].x, x1 = piece.corners[3].x, y0 = piece.corners[0].y, y1 = piece.corners[3].y;
        DrawPieceOnPoints(piece, map(x0, y0), map(x1, y0), map(x0, y1), map(x1, y1));
    }
    return 0;
}
}  // namespace

}  // namespace zb

using namespace zb;

// The points go round the graph: top left, top right, bottom right, bottom left. Returns -1 for a
// bad handle or an unusable blend graph, and 0 also when there is nothing to draw.
int DrawGraphOnQuad(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4, int graphHandle,
                    int transparent) {
    if (!g_graphics.initialised) return -1;
    // Tested before the handle, so with an empty draw area even a bad handle gives 0.
    if (g_draw.drawAreaEmpty) return 0;
    GraphRecord* graph = LookUpGraph(graphHandle);
    if (!graph) return -1;
    if (g_draw.blendGraph != -1) {
        GraphRecord* blend = LookUpGraph(g_draw.blendGraph);
        // The blend graph must cover the drawn graph in both directions, since it is read at the
        // graph's own pixel positions.
        if (!blend || blend->width < graph->width || blend->height < graph->height) return -1;
        if (g_graphics.deviceMode == DrawingMode::Direct3D && zb::RefreshBlendGraphTexture(blend) != 0) return -1;
    }
    WaitWhileInactive();
    if (graph->movie != -1 && g_hooks.movies) g_hooks.movies->updateMovie(graph->movie);
    if (!graph->set->descriptor.texture) return 0;
    // Must come before the casts to int below, which are undefined for NaN or values outside the
    // range of int.
    x1 = ClampCoordinate(x1), y1 = ClampCoordinate(y1), x2 = ClampCoordinate(x2), y2 = ClampCoordinate(y2);
    x3 = ClampCoordinate(x3), y3 = ClampCoordinate(y3), x4 = ClampCoordinate(x4), y4 = ClampCoordinate(y4);
    Point tl{x1, y1}, tr{x2, y2}, br{x3, y3}, bl{x4, y4};
    // Subtraction emulated over the bounding box of the truncated corners.
    int left = static_cast<int>(std::min({x1, x2, x3, x4})), right = static_cast<int>(std::max({x1, x2, x3, x4}));
    int top = static_cast<int>(std::min({y1, y2, y3, y4})), bottom = static_cast<int>(std::max({y1, y2, y3, y4}));
    // Passed as a callable because the emulation runs it between two inversions, and the vertex
    // colour and blend mode must be read at that moment.
    return WithSubtractionEmulated(left, top, right, bottom,
                                   [&]() { return DrawQuadOnDevice(graph, tl, tr, br, bl, transparent); });
}

// Draws the whole graph, scaled and placed so that the wanted part falls on the destination, with
// the draw area narrowed to hide the rest. Swapped destination coordinates mirror the part.
int StretchBlitGraphPart(int x1, int y1, int x2, int y2, int sourceX, int sourceY, int sourceWidth, int sourceHeight,
                         int graphHandle, int transparent) {
    GraphRecord* graph = LookUpGraph(graphHandle);
    if (!graph || sourceWidth <= 0 || sourceHeight <= 0) return -1;
    x1 = ClampCoordinate(x1), y1 = ClampCoordinate(y1), x2 = ClampCoordinate(x2), y2 = ClampCoordinate(y2);
    sourceX = ClampCoordinate(sourceX), sourceY = ClampCoordinate(sourceY);
    sourceWidth = ClampCoordinate(sourceWidth), sourceHeight = ClampCoordinate(sourceHeight);
    // Nothing may return between here and RestoreDrawArea, or the narrowed area would stay in
    // force for later drawing.
    SavedDrawArea saved = SaveDrawArea();
    int left = std::min(x1, x2), top = std::min(y1, y2), right = std::max(x1, x2), bottom = std::max(y1, y2);
    NarrowDrawArea(left, top, right, bottom);
    double scaleX = static_cast<double>(right - left) / sourceWidth;
    double scaleY = static_cast<double>(bottom - top) / sourceHeight;
    // Works out one axis. Columns 32 to 96 of a 128 wide graph, drawn to 100..200, have a scale of
    // 1.5625, so the graph runs from 100 - 50 = 50 to 100 + 150 = 250. Mirrored it runs from 250
    // to 50, and column 32 lands on 200.
    auto place = [](bool mirrored, int low, int high, int source, int size, double scale, int* from, int* to) {
        // The product can far exceed an int, so it is limited while still a double.
        auto truncated = [](double v) {
            return static_cast<int>(std::clamp(v, -double{COORDINATE_LIMIT}, double{COORDINATE_LIMIT}));
        };
        int before = truncated(source * scale), after = truncated((size - source) * scale);
        if (mirrored) {
            *from = high + before;
            *to = high - after;
        } else {
            *from = low - before;
            *to = low + after;
        }
    };
    int placeLeft, placeRight, placeTop, placeBottom;
    place(x2 < x1, left, right, sourceX, graph->width, scaleX, &placeLeft, &placeRight);
    place(y2 < y1, top, bottom, sourceY, graph->height, scaleY, &placeTop, &placeBottom);
    int result = StretchBlitGraph(placeLeft, placeTop, placeRight, placeBottom, graphHandle, transparent);
    RestoreDrawArea(saved);
    return result;
}

// A handle of -1 removes the blend graph. Border and range are clamped before the comparison, so
// 300 counts as the 255 already set.
int SelectBlendGraph(int graphHandle, int border, int range) {
    border = std::clamp(border, 0, 255);
    range = std::clamp(range, 0, 255);
    if (graphHandle == g_draw.blendGraph && border == g_draw.blendBorder && range == g_draw.blendRange) return 0;
    GraphRecord* graph = graphHandle == -1 ? nullptr : LookUpGraph(graphHandle);
    if (graphHandle != -1 && !graph) return -1;
    if (!g_graphics.initialised) return -1;
    // The graph must belong to the current mode: a texture graph for Direct3D, a graph without
    // texture for software.
    if (graph && graph->set->descriptor.texture != (g_graphics.deviceMode == DrawingMode::Direct3D ? 1 : 0)) return -1;
    WaitWhileInactive();
    if (g_graphics.deviceMode == DrawingMode::Software) {
        g_draw.blendGraph = graphHandle;
        g_draw.blendBorder = border;
        g_draw.blendRange = range;
        BuildBlendGraphTable(border, range);
    } else {
        if (!g_graphics.device) return -1;
        // Vertices still waiting were made for the old blend graph and must be drawn before its
        // texture is replaced.
        FlushVertexBatch();
        IDirect3DTexture9* thresholds = graph ? zb::PrepareBlendGraphTexture(graph, border, range) : nullptr;
        if (graph && !thresholds) graphHandle = -1;  // unreadable or too large: no blend graph at all
        g_draw.blendGraph = graphHandle;
        g_draw.blendBorder = border;
        g_draw.blendRange = range;
        g_draw.blendTexture = thresholds;
        MarkDrawStateDirty();
        // Reported only after the state is stored, so a failed call leaves no blend graph selected
        // rather than the former one.
        if (graph && !thresholds) return -1;
    }
    if (graph) {
        g_draw.blendWidth = static_cast<float>(graph->width);
        g_draw.blendHeight = static_cast<float>(graph->height);
        int textureWidth = graph->width, textureHeight = graph->height;
        if (g_graphics.deviceMode == DrawingMode::Direct3D) zb::BlendGraphTextureSize(&textureWidth, &textureHeight);
        // Turns graph pixels into texture coordinates, so it needs the texture's size, which can
        // differ from the graph's: on a texture 512 wide, pixel 128 is at 0.25.
        g_draw.blendReciprocalX = 1.0f / static_cast<float>(textureWidth);
        g_draw.blendReciprocalY = 1.0f / static_cast<float>(textureHeight);
    }
    return 0;
}

int ClearGraphToColour(int graphHandle, int red, int green, int blue, int alpha) {
    GraphRecord* graph = LookUpGraph(graphHandle);
    if (!graph) return -1;
    red = std::clamp(red, 0, 255);
    green = std::clamp(green, 0, 255);
    blue = std::clamp(blue, 0, 255);
    alpha = std::clamp(alpha, 0, 255);
    // Tested before the device, so a graph without a texture gives 0 rather than -1.
    if (!graph->set->descriptor.texture) return 0;
    IDirect3DDevice9* device = g_graphics.device;
    if (!device) return -1;
    if (!graph->set->descriptor.drawable || graph->pieceCount == 0) return 0;
    // Waiting vertices may still use the old pixels, so they are drawn before the fill.
    FlushVertexBatch();
    zb::NoteGraphPixelsChanged(graph->set);
    // Packed as ARGB: alpha 255 with 16, 32, 48 gives 0xFF102030.
    D3DCOLOR color = static_cast<uint32_t>(alpha) << 24 | static_cast<uint32_t>(red) << 16 |
                     static_cast<uint32_t>(green) << 8 | static_cast<uint32_t>(blue);
    for (int i = 0; i < graph->pieceCount; ++i) {
        const GraphDrawPiece& piece = graph->pieces[i];
        // The piece's rectangle in its tile (a derived graph's pieces need not start at the tile's corner).
        RECT rect{piece.tileX, piece.tileY, piece.tileX + piece.width, piece.tileY + piece.height};
        device->ColorFill(piece.tile->surface, &rect, color);
    }
    return 0;
}
