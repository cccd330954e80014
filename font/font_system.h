// The font subsystem's records: the 40-slot font table, each font's glyph
// cache (square cells in a texture with an in-memory mirror, or one column
// of cells in a plain bitmap when there is no drawing device), the default
// font's settings, and the internal steps the text drawing and the graphics
// start and end call. Used only on the thread that uses the library.
#pragma once

#include <cstdint>

#include "core/handle_table.h"
#include "image/memimg.h"
#include "image/raster_image.h"
#include "platform/glyphs/glyphs.h"

namespace zb {
using gdi::HFONT;

constexpr int FONT_TABLE_SLOTS = 40;
constexpr int FONT_CACHE_ENTRIES = 2025;
constexpr int FONT_MAX_CAPACITY = 2024;
constexpr int FONT_CODE_COUNT = 65536;
constexpr int FONT_FACE_BYTES = 256;
constexpr int FONT_HANDLE_TYPE = HandleKind(4);

// fontType bits.
constexpr int FONT_TYPE_EDGE = 1;
constexpr int FONT_TYPE_ANTIALIAS = 2;

struct GlyphEntry;

struct CodeMapEntry {
    int32_t present;  // 1 cached; 2 only while CacheFontCharacters lists the code
    GlyphEntry* entry;
};

struct GlyphEntry {
    uint16_t valid;
    int16_t offsetX;  // glyph origin x
    int16_t offsetY;  // from the cell top to the glyph's top: ascent - origin y
    int16_t advance;
    int32_t slot;  // the cache slot this entry is bound to
    int16_t width;
    int16_t height;
    CodeMapEntry* mapEntry;
};

struct FontRecord {
    int32_t checkNumber;
    int* lostFlag;
    GlyphEntry cacheEntries[FONT_CACHE_ENTRIES];
    CodeMapEntry codeMap[FONT_CODE_COUNT];
    int32_t nextSlot;
    int32_t capacity;
    uint8_t* bitmapCache;
    int32_t bitmapRowBytes;
    int32_t bitmapBits;
    char faceName[FONT_FACE_BYTES];
    int32_t thickness;
    int32_t size;
    int32_t cellHeight;
    int32_t italic;
    int32_t spacing;
    int32_t cellWidth;
    HFONT platformFont;
    int32_t fontType;
    int32_t charsetIndex;
    int32_t edgeSize;
    int32_t cacheWidth;
    int32_t cacheHeight;
    int32_t cellsPerColumn;
    int32_t cacheGraph;
    int32_t edgeGraph;
    int32_t cacheLost;
    RasterImage cacheImage;
    int32_t textureMode;
};

// The default font's settings: reset at every graphics start.
struct StandardFontSettings {
    char faceName[FONT_FACE_BYTES];
    int size;
    int thickness;
    int fontType;
    int charsetIndex;
    int edgeSize;
    int italic;
    int spacing;
};

// Font handles: kind 4 in the shape of core/handle_table.h; a new font takes the lowest empty slot.
using FontTable = HandleTable<FontRecord, FONT_HANDLE_TYPE, FONT_TABLE_SLOTS>;

struct FontState {
    FontTable handles;
    StandardFontSettings standard;
    int standardFont;  // the default font's handle, -1 when none
    // The cache-capacity setting; 0 = automatic (the only value this build uses).
    int cacheCapacitySetting;
    // The default font's settings kept across a restart of the graphics while the library runs (a
    // screen-mode change), so the new default font is the old one.
    StandardFontSettings carried;
    int hasCarried;
};

extern FontState g_fonts;

// ---------------------------------------------------------------- handles (font_handles.cpp)
// The record of a valid handle, else null.
FontRecord* LookUpFont(int handle);

// ---------------------------------------------------------------- default font (font_standard.cpp)
void StartFonts();
int InitializeFonts();
void EndFonts();
void RecreateAllFonts();
void RefreshStandardFont();

// ---------------------------------------------------------------- cache geometry (font_cache.cpp)
struct FontCellGeometry {
    int cellWidth;   // side of one square cache cell
    int cellHeight;  // line height
};
// From the font's tmMaxCharWidth and tmHeight; edgeSize counts only when hasEdge.
FontCellGeometry ComputeFontCellGeometry(int maxCharWidth, int textHeight, int hasEdge, int edgeSize);
struct FontCacheLayout {
    int planeWidth;  // one plane (texture mode) or the cell (software mode)
    int planeHeight;
    int capacity;
    int cellsPerColumn;
};
// setting: the cache-capacity setting, 0 for automatic.
FontCacheLayout ComputeTextureCacheLayout(int cellWidth, int setting);
FontCacheLayout ComputeSoftwareCacheLayout(int cellWidth, int setting);

void ResetFontCache(FontRecord* font);
int CreateFontCacheTexture(FontRecord* font);
int IsLeadByte(const uint8_t* byte, int charsetIndex);
// Splits text (length bytes, or less at a zero) into 3-byte characters in *characters (Shift-JIS bytes
// with a zero third byte, or with UTF-8 strings a code point's low and high byte and a third byte of 1), renders
// the uncached ones, and gives the character count. The list is the static one for texts up to
// 256 bytes, else allocated: the caller frees it with ReleaseFontCharacterList. 0 or -1.
int CacheFontCharacters(int handle, const char* text, int length, uint8_t** characters, int* count);
void ReleaseFontCharacterList(uint8_t* characters);
// The 16-bit code that indexes codeMap: the first byte low, the second high.
inline int FontCharacterCode(const uint8_t* character) { return character[0] | character[1] << 8; }
// ASCII space and the full-width space: metrics only, never drawn.
inline bool IsSpaceCharacter(const uint8_t* character) {
    if (character[2]) return (character[0] == ' ' && character[1] == 0) || (character[0] == 0 && character[1] == 0x30);
    return (character[0] == ' ' && character[1] == 0) || (character[0] == 0x81 && character[1] == 0x40);
}

// ---------------------------------------------------------------- glyph rendering (glyph_render.cpp)
GlyphEntry* RenderGlyphsToCache(int count, const uint8_t* characters, int handle);
// The cell at (cellX, cellY) of the cache (texture mode: in both planes; software mode: cellY is the
// first row) emptied, and a glyph of levels 0..16 (width x height, cut to fit the cell less twice the
// edge) written with its top-left at (edge, edge), its edge plane or edge bytes included.
void ClearGlyphCell(FontRecord* font, int cellX, int cellY);
void WriteGlyphIntoCell(FontRecord* font, int cellX, int cellY, int edge, int width, int height, const uint8_t* levels);

// ---------------------------------------------------------------- text drawing (text_draw.cpp)
// The worker of both modes; draw 0 only measures. The pen length in pixels, or -1.
// sizeOut (two ints) receives width and height when given.
int DrawTextWithCache(int draw, int x, int y, int scaled, double scaleX, double scaleY, const char* text,
                      uint32_t colour, MEMIMG* targetMemImg, const ImageRect* clipRect, int directTarget,
                      int fontHandle, uint32_t edgeColour, int length, int vertical, int* sizeOut);

// The pixel offsets an edge of the given size marks around a covered pixel: the four direct neighbours
// for size 1, the disc (its centre included) for 2 to 4, the full square from 5 on.
struct EdgeOffset {
    int8_t dx, dy;
};
// Fills offsets (room for (2 x 12 + 1)^2 entries) and returns their number; sizes above 12 count as 12.
int EdgeNeighbourhood(int edgeSize, EdgeOffset* offsets);
constexpr int FONT_MAX_EDGE = 12;

// Texture-mode cache pixel of a gray level 0..16 in the layout: white with alpha from the level.
uint32_t GrayLevelToCachePixel(int level, const PixelLayout* layout);
// Gray edge coverage: the edge level e after a glyph pixel of level v marks it.
inline int CombineEdgeCoverage(int e, int v) { return (256 - (16 - e) * (16 - v)) / 16; }

// ---------------------------------------------------------------- graphics side (font_graphics.cpp)
// What the fonts need of the drawing device, its graphs and the draw settings.
// The texture-mode cache graph (body plane, and the edge plane beside it): made, released,
// and a rectangle of cacheImage uploaded to the same place.
int CreateCacheGraphs(FontRecord* font);
void ReleaseCacheGraphs(FontRecord* font);
int UploadCacheRect(FontRecord* font, int x, int y, int width, int height);
// The layout of the cache image's pixels (the 16-bit graph format, with alpha or one-bit alpha).
const PixelLayout* CacheImageLayout(int antialiased);
int HasDrawingDevice();
int ScreenDepthForFonts();
// Drawing is suppressed (a blend graph with parameter 255).
int IsDrawingSuppressed();
int FontDrawAreaEmpty();
ImageRect FontDrawArea();
void FontDrawBright(int* red, int* green, int* blue);
// A display colour's channels, 0..255 each.
void SplitFontColour(uint32_t colour, int* red, int* green, int* blue);
// The software draw target, or null in the Direct3D mode.
MEMIMG* FontSoftwareTarget();
// How opaque software-mode text is: 255, or the parameter of a blend mode.
int FontSoftwareOpacity();
// The draw target is the front screen, or subtractive blending meets a cache texture: the text box is checked.
int FontNeedsTextBox(const FontRecord* font);
// Around the glyphs of one string: the blend graph switched off, then put back with the vertex colour.
struct FontGlyphDrawing {
    int blendGraph, blendBorder, blendRange;
    int brightRed, brightGreen, brightBlue;
    uint32_t vertexAlpha;  // the vertex colour's alpha bits
    int stateApplied;      // the draw state for batched glyphs has been sent
};
FontGlyphDrawing BeginFontGlyphDrawing();
void EndFontGlyphDrawing(const FontGlyphDrawing& saved);
// Draws one cached glyph (edge plane, then body) from the cache graph. pen: the pen offset.
void DrawCacheGlyph(FontGlyphDrawing* drawing, const FontRecord* font, const GlyphEntry* entry, int x, int y,
                    double pen, bool scaled, double scaleX, double scaleY, bool vertical, bool edged, uint32_t colour,
                    uint32_t edgeColour);

}  // namespace zb
