// The graphics side of the fonts: the cache graph, the draw settings text
// drawing reads, and the drawing of one cached glyph.
#include "font/font_system.h"
#include "graphics/graphics_state.h"
#include "graphics/software_screen.h"

int CreateCacheGraphs(FontRecord*) { return -1; }
void ReleaseCacheGraphs(FontRecord* font) {
    font->cacheGraph = -1;
    font->edgeGraph = -1;
}
int UploadCacheRect(FontRecord*, int, int, int, int) { return 0; }

const PixelLayout* CacheImageLayout(int antialiased) {
    D3DFORMAT format = g_graphics.formats.graph[antialiased ? GRAPH_FORMAT_ALPHA_16 : GRAPH_FORMAT_ALPHA_TEST_16];
    return PixelLayoutForFormat(static_cast<int>(format));
}

int HasDrawingDevice() { return g_graphics.deviceMode && g_graphics.device ? 1 : 0; }
int ScreenDepthForFonts() { return g_graphics.colorDepth; }
int IsDrawingSuppressed() { return 0; }
int FontDrawAreaEmpty() { return 0; }
ImageRect FontDrawArea() {
    MEMIMG* target = g_graphics.softwareTarget;
    if (target) return {0, 0, target->width, target->height};
    return {0, 0, ScreenWidthOrDefault(), ScreenHeightOrDefault()};
}
void FontDrawBright(int* red, int* green, int* blue) { *red = *green = *blue = 255; }
void SplitFontColour(uint32_t colour, int* red, int* green, int* blue) {
    UnpackColor(ScreenColorLayout(), colour, red, green, blue, nullptr);
}
MEMIMG* FontSoftwareTarget() { return g_graphics.deviceMode ? nullptr : g_graphics.softwareTarget; }
int FontSoftwareOpacity() { return 255; }
int FontNeedsTextBox(const FontRecord*) { return 0; }
FontGlyphDrawing BeginFontGlyphDrawing() { return {-1, 0, 0}; }
void EndFontGlyphDrawing(const FontGlyphDrawing&) {}
void DrawCacheGlyph(const FontRecord*, const GlyphEntry*, int, int, double, bool, double, double, bool, bool, uint32_t,
                    uint32_t) {}
