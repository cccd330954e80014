// Cache geometry and capacity, the edge neighbourhoods on a one-pixel glyph,
// the coverage arithmetic of both cache modes, and the gray-level conversion.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/memory.h"
#include "font/font_system.h"
#include "image/pixel_format.h"

namespace zb {
using namespace codec;
using namespace gdi;

// The first row's width is 18 raised to 24. With an edge of 2 the same 18 grows by 4 to 22, which
// still rounds to 24, while the height grows from 16 to 20. Rounding comes after the edge is
// added, and the height is rounded to 2, not to 8.
TEST(FontCellGeometry, CellSidesFromTheTextMetrics) {
    struct Case {
        int maxCharWidth, height, hasEdge, edge;
        int cellWidth, cellHeight;
    } cases[] = {
        {16, 16, 0, 0, 24, 16},                          // 18 raised to a multiple of 8
        {16, 16, 1, 2, 24, 20},                          // the edge on both sides, both ways
        {16, 17, 0, 0, 24, 18},                          // odd heights become even
        {8, 30, 0, 0, 30, 30},                           // a cell narrower than high takes the height, unrounded
        {22, 16, 1, 1, 32, 18}, {16, 16, 0, 5, 24, 16},  // no edge bit: the edge size does not count
    };
    for (const Case& c : cases) {
        FontCellGeometry cell = ComputeFontCellGeometry(c.maxCharWidth, c.height, c.hasEdge, c.edge);
        EXPECT_EQ(cell.cellWidth, c.cellWidth) << c.maxCharWidth << " x " << c.height;
        EXPECT_EQ(cell.cellHeight, c.cellHeight) << c.maxCharWidth << " x " << c.height;
    }
}

// With setting 0 the plane starts at 512 x 512 and doubles, width before height, until ten cells
// fit. For a cell of 200, 512 x 512 holds 2 x 2 = 4, and 1024 x 512 holds 5 x 2 = 10. A setting
// fixes the side through its square root instead: 100 gives 10, plus one spare. The capacity can
// therefore exceed the setting, as in the last row, where setting 1 yields 4 x 4 = 16 cells.
TEST(FontCacheLayout, TexturePlanesAndCapacity) {
    struct Case {
        int cell, setting;
        int width, height, capacity, cellsPerColumn;
    } cases[] = {
        {24, 0, 512, 512, 441, 21},  {200, 0, 1024, 512, 10, 2},    // grows until ten cells fit
        {8, 0, 512, 512, 2024, 64},                                 // 4096 cells capped
        {400, 0, 2048, 1024, 10, 2}, {24, 100, 512, 512, 441, 21},  // (10 + 1) x 24 = 264 raised to 512
        {2, 1, 8, 8, 16, 4},                                        // at least 8
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cell);
        FontCacheLayout layout = ComputeTextureCacheLayout(c.cell, c.setting);
        EXPECT_EQ(layout.planeWidth, c.width);
        EXPECT_EQ(layout.planeHeight, c.height);
        EXPECT_EQ(layout.capacity, c.capacity);
        EXPECT_EQ(layout.cellsPerColumn, c.cellsPerColumn);
    }
}

// Software cells form one column, so the plane is one cell wide and cell x capacity high: 24 x 7 =
// 168 rows for setting 7. A positive setting is taken as it stands up to the cap of 2024. With
// setting 0 the capacity shrinks as cells grow but stops at 20, which is why cells of 200 and 1000
// agree.
TEST(FontCacheLayout, SoftwareColumnCapacity) {
    struct Case {
        int cell, setting, capacity;
    } cases[] = {{24, 0, 568}, {200, 0, 20}, {1000, 0, 20}, {8, 0, 2024}, {24, 7, 7}, {24, 5000, 2024}};
    for (const Case& c : cases) {
        FontCacheLayout layout = ComputeSoftwareCacheLayout(c.cell, c.setting);
        EXPECT_EQ(layout.capacity, c.capacity) << c.cell;
        EXPECT_EQ(layout.cellsPerColumn, c.capacity);
        EXPECT_EQ(layout.planeWidth, c.cell);
        EXPECT_EQ(layout.planeHeight, c.cell * c.capacity);
    }
}

// Character set indexes 0 and 1 share the Shift-JIS ranges, so 0x80, 0xA0 to 0xDF and 0xFD to 0xFF
// stand alone there. Index 2 takes any byte with the high bit set. Running through all 256 values
// covers both ends of each range.
TEST(FontLeadBytes, ShiftJisAndHangulRules) {
    for (int byte = 0; byte < 256; ++byte) {
        uint8_t b = static_cast<uint8_t>(byte);
        bool shiftJis = (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
        EXPECT_EQ(IsLeadByte(&b, 1), shiftJis ? 1 : 0) << byte;
        EXPECT_EQ(IsLeadByte(&b, 0), shiftJis ? 1 : 0) << byte;
        EXPECT_EQ(IsLeadByte(&b, 2), byte >= 0x80 ? 1 : 0) << byte;
    }
}

// Colour stays white at each level and only alpha varies. Level 9 becomes 8 in four bits and 16 x
// 9 - 1 = 143 (0x8F) in eight. Levels 0 and 1 coincide in four bits, but in eight bits level 1
// keeps an alpha of 15.
TEST(FontGrayLevels, FourAndEightBitAlpha) {
    const PixelLayout* alpha4 = PixelLayoutForFormat(D3DFMT_CODE_A4R4G4B4);
    const PixelLayout* alpha8 = PixelLayoutForFormat(D3DFMT_CODE_A8R3G3B2);
    const PixelLayout* alpha8Wide = PixelLayoutForFormat(D3DFMT_CODE_A8R8G8B8);
    ASSERT_NE(alpha4, nullptr);
    ASSERT_NE(alpha8, nullptr);
    struct Case {
        int level;
        uint32_t four, eight, eightWide;
    } cases[] = {
        {0, 0x0FFF, 0x00FF, 0x00FFFFFF},  // white, alpha 0
        {1, 0x0FFF, 0x0FFF, 0x0FFFFFFF},  // v - 1 and 16v - 1
        {8, 0x7FFF, 0x7FFF, 0x7FFFFFFF}, {9, 0x8FFF, 0x8FFF, 0x8FFFFFFF}, {16, 0xFFFF, 0xFFFF, 0xFFFFFFFF},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GrayLevelToCachePixel(c.level, alpha4), c.four) << c.level;
        EXPECT_EQ(GrayLevelToCachePixel(c.level, alpha8), c.eight) << c.level;
        EXPECT_EQ(GrayLevelToCachePixel(c.level, alpha8Wide), c.eightWide) << c.level;
    }
}

// A new mark covers a share of what is still uncovered: 8 then 8 gives 8 + (16 - 8) x 8 / 16 = 12.
// Full coverage therefore stays at 16, and a mark of 0 changes nothing.
TEST(FontGrayLevels, EdgeCoverageCombines) {
    EXPECT_EQ(CombineEdgeCoverage(0, 16), 16);
    EXPECT_EQ(CombineEdgeCoverage(0, 8), 8);
    EXPECT_EQ(CombineEdgeCoverage(8, 8), 12);
    EXPECT_EQ(CombineEdgeCoverage(16, 1), 16);
    EXPECT_EQ(CombineEdgeCoverage(3, 0), 3);
}

namespace {
// A cache record made by hand: one cell of side 32, software (bytes) or texture mode.
struct HandMadeCache {
    FontRecord* font;
    // The record is raw zeroed memory, so the buffer of the mode not chosen stays null, which the
    // destructor relies on. Capacity 1 makes slot 0 the single valid cell. The record is owned
    // through a plain pointer, so an instance must not be copied, or both copies would free it.
    explicit HandMadeCache(int fontType, bool texture, int alphaFormat = D3DFMT_CODE_A4R4G4B4) {
        font = static_cast<FontRecord*>(AllocMemoryZeroed(sizeof(FontRecord), "", 0));
        font->fontType = fontType;
        font->cellWidth = 32;
        font->capacity = 1;
        font->cellsPerColumn = 1;
        font->textureMode = texture;
        if (texture) {
            font->cacheWidth = 32;
            font->cacheHeight = 32;
            RasterImage& image = font->cacheImage;
            image.colorData = *PixelLayoutForFormat(alphaFormat);
            // With an edge the image holds two planes side by side: the body in columns 0 to 31,
            // the edge in 32 to 63.
            image.width = (fontType & FONT_TYPE_EDGE) ? 64 : 32;
            image.height = 32;
            image.pitch = image.width * image.colorData.pixelBytes;
            image.pixels = static_cast<uint8_t*>(AllocMemoryZeroed(static_cast<size_t>(image.pitch) * 32, "", 0));
        } else {
            font->bitmapBits = fontType == 0 ? 1 : 8;
            // Type 0 packs eight pixels into a byte, giving (32 + 7) / 8 = 4 bytes a row. The
            // other types use one byte per pixel, giving 32.
            font->bitmapRowBytes = (font->bitmapBits * 32 + 7) / 8;
            font->bitmapCache = static_cast<uint8_t*>(AllocMemoryZeroed(32u * font->bitmapRowBytes, "", 0));
        }
    }
    // The buffers go first because their pointers live in the record.
    ~HandMadeCache() {
        if (font->cacheImage.pixels) FreeMemory(font->cacheImage.pixels);
        if (font->bitmapCache) FreeMemory(font->bitmapCache);
        FreeMemory(font);
    }
    // For software caches. In a one-bit cache x counts bytes, so x = 1 addresses pixels 8 to 15.
    uint8_t Byte(int x, int y) const { return font->bitmapCache[y * font->bitmapRowBytes + x]; }
    // For texture caches with two-byte pixels, read low byte first. Plane 1 starts 32 pixels to
    // the right: plane 1, x 2, y 1 of an edged image is at byte 128 + 34 x 2 = 196.
    uint16_t Pixel(int plane, int x, int y) const {
        const RasterImage& image = font->cacheImage;
        const uint8_t* p = image.pixels + y * image.pitch + (plane * 32 + x) * 2;
        return static_cast<uint16_t>(p[0] | p[1] << 8);
    }
};

// The neighbourhoods as rows of the (2e + 1) square around the pixel.
std::vector<std::string> Neighbourhood(int edge) {
    // Size 1 leaves out the centre, while the larger sizes include it. From 5 on the shape is a
    // full square, 11 wide for size 5.
    switch (edge) {
        case 1: return {"010", "101", "010"};
        case 2: return {"01110", "11111", "11111", "11111", "01110"};
        case 3: return {"0001000", "0111110", "0111110", "1111111", "0111110", "0111110", "0001000"};
        case 4:
            return {"001111100", "011111110", "111111111", "111111111", "111111111",
                    "111111111", "111111111", "011111110", "001111100"};
        default: return std::vector<std::string>(2 * edge + 1, std::string(2 * edge + 1, '1'));
    }
}
}  // namespace

TEST(FontGlyphCells, EachEdgeNeighbourhoodAroundAOnePixelGlyph) {
    for (int edge = 1; edge <= 6; ++edge) {
        SCOPED_TRACE(edge);
        // A new cache for each size, so that marks of the previous neighbourhood cannot remain in
        // the cell.
        HandMadeCache cache(1, false);
        uint8_t level = 16;
        // The glyph is shifted right and down by the edge size, which puts its one pixel at (edge,
        // edge) and keeps the neighbourhood from reaching negative positions.
        WriteGlyphIntoCell(cache.font, 0, 0, edge, 1, 1, &level);
        std::vector<std::string> rows = Neighbourhood(edge);
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) {
                // Values are 0 for empty, 1 for body and 2 for edge. The body test comes first
                // because sizes 2 and up also mark the glyph pixel itself. The range check must
                // precede rows[y][x], as the table is smaller than the cell.
                int expected = 0;
                if (x == edge && y == edge)
                    expected = 1;
                else if (x <= 2 * edge && y <= 2 * edge && rows[y][x] == '1')
                    expected = 2;
                ASSERT_EQ(cache.Byte(x, y), expected) << x << ", " << y;
            }
    }
}

// The low nibble holds the body level minus 1 and the high nibble the edge level minus 1. Where
// two marks meet, this mode keeps the larger: pixel (2, 1) lies between levels 16 and 6 and gets
// 15, not a combined value.
TEST(FontGlyphCells, SoftwareAntialiasedCellsKeepBodyAndEdgeLevelsInTheNibbles) {
    HandMadeCache cache(3, false);
    const uint8_t levels[3] = {16, 0, 6};  // three pixels in a row, the middle empty
    WriteGlyphIntoCell(cache.font, 0, 0, 1, 3, 1, levels);
    EXPECT_EQ(cache.Byte(1, 1), 0x0F) << "body 16 - 1; no glyph pixel's neighbourhood covers it";
    EXPECT_EQ(cache.Byte(2, 1), 0xF0) << "between the two: the larger edge level, no body";
    EXPECT_EQ(cache.Byte(3, 1), 0x05) << "body 6 - 1, edge marks of its neighbours: none covered it";
    EXPECT_EQ(cache.Byte(1, 0), 0xF0);
    EXPECT_EQ(cache.Byte(3, 0), 0x50);
    EXPECT_EQ(cache.Byte(4, 1), 0x50);
    EXPECT_EQ(cache.Byte(0, 0), 0x00);
}

// Pixels 8 and 9 become the two top bits of the second byte, 0xC0. The zero checks on the third
// byte and the next row show that nothing spills over.
TEST(FontGlyphCells, SoftwareOneBitCellsAreBitsMostSignificantFirst) {
    HandMadeCache cache(0, false);
    const uint8_t levels[10] = {16, 0, 0, 0, 0, 0, 0, 0, 16, 16};
    WriteGlyphIntoCell(cache.font, 0, 0, 0, 10, 1, levels);
    EXPECT_EQ(cache.Byte(0, 0), 0x80);
    EXPECT_EQ(cache.Byte(1, 0), 0xC0);
    EXPECT_EQ(cache.Byte(2, 0), 0x00);
    EXPECT_EQ(cache.Byte(0, 1), 0x00);
}

// Unlike the software cell, overlapping marks add up here. Pixel (2, 1) is marked by both level 8
// neighbours, giving 12 and then alpha 11, the B of 0xBFFF.
TEST(FontGlyphCells, TextureGrayCellsCombineEdgeCoverageThenBecomeAlpha) {
    HandMadeCache cache(3, true);
    const uint8_t levels[3] = {8, 0, 8};
    WriteGlyphIntoCell(cache.font, 0, 0, 1, 3, 1, levels);
    // Body plane: the glyph's levels as alpha over white; the rest of the 5 x 3 area white with alpha 0.
    EXPECT_EQ(cache.Pixel(0, 1, 1), 0x7FFF);
    EXPECT_EQ(cache.Pixel(0, 2, 1), 0x0FFF);
    EXPECT_EQ(cache.Pixel(0, 0, 0), 0x0FFF);
    EXPECT_EQ(cache.Pixel(0, 5, 1), 0x0000) << "outside the area nothing is converted";
    // Edge plane: one mark of level 8 gives 8; the pixel both glyph pixels mark gives 12.
    EXPECT_EQ(cache.Pixel(1, 0, 1), 0x7FFF);
    EXPECT_EQ(cache.Pixel(1, 2, 1), 0xBFFF);
    EXPECT_EQ(cache.Pixel(1, 1, 1), 0x0FFF) << "edge size 1 does not mark the pixel itself";
}

// Uncovered pixels stay fully zero here, whereas the gray conversion turns them into white with
// alpha 0. The diagonal neighbour (0, 0) is outside the size 1 cross.
TEST(FontGlyphCells, TextureOneBitCellsAreWhiteWithFullAlpha) {
    HandMadeCache cache(1, true, D3DFMT_CODE_A1R5G5B5);
    uint8_t level = 16;
    WriteGlyphIntoCell(cache.font, 0, 0, 1, 1, 1, &level);
    EXPECT_EQ(cache.Pixel(0, 1, 1), 0xFFFF);
    EXPECT_EQ(cache.Pixel(0, 0, 1), 0x0000);
    EXPECT_EQ(cache.Pixel(1, 0, 1), 0xFFFF);
    EXPECT_EQ(cache.Pixel(1, 1, 0), 0xFFFF);
    EXPECT_EQ(cache.Pixel(1, 1, 1), 0x0000);
    EXPECT_EQ(cache.Pixel(1, 0, 0), 0x0000);
}

// An edge of 2 on both sides leaves 32 - 4 = 28 body columns and rows, so the body ends at 29 and
// its edge at 31. Without the cut, 40 rows would run past the 32 x 32 bytes allocated. Corner (31,
// 31) is two steps away both ways from the last body pixel, which the size 2 shape leaves out.
TEST(FontGlyphCells, AGlyphLargerThanItsCellIsCutAtTheCell) {
    HandMadeCache cache(1, false);
    std::vector<uint8_t> levels(40 * 40, 16);
    WriteGlyphIntoCell(cache.font, 0, 0, 2, 40, 40, levels.data());
    EXPECT_EQ(cache.Byte(2, 2), 1);
    EXPECT_EQ(cache.Byte(29, 29), 1);
    EXPECT_EQ(cache.Byte(31, 20), 2) << "the edge of the cut glyph still fits the cell";
    EXPECT_EQ(cache.Byte(31, 31), 0) << "the disc's corner";
}

}  // namespace zb
