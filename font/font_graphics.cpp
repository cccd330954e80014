// The graphics side of the fonts: the texture-mode cache graph (made with
// the creation settings it needs, filled by uploads of single cells), the
// draw settings text drawing reads, and the drawing of one cached glyph as a
// part of the cache graph, plainly, stretched, or turned a quarter on four
// points.
#include <algorithm>
#include <cmath>

#include "font/font_system.h"
#include "graphics/draw_batch.h"
#include "graphics/draw_graph.h"
#include "graphics/graph.h"
#include "graphics/graphics_state.h"
#include "zblib.h"

namespace zb {
using namespace win32;
using namespace d3d9;
using namespace codec;
using namespace gdi;

int CreateCacheGraphs(FontRecord* font) {
    // What is left of a lost cache (the edge graph outlives a released body graph) goes first.
    ReleaseCacheGraphs(font);
    bool antialiased = font->fontType & FONT_TYPE_ANTIALIAS;
    bool edged = font->fontType & FONT_TYPE_EDGE;
    // The cache is an ordinary managed texture of 16 bits: cells are written into it by locking.
    GraphCreationSettings saved = g_graphCreation;
    g_graphCreation.alphaChannel = antialiased ? 1 : 0;
    g_graphCreation.alphaTest = antialiased ? 0 : 1;
    g_graphCreation.colorDepth = 16;
    g_graphCreation.drawable = 0;
    g_graphCreation.defaultPool = 0;
    font->cacheGraph = CreateBlankGraph(edged ? font->cacheWidth * 2 : font->cacheWidth, font->cacheHeight);
    if (font->cacheGraph != -1 && edged) {
        font->edgeGraph = DeriveGraph(font->cacheWidth, 0, font->cacheWidth, font->cacheHeight, font->cacheGraph);
        if (font->edgeGraph == -1) {
            ReleaseGraph(font->cacheGraph);
            font->cacheGraph = -1;
        }
    }
    g_graphCreation = saved;
    if (font->cacheGraph == -1) return -1;
    SetGraphLostNotifier(font->cacheGraph, &font->cacheLost);
    ClearGraphToColour(font->cacheGraph, 255, 255, 255, 0);
    return 0;
}

void ReleaseCacheGraphs(FontRecord* font) {
    if (font->edgeGraph != -1) ReleaseGraph(font->edgeGraph);
    if (font->cacheGraph != -1) {
        // The record goes away with its graph: the graph must not report into it any more.
        SetGraphLostNotifier(font->cacheGraph, nullptr);
        ReleaseGraph(font->cacheGraph);
    }
    font->cacheGraph = -1;
    font->edgeGraph = -1;
}

int UploadCacheRect(FontRecord* font, int x, int y, int width, int height) {
    GraphRecord* graph = LookUpGraph(font->cacheGraph);
    if (!graph || !graph->set->descriptor.texture) return -1;
    // Glyphs already batched read the texture when the batch is drawn.
    FlushVertexBatch();
    const RasterImage& image = font->cacheImage;
    for (int i = 0; i < graph->pieceCount; ++i) {
        GraphDrawPiece& piece = graph->pieces[i];
        TextureTile& tile = *piece.tile;
        const PixelLayout* layout =
            PixelLayoutForFormat(static_cast<int>(g_graphics.formats.graph[graph->set->format]));
        if (!tile.texture || !layout) continue;
        int x0 = std::max(x, piece.x), x1 = std::min(x + width, piece.x + piece.width);
        int y0 = std::max(y, piece.y), y1 = std::min(y + height, piece.y + piece.height);
        if (x0 >= x1 || y0 >= y1) continue;
        int tileX = piece.tileX + (x0 - piece.x), tileY = piece.tileY + (y0 - piece.y);
        RECT rect{tileX, tileY, tileX + (x1 - x0), tileY + (y1 - y0)};
        D3DLOCKED_RECT locked;
        if (tile.texture->LockRect(0, &locked, &rect, 0) != D3D_OK) return -1;
        ImageRect source{x0, y0, x1, y1};
        ConvertPixels(locked.pBits, locked.Pitch, layout, image.pixels, image.pitch, &image.colorData, nullptr, 0,
                      nullptr, 0, 0, &source, 0, 0, 0, DITHER_NONE, 0, 0, 0, 0);
        tile.texture->UnlockRect(0);
    }
    return 0;
}

const PixelLayout* CacheImageLayout(int antialiased) {
    D3DFORMAT format = g_graphics.formats.graph[antialiased ? GRAPH_FORMAT_ALPHA_16 : GRAPH_FORMAT_ALPHA_TEST_16];
    return PixelLayoutForFormat(static_cast<int>(format));
}

int HasDrawingDevice() { return g_graphics.deviceMode == DrawingMode::Direct3D && g_graphics.device ? 1 : 0; }
int ScreenDepthForFonts() { return g_graphics.colorDepth; }
int IsDrawingSuppressed() { return g_draw.blendGraph != -1 && g_draw.blendBorder == 255 ? 1 : 0; }
int FontDrawAreaEmpty() { return g_draw.drawAreaEmpty; }
ImageRect FontDrawArea() { return g_draw.drawArea; }

void FontDrawBright(int* red, int* green, int* blue) {
    *red = g_draw.brightRed;
    *green = g_draw.brightGreen;
    *blue = g_draw.brightBlue;
}

void SplitFontColour(uint32_t colour, int* red, int* green, int* blue) { SplitDisplayColor(colour, red, green, blue); }

MEMIMG* FontSoftwareTarget() {
    return g_graphics.deviceMode == DrawingMode::Direct3D ? nullptr : g_graphics.softwareTarget;
}

int FontSoftwareOpacity() { return g_draw.blendMode == 0 ? 255 : g_draw.blendParameter; }

int FontNeedsTextBox(const FontRecord* font) {
    return GetDrawTarget() == -4 || (g_draw.blendMode == 3 && font->cacheGraph != -1) ? 1 : 0;
}

FontGlyphDrawing BeginFontGlyphDrawing() {
    FontGlyphDrawing saved{g_draw.blendGraph,
                           g_draw.blendBorder,
                           g_draw.blendRange,
                           g_draw.brightRed,
                           g_draw.brightGreen,
                           g_draw.brightBlue,
                           g_draw.vertexColor & 0xFF000000u,
                           0};
    if (saved.blendGraph != -1) SelectBlendGraph(-1, 0, 0);
    return saved;
}

void EndFontGlyphDrawing(const FontGlyphDrawing& saved) {
    if (saved.blendGraph != -1) SelectBlendGraph(saved.blendGraph, saved.blendBorder, saved.blendRange);
    SetDrawTint(saved.brightRed, saved.brightGreen, saved.brightBlue);
}

namespace {
void UseColour(uint32_t rgb) {
    SetDrawTint(static_cast<int>(rgb >> 16 & 255), static_cast<int>(rgb >> 8 & 255), static_cast<int>(rgb & 255));
}

// The whole graph on four points so that the cell at (cellX, cellY) lands turned a quarter clockwise with
// its row 0 on screen column right - 1 and its column 0 on screen row top; the draw area narrowed to the box.
void DrawTurnedGlyph(int graph, int cellX, int cellY, double right, double top, double scaleRows, double scaleColumns,
                     const ImageRect& box) {
    int width = 0, height = 0;
    QueryGraphSize(graph, &width, &height);
    // Cache column u goes down the screen, cache row v goes to the left.
    auto screenX = [&](double v) { return static_cast<float>(right - (v - cellY) * scaleRows - 0.5); };
    auto screenY = [&](double u) { return static_cast<float>(top + (u - cellX) * scaleColumns - 0.5); };
    ImageRect saved = g_draw.drawArea;
    ImageRect area = box;
    ClipRect(&area, &saved);
    if (area.left >= area.right || area.top >= area.bottom) return;
    SetClipArea(area.left, area.top, area.right, area.bottom);
    DrawGraphOnQuad(screenX(0), screenY(0), screenX(0), screenY(width), screenX(height), screenY(width),
                    screenX(height), screenY(0), graph, 1);
    SetClipArea(saved.left, saved.top, saved.right, saved.bottom);
}
}  // namespace

namespace {
// The screen pixels whose centres sample the turned cell's own rows and columns: a cell of `across` screen
// columns ending at `right` and `down` screen rows from `top`. Cells lie side by side in the cache, so a
// pixel more on any side would show the neighbouring cell.
ImageRect TurnedGlyphBox(double right, double top, double across, double down) {
    // Pixel c's centre (c + 0.5, after the half-pixel shift of the quad) samples cache row
    // (right - c - 0.5) / scale from the cell's first; it must lie in [0, height). Columns likewise.
    auto firstAfter = [](double edge) { return static_cast<int>(std::floor(edge - 0.5)) + 1; };
    auto firstFrom = [](double edge) { return static_cast<int>(std::ceil(edge - 0.5)); };
    return ImageRect{firstAfter(right - across), firstFrom(top), firstAfter(right), firstFrom(top + down)};
}

// The common case of plain horizontal text: the cell appended to the batch as one quad, exactly as
// BlitGraphPart would append it (the whole graph drawn at (x - cellX, y - cellY) and cut to the cell),
// with the draw state sent once per string. false when the glyph needs the general path: a cache in
// several textures, a glyph not wholly inside the draw area, or subtractive blending (emulated).
bool AppendGlyphQuad(FontGlyphDrawing* drawing, int graphHandle, int cellX, int cellY, int x, int y, int width,
                     int height, uint32_t colour) {
    GraphRecord* graph = LookUpGraph(graphHandle);
    if (!graph || graph->pieceCount != 1 || g_draw.blendMode == 3 || zb::SubtractionIsEmulated()) return false;
    const DrawSettings& d = g_draw;
    if (x < d.areaLeft || y < d.areaTop || x + width > d.areaRight || y + height > d.areaBottom) return false;
    const GraphDrawPiece& piece = graph->pieces[0];
    if (!drawing->stateApplied) {
        BeginSceneIfNeeded();
        ApplyDrawState(&graph->set->descriptor, piece.tile->texture, DRAW_TRANSPARENT | DRAW_GRAPH | DRAW_MODULATE);
        drawing->stateApplied = 1;
    }
    float textureWidth = static_cast<float>(piece.tile->textureWidth);
    float textureHeight = static_cast<float>(piece.tile->textureHeight);
    float left = static_cast<float>(x), top = static_cast<float>(y);
    float right = left + static_cast<float>(width), bottom = top + static_cast<float>(height);
    float uLeft = (static_cast<float>(piece.tileX + cellX) + 0.5f) / textureWidth;
    float uRight = uLeft + static_cast<float>(width) / textureWidth;
    float vTop = (static_cast<float>(piece.tileY + cellY) + 0.5f) / textureHeight;
    float vBottom = vTop + static_cast<float>(height) / textureHeight;
    float xs[4] = {left, right, left, right}, ys[4] = {top, top, bottom, bottom};
    float us[4] = {uLeft, uRight, uLeft, uRight}, vs[4] = {vTop, vTop, vBottom, vBottom};
    auto* out = static_cast<Vertex2DTex*>(AppendQuad(VERTEX_TEXTURED));
    WriteTexturedQuad(out, xs, ys, us, vs);
    out[0].diffuse = out[3].diffuse = drawing->vertexAlpha | colour;
    return true;
}
}  // namespace

void DrawCacheGlyph(FontGlyphDrawing* drawing, const FontRecord* font, const GlyphEntry* entry, int x, int y,
                    double pen, bool scaled, double scaleX, double scaleY, bool vertical, bool edged, uint32_t colour,
                    uint32_t edgeColour) {
    int cellX = (entry->slot / font->cellsPerColumn) * font->cellWidth;
    int cellY = (entry->slot % font->cellsPerColumn) * font->cellWidth;
    int graphs[2] = {edged ? font->edgeGraph : -1, font->cacheGraph};
    uint32_t colours[2] = {edgeColour, colour};
    for (int layer = 0; layer < 2; ++layer) {
        if (graphs[layer] == -1) continue;
        if (!vertical && !scaled &&
            AppendGlyphQuad(drawing, graphs[layer], cellX, cellY, x + static_cast<int>(pen) + entry->offsetX,
                            y + entry->offsetY, entry->width, entry->height, colours[layer]))
            continue;
        // The general path goes through the graph drawing, which sends its own state.
        drawing->stateApplied = 0;
        UseColour(colours[layer]);
        if (vertical) {
            double rowScale = scaled ? scaleX : 1.0, columnScale = scaled ? scaleY : 1.0;
            double right = x + (font->cellHeight - entry->offsetY) * rowScale + 1;
            double top = y + static_cast<int>(pen) + entry->offsetX * columnScale;
            ImageRect box = TurnedGlyphBox(right, top, entry->height * rowScale, entry->width * columnScale);
            DrawTurnedGlyph(graphs[layer], cellX, cellY, right, top, rowScale, columnScale, box);
        } else if (scaled) {
            int left = x + static_cast<int>(scaleX * entry->offsetX + pen);
            int top = y + static_cast<int>(scaleY * entry->offsetY);
            StretchBlitGraphPart(left, top, left + static_cast<int>(scaleX * entry->width),
                                 top + static_cast<int>(scaleY * entry->height), cellX, cellY, entry->width,
                                 entry->height, graphs[layer], 1);
        } else {
            BlitGraphPart(x + static_cast<int>(pen) + entry->offsetX, y + entry->offsetY, cellX, cellY, entry->width,
                          entry->height, graphs[layer], 1, 0);
        }
    }
}

}  // namespace zb
