// The BMP reader: every variant into the format it names, RLE escapes, and
// damaged files refused without leaving anything allocated.
#include <gtest/gtest.h>

#include <cstring>

#include "core/memory.h"
#include "tests/image/image_test_support.h"

namespace zb {
using namespace codec;

namespace {
constexpr int kW = 5, kH = 3;  // odd width: every row carries padding

// Red depends on x, green on y and blue on both, so swapped columns, rows or channels change the
// result. For x up to 4 and y up to 2 the channels peak at 170, 145 and 98, so none carries into
// its neighbour; Colour(1, 2) is 0x329147.
uint32_t Colour(int x, int y) {
    return static_cast<uint32_t>((x * 40 + 10) << 16 | (y * 70 + 5) << 8 | (x * 9 + y * 31));
}

// Sixteen different colours with the top byte clear. The last is 0xE12D0F + 0x102030 = 0xF14D3F,
// so no channel overflows into the next.
std::vector<uint32_t> SixteenColours() {
    std::vector<uint32_t> table;
    for (int i = 0; i < 16; ++i) table.push_back(static_cast<uint32_t>(i * 0x0F0301 + 0x102030));
    return table;
}

// A 5-bit value widened to 8 bits by repeating its bits, as the platform conversion does.
uint32_t Widen5(uint32_t v) { return v << 3 | v >> 2; }
// The top two bits are repeated below the six, so 63 gives 255 and 20 gives 80 | 1 = 81.
uint32_t Widen6(uint32_t v) { return v << 2 | v >> 4; }
}  // namespace

// Each case packs the same 5 by 3 picture in one storage variant, reads it back and compares every
// pixel with a colour worked out separately from what was stored.
TEST(BmpReader, PlainVariantsLoadIntoTheirFormats) {
    std::vector<uint32_t> two = {0x102030, 0xA0B0C0};
    std::vector<uint32_t> sixteen = SixteenColours();
    std::vector<uint32_t> all;
    // The product outgrows 24 bits near the end (255 gives 0x10100FD), so the mask keeps the
    // fourth byte of each entry clear.
    for (int i = 0; i < 256; ++i) all.push_back(static_cast<uint32_t>(i * 0x010203 & 0xFFFFFF));
    // The largest index is 4 + 3 * 2 = 10, which fits four bits and the sixteen-entry table.
    auto index4 = [](int x, int y) { return static_cast<uint32_t>((x + 3 * y) & 15); };
    // The largest index is 200 + 14 = 214, so the value fits one byte.
    auto index8 = [](int x, int y) { return static_cast<uint32_t>(x * 50 + y * 7); };
    // The fields reach 24, 20 and 6, all within five bits, so they do not overlap. Larger kW or kH
    // would need smaller factors here.
    auto value555 = [](int x, int y) { return static_cast<uint32_t>(x * 6 << 10 | y * 10 << 5 | (x + y)); };
    // Green has six bits here, so its factor can be 20: the highest value is 40 of a possible 63.
    auto value565 = [](int x, int y) { return static_cast<uint32_t>(x * 6 << 11 | y * 20 << 5 | (x + y)); };
    struct Case {
        const char* name;
        int bitCount;
        uint32_t compression;
        bool topDown;
        // Holds the palette for the indexed cases, but the red, green and blue masks, in that
        // order, for the bit-field cases.
        std::vector<uint32_t> table;
        std::function<uint32_t(int, int)> stored;    // what the file holds per pixel
        std::function<uint32_t(int, int)> expected;  // 0xRRGGBB the image gives
        // 4-bit and 8-bit files give an 8-bit indexed image; 1-bit files and those above 8 bits
        // give 24.
        int depth;                                   // of the result
        // Bytes per row of the result, rounded up to a multiple of four: five pixels take 15 bytes
        // and become 16 at depth 24, or take 5 and become 8 at depth 8.
        int pitch;
    };
    // The lambdas hold references to the tables and value functions above, which therefore have to
    // outlive this array.
    const Case cases[] = {
        {"1-bit", 1, 0, false, two, [](int x, int y) { return static_cast<uint32_t>((x + y) & 1); },
         [&](int x, int y) { return two[(x + y) & 1]; }, 24, 16},
        {"4-bit", 4, 0, false, sixteen, index4, [&](int x, int y) { return sixteen[index4(x, y)]; }, 8, 8},
        {"4-bit top-down", 4, 0, true, sixteen, index4, [&](int x, int y) { return sixteen[index4(x, y)]; }, 8, 8},
        {"8-bit", 8, 0, false, all, index8, [&](int x, int y) { return all[index8(x, y) & 0xFF]; }, 8, 8},
        {"8-bit top-down", 8, 0, true, all, index8, [&](int x, int y) { return all[index8(x, y) & 0xFF]; }, 8, 8},
        {"16-bit 5-5-5",
         16,
         0,
         false,
         {},
         value555,
         [&](int x, int y) {
             // Five-bit fields are cut out and widened one by one. At (4, 2) red is 24, which
             // becomes 192 | 6 = 198.
             uint32_t v = value555(x, y);
             return Widen5(v >> 10 & 31) << 16 | Widen5(v >> 5 & 31) << 8 | Widen5(v & 31);
         },
         24,
         16},
        {"16-bit bit fields 5-6-5",
         16,
         3,
         true,
         {0xF800, 0x7E0, 0x1F},
         value565,
         [&](int x, int y) {
             // Red needs no mask after the shift, because the stored value stays within 16 bits.
             uint32_t v = value565(x, y);
             return Widen5(v >> 11) << 16 | Widen6(v >> 5 & 63) << 8 | Widen5(v & 31);
         },
         24,
         16},
        {"24-bit bottom-up", 24, 0, false, {}, Colour, Colour, 24, 16},
        {"24-bit top-down", 24, 0, true, {}, Colour, Colour, 24, 16},
        {"32-bit", 32, 0, false, {}, [](int x, int y) { return Colour(x, y) | 0xAB000000; }, Colour, 24, 16},
        {"32-bit bit fields, red and blue swapped",
         32,
         3,
         false,
         {0xFF, 0xFF00, 0xFF0000},
         [](int x, int y) {
             // The masks put red in the low byte and blue in the third, so the stored value is the
             // colour with those two exchanged: 0x0A0500 is stored as 0x00050A.
             uint32_t c = Colour(x, y);
             return (c & 0xFF) << 16 | (c & 0xFF00) | c >> 16;
         },
         Colour,
         24,
         16},
    };
    for (const Case& c : cases) {
        BmpFixture fixture;
        fixture.width = kW;
        // A negative height marks a top-down file. The same flag goes to PackBmpRows below, so the
        // header and the row order agree.
        fixture.height = c.topDown ? -kH : kH;
        fixture.bitCount = c.bitCount;
        fixture.compression = c.compression;
        fixture.table = c.table;
        fixture.pixels = PackBmpRows(kW, kH, c.bitCount, c.topDown, c.stored);
        RasterImage image{};
        const char* reader = nullptr;
        // Zero means success. The assertion stops the test here, since the checks below need a
        // loaded image.
        ASSERT_EQ(ReadBytes(MakeBmp(fixture), &image, &reader), 0) << c.name;
        EXPECT_STREQ(reader, "BMP");
        EXPECT_EQ(image.width, kW);
        // The result has a positive height even when the file's height is negative.
        EXPECT_EQ(image.height, kH);
        EXPECT_EQ(image.colorData.depth, c.depth) << c.name;
        EXPECT_EQ(image.pitch, c.pitch) << c.name;
        // Row 0 is the top row for both file orientations, so one expectation serves both.
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                EXPECT_EQ(RGB(&image, x, y), c.expected(x, y)) << c.name << " " << x << "," << y;
        // Only indexed results have a palette to check; the fourth byte of each entry taken from
        // the file must be zero.
        if (c.depth == 8) {
            for (size_t i = 0; i < c.table.size(); ++i) EXPECT_EQ(image.colorData.palette[i].fourth, 0);
        }
        ReleaseImage(&image);
    }
}

TEST(BmpReader, FourBitPaletteKeepsSixteenEntriesAndEightBitTakesBytesPastAShortTable) {
    BmpFixture fixture;
    fixture.width = 4;
    fixture.height = 1;
    fixture.bitCount = 4;
    fixture.table = SixteenColours();
    fixture.table[3] |= 0x77000000;  // the fourth byte is cleared
    fixture.pixels = PackBmpRows(4, 1, 4, false, [](int x, int) { return static_cast<uint32_t>(x); });
    RasterImage image{};
    ASSERT_EQ(ReadBytes(MakeBmp(fixture), &image), 0);
    EXPECT_EQ(image.colorData.palette[3].fourth, 0);
    EXPECT_EQ(image.colorData.palette[3].red, (fixture.table[3] >> 16) & 0xFF);
    // Entries past the file's sixteen must stay zero and not pick up the pixel bytes that follow
    // the table.
    for (int i = 16; i < 256; ++i) EXPECT_EQ(image.colorData.palette[i].red + image.colorData.palette[i].green, 0);
    ReleaseImage(&image);

    // An 8-bit file with a two-entry table: entries 2 and on are the bytes that follow.
    fixture = BmpFixture{};
    fixture.width = 4;
    fixture.height = 1;
    fixture.bitCount = 8;
    fixture.table = {0x112233, 0x445566};
    // The first four bytes are the only pixel row and also lie where palette entry 2 would be; the
    // next four lie at entry 3. Pixel 0 holds index 1 and so shows 0x445566.
    fixture.pixels = {1, 0, 0x99, 0x88, 0xCC, 0xDD, 0xEE, 0xFF};
    // File header, info header and two four-byte entries: the pixels start at byte 62, directly
    // after the short table.
    fixture.pixelOffset = 14 + 40 + 8;
    ASSERT_EQ(ReadBytes(MakeBmp(fixture), &image), 0);
    EXPECT_EQ(image.colorData.depth, 8);
    EXPECT_EQ(RGB(&image, 0, 0), 0x445566u);
    // Entries are stored blue, green, red, fourth, so the row bytes 1, 0, 0x99, 0x88 appear in
    // that order, with the last one cleared.
    EXPECT_EQ(image.colorData.palette[2].blue, 1);
    EXPECT_EQ(image.colorData.palette[2].green, 0);
    EXPECT_EQ(image.colorData.palette[2].red, 0x99);
    EXPECT_EQ(image.colorData.palette[2].fourth, 0);  // was 0x88
    EXPECT_EQ(image.colorData.palette[3].blue, 0xCC);
    ReleaseImage(&image);
}

TEST(BmpReader, TwentyFourBitTopDownKeepsTheFileBufferAndBottomUpReversesRows) {
    for (bool topDown : {true, false}) {
        BmpFixture fixture;
        fixture.width = 4;
        fixture.height = topDown ? -2 : 2;
        // Four pixels of three bytes fill 12 bytes exactly, so there is no padding and the second
        // row starts at byte 12.
        fixture.pixels = PackBmpRows(4, 2, 24, topDown, Colour);
        RasterImage image{};
        ASSERT_EQ(ReadBytes(MakeBmp(fixture), &image), 0);
        EXPECT_EQ(image.pitch, 12);
        // Top row first either way.
        EXPECT_EQ(image.pixels[0] | image.pixels[1] << 8 | image.pixels[2] << 16, static_cast<int>(Colour(0, 0)));
        // Pixels are stored blue first. Colour(0, 1) is 0x0A4B1F, so bytes 12 to 14 are 0x1F, 0x4B
        // and 0x0A.
        EXPECT_EQ(image.pixels[12] | image.pixels[13] << 8 | image.pixels[14] << 16, static_cast<int>(Colour(0, 1)));
        ReleaseImage(&image);
    }
}

TEST(BmpReader, RleEscapesPlacePixels) {
    struct Case {
        const char* name;
        int bitCount;
        uint32_t compression;
        int width, height;
        Bytes data;
        // With a positive height the first encoded row is the bottom one, so it is the last row
        // listed here.
        std::vector<std::vector<int>> expected;  // indices, top row first
        int pitch;
    };
    // A pair is a count and a value; a zero count starts an escape: 0 ends the line, 1 ends the
    // image, 2 moves, and 3 or more introduces that many literal pixels, padded to an even byte
    // count. In the second case 3, 4 gives 4 4 4, then 0, 3 gives 1 2 3 plus a pad byte, and 0, 0
    // goes up to the row that gets 5 5. In RLE4 each nibble is a pixel, so a literal of three
    // takes two bytes.
    const Case cases[] = {
        // Delta (0, 2, 5, 1): on from (2, bottom row) 5 right and 1 line up.
        {"RLE8 delta",
         8,
         1,
         8,
         2,
         {2, 7, 0, 2, 5, 1, 1, 9, 0, 1},
         {{0, 0, 0, 0, 0, 0, 0, 9}, {7, 7, 0, 0, 0, 0, 0, 0}},
         8},
        {"RLE8 runs, literal and end of line",
         8,
         1,
         6,
         2,
         {3, 4, 0, 3, 1, 2, 3, 0, 0, 0, 2, 5, 0, 1},
         {{5, 5, 0, 0, 0, 0}, {4, 4, 4, 1, 2, 3}},
         8},
        {"RLE8 top-down", 8, 1, 4, -2, {4, 1, 0, 0, 1, 2, 0, 1}, {{1, 1, 1, 1}, {2, 0, 0, 0}}, 4},
        {"RLE8 without end mark", 8, 1, 3, 1, {3, 6}, {{6, 6, 6}}, 4},
        {"RLE4 run alternates nibbles", 4, 2, 5, 1, {5, 0x12, 0, 1}, {{1, 2, 1, 2, 1}}, 8},
        {"RLE4 literal", 4, 2, 5, 1, {0, 3, 0x34, 0x50, 2, 0x77, 0, 1}, {{3, 4, 5, 7, 7}}, 8},
        {"RLE4 delta", 4, 2, 4, 2, {1, 0x90, 0, 2, 1, 1, 2, 0xAB}, {{0, 0, 0xA, 0xB}, {9, 0, 0, 0}}, 4},
    };
    for (const Case& c : cases) {
        BmpFixture fixture;
        fixture.width = c.width;
        fixture.height = c.height;
        fixture.bitCount = c.bitCount;
        fixture.compression = c.compression;
        // The table is full, 16 or 256 greys, so that every index has an entry. The checks below
        // compare indices, not colours.
        for (int i = 0; i < (1 << c.bitCount); ++i) fixture.table.push_back(static_cast<uint32_t>(i * 0x010101));
        fixture.pixels = c.data;
        RasterImage image{};
        ASSERT_EQ(ReadBytes(MakeBmp(fixture), &image), 0) << c.name;
        // RLE4 also decodes to one byte per pixel, which lets the loop below read both kinds
        // alike.
        EXPECT_EQ(image.colorData.depth, 8);
        EXPECT_EQ(image.pitch, c.pitch) << c.name;
        for (size_t y = 0; y < c.expected.size(); ++y)
            for (size_t x = 0; x < c.expected[y].size(); ++x)
                EXPECT_EQ(image.pixels[y * image.pitch + x], c.expected[y][x]) << c.name << " " << x << "," << y;
        ReleaseImage(&image);
    }
}

// Runs, literals and deltas that pass the end of a row or of the image are clipped,
// and data that end early keep what was decoded; nothing lands in the row padding.
TEST(BmpReader, RleDataLeavingTheImageIsClipped) {
    struct Case {
        const char* name;
        int bitCount;
        int width, height;
        Bytes data;
        std::vector<std::vector<int>> expected;  // indices, top row first
    };
    // Clipped pixels are dropped and do not wrap to the next row. In the second case three 1s and
    // one 2 fill the row of four; the other 2 and the 3 are lost. After a delta beyond the row
    // end, the pixel 1 is lost too, and only the end of line brings the position back to column 0
    // for 7 7. Skipped pixels, and those whose data are absent, read as index 0.
    const Case cases[] = {
        // Every row encoded to its padded width of 8, then an end of line, as ImageMagick writes them.
        {"RLE8 rows run to the padding", 8, 5, 2, {8, 3, 0, 0, 8, 4, 0, 0, 0, 1}, {{4, 4, 4, 4, 4}, {3, 3, 3, 3, 3}}},
        {"RLE8 run past the row end, then more runs", 8, 4, 1, {3, 1, 2, 2, 1, 3, 0, 1}, {{1, 1, 1, 2}}},
        {"RLE8 literal past the row end", 8, 4, 1, {0, 5, 1, 2, 3, 4, 5, 0}, {{1, 2, 3, 4}}},
        {"RLE8 delta past the row end drops the rest of the row",
         8,
         4,
         2,
         {0, 2, 5, 0, 1, 1, 0, 0, 2, 7},
         {{7, 7, 0, 0}, {0, 0, 0, 0}}},
        {"RLE8 delta below the last line", 8, 4, 2, {1, 9, 0, 2, 0, 3, 1, 8}, {{0, 0, 0, 0}, {9, 0, 0, 0}}},
        {"RLE8 pixels after the last line", 8, 2, 1, {1, 5, 0, 0, 2, 6}, {{5, 0}}},
        {"RLE8 literal cut short", 8, 4, 1, {0, 4, 1, 2}, {{1, 2, 0, 0}}},
        {"RLE8 run without its value", 8, 3, 1, {1, 4, 2}, {{4, 0, 0}}},
        {"RLE4 run past the row end", 4, 3, 1, {5, 0x12, 0, 1}, {{1, 2, 1}}},
        {"RLE4 literal cut short", 4, 4, 1, {0, 4, 0x34}, {{3, 4, 0, 0}}},
    };
    for (const Case& c : cases) {
        BmpFixture fixture;
        fixture.width = c.width;
        fixture.height = c.height;
        fixture.bitCount = c.bitCount;
        fixture.compression = c.bitCount == 8 ? 1 : 2;
        for (int i = 0; i < (1 << c.bitCount); ++i) fixture.table.push_back(static_cast<uint32_t>(i * 0x010101));
        fixture.pixels = c.data;
        RasterImage image{};
        ASSERT_EQ(ReadBytes(MakeBmp(fixture), &image), 0) << c.name;
        ASSERT_EQ(image.width, c.width);
        for (int y = 0; y < c.height; ++y) {
            // The loop runs over the whole pitch, not just the width: with width 5 and pitch 8,
            // bytes 5 to 7 must be zero. A run written too far would show up there.
            for (int x = 0; x < image.pitch; ++x) {
                int expected = x < c.width ? c.expected[y][x] : 0;
                EXPECT_EQ(image.pixels[y * image.pitch + x], expected) << c.name << " " << x << "," << y;
            }
        }
        ReleaseImage(&image);
    }
}

// Writers put info headers of other sizes before the colour table: OS/2 1.x (12 bytes, 3-byte entries),
// OS/2 2.x cut short (16 bytes and up) or whole (64), BITMAPV4 and V5.
TEST(BmpReader, ColourTableFollowsTheInfoHeaderAtItsOwnSize) {
    std::vector<uint32_t> sixteen = SixteenColours();
    auto index4 = [](int x, int y) { return static_cast<uint32_t>((x + 3 * y) & 15); };
    // Every header size is combined with every palette depth, because the table's start follows
    // from the header size. A table read from the wrong place gives wrong colours in the pixel
    // check.
    for (int headerSize : {12, 16, 24, 40, 64, 108, 124}) {
        for (int bitCount : {4, 8, 1}) {
            BmpFixture fixture;
            fixture.width = kW;
            fixture.height = kH;
            fixture.bitCount = bitCount;
            fixture.headerSize = headerSize;
            // One-bit files get two entries and the others sixteen. That is enough for the 8-bit
            // files as well, since index4 goes no higher than 10 here.
            fixture.table.assign(sixteen.begin(), sixteen.begin() + (bitCount == 1 ? 2 : 16));
            // The same function packs the file and looks up the expected colour, so the two cannot
            // drift apart.
            auto stored = [&](int x, int y) { return bitCount == 1 ? (x + y) & 1u : index4(x, y); };
            fixture.pixels = PackBmpRows(kW, kH, bitCount, false, stored);
            RasterImage image{};
            ASSERT_EQ(ReadBytes(MakeBmp(fixture), &image), 0) << headerSize << " " << bitCount;
            for (int y = 0; y < kH; ++y)
                for (int x = 0; x < kW; ++x)
                    EXPECT_EQ(RGB(&image, x, y), sixteen[stored(x, y)])
                        << "header " << headerSize << ", " << bitCount << " bits, " << x << "," << y;
            ReleaseImage(&image);
        }
    }
}

TEST(BmpReader, DamagedFilesAreRefusedWithoutLeaving) {
    BmpFixture plain;
    plain.width = 4;
    plain.height = 4;
    plain.pixels = PackBmpRows(4, 4, 24, false, Colour);
    Bytes good = MakeBmp(plain);
    // Patches a copy and leaves the good file as it was, so each case has a single kind of damage.
    // The bytes must lie inside the file, as nothing here extends it. Offset 10 is the pixel
    // offset, 18 the width, 22 the height, 28 the bit count and 30 the compression, all
    // little-endian.
    auto edited = [&](int offset, std::vector<uint8_t> bytes) {
        Bytes b = good;
        for (size_t i = 0; i < bytes.size(); ++i) b[offset + i] = bytes[i];
        return b;
    };
    struct Case {
        const char* name;
        Bytes file;
    };
    // The good file has 4 * 12 = 48 pixel bytes, so cutting 20 leaves 28. The oversized width is
    // 0x100000, over a million pixels.
    const Case cases[] = {
        {"RLE8 in a 4-bit file",
         [] {
             BmpFixture s;
             s.width = 2;
             s.bitCount = 4;
             s.compression = 1;
             s.table.assign(16, 0);
             s.pixels = {2, 1, 0, 1};
             return MakeBmp(s);
         }()},
        {"pixel offset past the end", edited(10, {0xFF, 0xFF, 0, 0})},
        {"pixel data short", Bytes(good.begin(), good.end() - 20)},
        {"width 0", edited(18, {0, 0, 0, 0})},
        {"width negative", edited(18, {0xFF, 0xFF, 0xFF, 0xFF})},
        {"height 0", edited(22, {0, 0, 0, 0})},
        {"width beyond any image", edited(18, {0, 0, 0x10, 0})},
        {"bit count 0", edited(28, {0, 0})},
        {"bit count 2", edited(28, {2, 0})},
        {"compression JPEG", edited(30, {4, 0, 0, 0})},
        {"bit fields at 24 bits", edited(30, {3, 0, 0, 0})},
        {"header only", Bytes(good.begin(), good.begin() + 14)},
        {"not BM", edited(0, {'B', 'A'})},
    };
    // The BMP reader is passed directly, so the file with the wrong signature reaches it as well.
    for (const Case& c : cases) ExpectRefused(ReadBmpImage, c.file, c.name);
}

}  // namespace zb
