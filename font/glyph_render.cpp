// Rendering glyphs into cache cells.
//
// Each character takes the slot the ring points at (evicting what was
// there), gets its bitmap from the platform font, and is written into its
// cell with its top-left at (edge, edge): in texture mode as 16-bit cache
// pixels, white with alpha from the coverage, body in the left plane and the
// edge (the glyph dilated by the edge neighbourhood) in the right plane; in
// software mode as bits or bytes of the cache column. A glyph larger than its
// cell is cut at the cell, so no glyph reaches into a neighbouring cell.
#include <cstring>

#include "core/log.h"
#include "core/memory.h"
#include "font/font_system.h"

namespace zb {
using namespace codec;
using namespace gdi;

namespace {
// The edge discs of sizes 2 to 4, as rows of the (2 x size + 1) square.
const char* const EDGE_DISC_2[] = {"01110", "11111", "11111", "11111", "01110"};
// Row r and column c stand for the offset (c - 3, r - 3), so the middle '1' is the covered pixel
// itself. EdgeNeighbourhood reads it that way, and each row needs 2 x size + 1 characters.
const char* const EDGE_DISC_3[] = {"0001000", "0111110", "0111110", "1111111", "0111110", "0111110", "0001000"};
const char* const EDGE_DISC_4[] = {"001111100", "011111110", "111111111", "111111111", "111111111",
                                   "111111111", "111111111", "011111110", "001111100"};

// A glyph as levels 0..16, one byte per pixel, cut to the cell.
struct GlyphLevels {
    int width, height;
    int stride;  // bytes from one row of levels to the next
    // Borrowed by the writers, which only read it. The buffer FetchGlyph allocates here is freed
    // by RenderGlyphsToCache.
    uint8_t* levels;
};

// The glyph body and edge written into one cell; the cell type decides the pixel form.
class CellWriter {
public:
    CellWriter(FontRecord* font, int cellX, int cellY, int edge) : font_(font), x_(cellX), y_(cellY), edge_(edge) {}

    // Must run before Write on a reused cell: the writers OR bits in, or combine with what they
    // read back, so leftovers of the old glyph would mix into the new one.
    void Clear() {
        int cell = font_->cellWidth;
        if (!font_->textureMode) {
            // The software cache is a single column of cells, so whole rows are emptied and x_
            // plays no part.
            memset(font_->bitmapCache + static_cast<size_t>(y_) * font_->bitmapRowBytes, 0,
                   static_cast<size_t>(cell) * font_->bitmapRowBytes);
            return;
        }
        const RasterImage& image = font_->cacheImage;
        int bytes = image.colorData.pixelBytes;
        // The edge plane's copy of the cell lies cacheWidth pixels to the right of the body's.
        for (int plane = 0; plane < Planes(); ++plane)
            for (int row = 0; row < cell; ++row)
                memset(image.pixels + static_cast<size_t>(y_ + row) * image.pitch +
                           static_cast<size_t>(x_ + plane * font_->cacheWidth) * bytes,
                       0, static_cast<size_t>(cell) * bytes);
    }

    void Write(const GlyphLevels& glyph) {
        if (font_->textureMode)
            WriteTexture(glyph);
        else
            WriteSoftware(glyph);
    }

private:
    int Planes() const { return (font_->fontType & FONT_TYPE_EDGE) ? 2 : 1; }

    // x and y count from the cell's corner and are not checked here. The cut to the cell less
    // twice the edge is what keeps them inside it.
    uint8_t* TexturePixel(int plane, int x, int y) const {
        const RasterImage& image = font_->cacheImage;
        return image.pixels + static_cast<size_t>(y_ + y) * image.pitch +
               static_cast<size_t>(x_ + plane * font_->cacheWidth + x) * image.colorData.pixelBytes;
    }
    uint32_t Read(int plane, int x, int y) const {
        const uint8_t* p = TexturePixel(plane, x, y);
        return font_->cacheImage.colorData.pixelBytes == 4 ? p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24
                                                           : p[0] | p[1] << 8;
    }
    void Store(int plane, int x, int y, uint32_t value) const {
        uint8_t* p = TexturePixel(plane, x, y);
        p[0] = static_cast<uint8_t>(value);
        p[1] = static_cast<uint8_t>(value >> 8);
        if (font_->cacheImage.colorData.pixelBytes == 4) {
            p[2] = static_cast<uint8_t>(value >> 16);
            p[3] = static_cast<uint8_t>(value >> 24);
        }
    }

    // Calls body(x, y, level) for each covered glyph pixel at its place in the cell, then mark(x, y, level) for
    // each pixel its edge neighbourhood reaches (edged types only).
    template <typename Body, typename Mark>
    void ForEachCoveredPixel(const GlyphLevels& glyph, Body body, Mark mark) const {
        // Room for the largest neighbourhood, 25 x 25 offsets at size 12.
        EdgeOffset offsets[(2 * FONT_MAX_EDGE + 1) * (2 * FONT_MAX_EDGE + 1)];
        int offsetCount = (font_->fontType & FONT_TYPE_EDGE) ? EdgeNeighbourhood(edge_, offsets) : 0;
        for (int y = 0; y < glyph.height; ++y)
            for (int x = 0; x < glyph.width; ++x) {
                int v = glyph.levels[y * glyph.stride + x];
                if (!v) continue;
                // Moving the glyph in by the edge keeps its marks inside the cell. With a cell of
                // 20 and an edge of 2, a glyph is at most 16 wide, its body covers columns 2..17
                // and its marks reach 0..19.
                int px = edge_ + x, py = edge_ + y;
                body(px, py, v);
                for (int i = 0; i < offsetCount; ++i) mark(px + offsets[i].dx, py + offsets[i].dy, v);
            }
    }

    // Antialiased glyphs take two passes: the raw levels 0..16 are first stored as pixel values,
    // since combining edge marks needs to read them back, then the used area is turned into real
    // pixels. Other glyphs are written in their final form at once.
    void WriteTexture(const GlyphLevels& glyph) {
        const PixelLayout& layout = font_->cacheImage.colorData;
        uint32_t white = layout.redMask | layout.greenMask | layout.blueMask;
        bool gray = font_->fontType & FONT_TYPE_ANTIALIAS;
        ForEachCoveredPixel(
            glyph,
            [&](int x, int y, int v) { Store(0, x, y, gray ? static_cast<uint32_t>(v) : white | layout.alphaMask); },
            [&](int x, int y, int v) {
                // Overlapping marks build up without passing 16: on an empty pixel a level 8 gives
                // 8, and a second 8 gives (256 - 8 x 8) / 16 = 12.
                if (gray)
                    Store(1, x, y, static_cast<uint32_t>(CombineEdgeCoverage(static_cast<int>(Read(1, x, y)), v)));
                else if (!(Read(1, x, y) & layout.alphaMask))
                    Store(1, x, y, white | layout.alphaMask);
            });
        if (!gray) return;
        // The glyph's box widened by the edge on each side, which is as far as the marks reach.
        // Each pixel in it must be converted exactly once, because a second pass would take a
        // finished pixel for a level.
        int areaWidth = glyph.width + 2 * edge_, areaHeight = glyph.height + 2 * edge_;
        for (int plane = 0; plane < Planes(); ++plane)
            for (int y = 0; y < areaHeight; ++y)
                for (int x = 0; x < areaWidth; ++x)
                    Store(plane, x, y, GrayLevelToCachePixel(static_cast<int>(Read(plane, x, y)), &layout));
    }

    void WriteSoftware(const GlyphLevels& glyph) {
        uint8_t* cell = font_->bitmapCache + static_cast<size_t>(y_) * font_->bitmapRowBytes;
        int rowBytes = font_->bitmapRowBytes;
        // One bit per pixel has no room for an edge, so marks are dropped. The leftmost pixel is
        // the highest bit: x = 10 sets 0x20 in byte 1.
        if (font_->bitmapBits == 1) {
            ForEachCoveredPixel(
                glyph, [&](int x, int y, int) { cell[y * rowBytes + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8)); },
                [](int, int, int) {});
            return;
        }
        // An antialiased byte holds the body in its low four bits and the edge in its high four,
        // each as level - 1, so that 16 fits as 15. Other types use 1 for body and 2 for edge.
        bool gray = font_->fontType & FONT_TYPE_ANTIALIAS;
        ForEachCoveredPixel(
            glyph,
            [&](int x, int y, int v) {
                // Only the low half is replaced, which keeps edge marks already left by
                // neighbouring pixels.
                uint8_t* body = cell + y * rowBytes + x;
                // Type 1: a body pixel is 1 even where an earlier glyph pixel's edge marked it 2.
                *body = gray ? static_cast<uint8_t>((*body & 0xF0) | (v - 1)) : 1;
            },
            [&](int x, int y, int v) {
                uint8_t* mark = cell + y * rowBytes + x;
                if (gray) {
                    // The strongest mark wins here, unlike the texture mode, where marks add up.
                    if ((*mark >> 4) < v - 1) *mark = static_cast<uint8_t>((v - 1) << 4 | (*mark & 0x0F));
                } else if (*mark == 0) {
                    *mark = 2;
                }
            });
    }

    FontRecord* font_;
    int x_, y_;
    int edge_;
};

// Fetches the glyph's bitmap and turns it into levels cut to maxSide. Failures are fatal.
GlyphLevels FetchGlyph(FontContext* context, uint32_t code, bool gray, GLYPHMETRICS* metrics, int maxSide) {
    uint32_t format = gray ? GGO_GRAY4_BITMAP : GGO_BITMAP;
    // The call without a buffer gives the byte count and fills in the metrics. A count of 0 is a
    // glyph with nothing to draw, not a failure.
    uint32_t size = GetGlyphOutlineA(context, code, format, metrics, 0, nullptr, &IDENTITY_MAT2);
    if (size == GDI_ERROR) FatalError("GetGlyphOutline 関数が失敗しました");
    // Avoids a division by zero when the box has no rows.
    uint32_t rows = metrics->gmBlackBoxY ? metrics->gmBlackBoxY : 1;
    uint32_t rowBytes = size / rows & ~3u;
    // One spare zeroed row lies before the bitmap and one after it, which is why the data starts
    // at buffer + rowBytes.
    size_t bufferBytes = size + 2 * static_cast<size_t>(rowBytes);
    auto* buffer = static_cast<uint8_t*>(ZB_ALLOC_ZEROED(bufferBytes ? bufferBytes : 1));
    if (!buffer) FatalError("アンチエイリアス文字取得用バッファの確保に失敗しました");
    if (size && GetGlyphOutlineA(context, code, format, metrics, size, buffer + rowBytes, &IDENTITY_MAT2) == GDI_ERROR)
        FatalError("GetGlyphOutline 関数が失敗しました");
    GlyphLevels glyph{};
    // The gray format has a byte per pixel, the other a bit per pixel. The width is held to this
    // so that no read runs past its row.
    int pixelsPerRow = static_cast<int>(gray ? rowBytes : rowBytes * 8);
    glyph.width = static_cast<int>(metrics->gmBlackBoxX);
    glyph.height = size ? static_cast<int>(metrics->gmBlackBoxY) : 0;
    if (glyph.width > pixelsPerRow) glyph.width = pixelsPerRow;
    if (glyph.width > maxSide) glyph.width = maxSide;
    if (glyph.height > maxSide) glyph.height = maxSide;
    // maxSide is negative when the two edges are wider than the cell, and the glyph then becomes
    // empty.
    if (glyph.width < 0) glyph.width = 0;
    if (glyph.height < 0) glyph.height = 0;
    size_t levelBytes = static_cast<size_t>(glyph.width) * glyph.height;
    glyph.stride = glyph.width;
    glyph.levels = static_cast<uint8_t*>(ZB_ALLOC(levelBytes ? levelBytes : 1));
    if (!glyph.levels) FatalError("アンチエイリアス文字取得用バッファの確保に失敗しました");
    const uint8_t* bits = buffer + rowBytes;
    for (int y = 0; y < glyph.height; ++y)
        for (int x = 0; x < glyph.width; ++x) {
            const uint8_t* row = bits + static_cast<size_t>(y) * rowBytes;
            // Single bits become level 0 or 16, so both formats share one scale. The highest bit
            // comes first: x = 10 reads bit 5 of byte 1.
            int level = gray ? row[x] : (row[x >> 3] >> (7 - (x & 7)) & 1) * 16;
            glyph.levels[y * glyph.stride + x] = static_cast<uint8_t>(level > 16 ? 16 : level);
        }
    FreeMemory(buffer);
    return glyph;
}
}  // namespace

void ClearGlyphCell(FontRecord* font, int cellX, int cellY) { CellWriter(font, cellX, cellY, 0).Clear(); }

// Expects an emptied cell and rows of exactly width bytes. The stride keeps the uncut width, so
// cutting drops columns on the right and rows at the bottom: with a cell of 20 and an edge of 2,
// an 18 x 10 glyph is written as 16 x 10 with a stride of 18.
void WriteGlyphIntoCell(FontRecord* font, int cellX, int cellY, int edge, int width, int height,
                        const uint8_t* levels) {
    int room = font->cellWidth - 2 * edge;
    GlyphLevels glyph{width < room ? width : room, height < room ? height : room, width, const_cast<uint8_t*>(levels)};
    if (glyph.width <= 0 || glyph.height <= 0) return;
    CellWriter(font, cellX, cellY, edge).Write(glyph);
}

int EdgeNeighbourhood(int edgeSize, EdgeOffset* offsets) {
    int count = 0;
    if (edgeSize <= 0) return 0;
    if (edgeSize > FONT_MAX_EDGE) edgeSize = FONT_MAX_EDGE;
    if (edgeSize == 1) {
        const EdgeOffset direct[] = {{0, -1}, {-1, 0}, {1, 0}, {0, 1}};
        memcpy(offsets, direct, sizeof(direct));
        return 4;
    }
    // From size 5 on the disc chosen here is not read, as the size test in the loop comes first
    // and takes the full square.
    const char* const* disc = edgeSize == 2 ? EDGE_DISC_2 : edgeSize == 3 ? EDGE_DISC_3 : EDGE_DISC_4;
    for (int dy = -edgeSize; dy <= edgeSize; ++dy)
        for (int dx = -edgeSize; dx <= edgeSize; ++dx)
            if (edgeSize >= 5 || disc[dy + edgeSize][dx + edgeSize] == '1')
                offsets[count++] = {static_cast<int8_t>(dx), static_cast<int8_t>(dy)};
    return count;
}

// The level is scaled to the top of the alpha field, less one, and masked. With four alpha bits at
// bit 12, level 16 gives 0xF000, level 8 gives 0x7000 and level 1 gives 0.
uint32_t GrayLevelToCachePixel(int level, const PixelLayout* layout) {
    uint32_t white = layout->redMask | layout->greenMask | layout->blueMask;
    // Without this, 0 - 1 would wrap to all ones and make an empty pixel opaque.
    if (level <= 0) return white;
    if (level > 16) level = 16;
    int shift = layout->alphaShift + layout->alphaWidth - 4;
    if (shift < 0) return white | layout->alphaMask;
    // Needs 64 bits: with eight alpha bits at bit 24, level 16 is shifted to 2^32 before the
    // subtraction.
    uint64_t alpha = (static_cast<uint64_t>(level) << shift) - 1;
    return white | (static_cast<uint32_t>(alpha) & layout->alphaMask);
}

// Returns the entry of the last character rendered, or null when nothing was. The characters
// should not be cached yet: a second entry for the same code would share its map item, and
// evicting the older entry would clear the newer one's mapping. With more characters than
// capacity, later ones evict earlier ones of the same call.
GlyphEntry* RenderGlyphsToCache(int count, const uint8_t* characters, int handle) {
    if (IsDrawingSuppressed()) return nullptr;
    FontRecord* font = LookUpFont(handle);
    if (!font) return nullptr;
    FontContext* context = CreateFontContext();
    if (!context) FatalError("テキストキャッシュサーフェスのＤＣの取得に失敗しました");
    HFONT previous = SelectObject(context, font->platformFont);
    TEXTMETRICA metrics{};
    GetTextMetricsA(context, &metrics);
    // Without the edge bit edgeSize may be -1, so it must not enter the sums below.
    int edge = (font->fontType & FONT_TYPE_EDGE) ? font->edgeSize : 0;
    bool gray = font->fontType & FONT_TYPE_ANTIALIAS;
    int cell = font->cellWidth;
    GlyphEntry* entry = nullptr;

    for (int i = 0; i < count && font->capacity > 0; ++i) {
        const uint8_t* character = characters + i * 3;
        entry = &font->cacheEntries[font->nextSlot];
        // The evicted character must stop pointing at this entry. This comes before the new
        // mapping because both can be the same map item.
        if (entry->valid && entry->mapEntry) *entry->mapEntry = CodeMapEntry{};
        CodeMapEntry& map = font->codeMap[FontCharacterCode(character)];
        map.present = 1;
        map.entry = entry;
        entry->valid = 1;
        entry->mapEntry = &map;

        int slot = entry->slot;
        // Slots run down a column, then on to the next: with 3 cells per column and a cell of 20,
        // slot 7 lies at (40, 20).
        int cellX = font->textureMode ? (slot / font->cellsPerColumn) * cell : 0;
        int cellY = font->textureMode ? (slot % font->cellsPerColumn) * cell : slot * cell;
        ClearGlyphCell(font, cellX, cellY);

        // A double-byte character goes to the platform font with its first byte high, the reverse
        // of the codeMap index: bytes 0x82 0xA0 are code 0x82A0 but index 0xA082.
        uint32_t code = character[2]   ? (character[0] | character[1] << 8 | GLYPH_CODE_UNICODE)
                        : character[1] ? character[0] * 256u + character[1]
                                       : character[0];
        GLYPHMETRICS glyphMetrics{};
        if (IsSpaceCharacter(character)) {
            GetGlyphOutlineA(context, code, GGO_METRICS, &glyphMetrics, 0, nullptr, &IDENTITY_MAT2);
            entry->offsetX = 0;
            entry->offsetY = 0;
            entry->advance = glyphMetrics.gmCellIncX;
            entry->width = 0;
            entry->height = 0;
        } else {
            GlyphLevels glyph = FetchGlyph(context, code, gray, &glyphMetrics, cell - 2 * edge);
            entry->offsetX = static_cast<int16_t>(glyphMetrics.gmptGlyphOrigin.x);
            // Turns a height above the baseline into a distance from the top: ascent 14 and origin
            // 11 give 3.
            entry->offsetY = static_cast<int16_t>(metrics.tmAscent - glyphMetrics.gmptGlyphOrigin.y);
            entry->advance = glyphMetrics.gmCellIncX;
            entry->width = static_cast<int16_t>(glyph.width);
            entry->height = static_cast<int16_t>(glyph.height);
            WriteGlyphIntoCell(font, cellX, cellY, edge, glyph.width, glyph.height, glyph.levels);
            FreeMemory(glyph.levels);
        }
        // The whole cell goes up, not only the glyph: nothing of the glyph it replaces stays in the texture
        // (vertical text draws a pixel's margin around a glyph's box).
        if (font->textureMode) {
            UploadCacheRect(font, cellX, cellY, cell, cell);
            if (font->fontType & FONT_TYPE_EDGE) UploadCacheRect(font, cellX + font->cacheWidth, cellY, cell, cell);
        }
        // Makes room for the edge on both sides, for spaces too: an advance of 10 with an edge of
        // 1 becomes 12.
        entry->advance = static_cast<int16_t>(entry->advance + 2 * edge);
        entry->width = static_cast<int16_t>(entry->width + 2 * edge);
        entry->height = static_cast<int16_t>(entry->height + 2 * edge);
        // The ring wraps at capacity, so the slot filled longest ago is the next to be replaced.
        font->nextSlot = font->nextSlot + 1 >= font->capacity ? 0 : font->nextSlot + 1;
    }
    // The font is taken out of the context before the context goes, as it belongs to the
    // FontRecord and is used again.
    SelectObject(context, previous);
    DeleteDC(context);
    return entry;
}

}  // namespace zb
