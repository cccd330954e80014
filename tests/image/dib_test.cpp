// The platform's DIB conversion and DIB-section stand-in: palette lookups,
// channel widening, bit fields, orientation, mirroring and bounded reads.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/codec/dib.h"

namespace zb {
using namespace codec;

namespace {
// A negative height means top-down rows. Value initialisation clears the colour table, so a caller
// fills in only the entries or masks it needs.
DibInfo Header(int width, int height, int bitCount, uint32_t compression = DIB_COMPRESSION_RGB) {
    DibInfo info{};
    info.header.size = 40;
    info.header.width = width;
    info.header.height = height;
    info.header.planes = 1;
    info.header.bitCount = static_cast<uint16_t>(bitCount);
    info.header.compression = compression;
    return info;
}

// Draws the source into a new top-down 24-bit section and returns its rows' 0xRRGGBB values.
std::vector<uint32_t> DrawTo24(const DibInfo& source, const std::vector<uint8_t>& bits, bool mirror = false) {
    int width = source.header.width;
    // The header's sign only gives the row order; the row count is its magnitude.
    int height = source.header.height < 0 ? -source.header.height : source.header.height;
    // The negated height makes the target top-down, so row 0 in memory is the top row whatever the
    // source's orientation.
    DibInfo target = Header(width, -height, 24);
    DibBitmap* bitmap = CreateDIBSection(&target);
    // An ASSERT macro would not compile here, because it returns without a value and this function
    // has a result.
    EXPECT_NE(bitmap, nullptr);
    // Both calls return the number of rows drawn, so a refused source gives 0 and fails the check
    // below.
    int rows = mirror ? StretchDibBitsMirrored(bitmap, &source, bits.data(), bits.size())
                      : SetDibBitsToBitmap(bitmap, &source, bits.data(), bits.size());
    EXPECT_EQ(rows, height);
    DibBitmapInfo info{};
    GetDibBitmapInfo(bitmap, &info);
    std::vector<uint32_t> out;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Rows are stepped by rowBytes, which includes padding; the three bytes of a pixel are
            // blue, green, red.
            const uint8_t* p = info.bits + y * info.rowBytes + 3 * x;
            out.push_back(static_cast<uint32_t>(p[0] | p[1] << 8 | p[2] << 16));
        }
    // The pixels have been copied out by now; info.bits must not be used once the bitmap is gone.
    DeleteDibBitmap(bitmap);
    return out;
}
}  // namespace

TEST(DibConversion, SourceVariantsToTwentyFourBits) {
    struct Case {
        const char* name;
        DibInfo info;
        std::vector<uint8_t> bits;
        std::vector<uint32_t> expected;  // top row first
    };
    // In the first case the bottom row comes first: 0x40 gives bits 0, 1, 0 and 0xA0 gives 1, 0, 1
    // for the top row. The second 5-5-5 pixel is 0x4210, 16 in each channel, widened to 128 | 4 =
    // 0x84. The ten-bit pixel is 0xC00003FF: blue is full, and the top two bits belong to no mask.
    Case cases[] = {
        {"1-bit palette, bottom-up",
         Header(3, 2, 1),
         {0x40, 0, 0, 0, 0xA0, 0, 0, 0},
         {0xAABBCC, 0x112233, 0xAABBCC, 0x112233, 0xAABBCC, 0x112233}},
        {"4-bit palette, top-down", Header(3, -1, 4), {0x01, 0x20, 0, 0}, {0x112233, 0xAABBCC, 0x000000}},
        {"16-bit 5-5-5", Header(2, -1, 16), {0xFF, 0x7F, 0x10, 0x42}, {0xFFFFFF, 0x848484}},
        {"16-bit bit fields 5-6-5",
         Header(2, -1, 16, DIB_COMPRESSION_BITFIELDS),
         {0x00, 0xF8, 0xE0, 0x07},
         {0xFF0000, 0x00FF00}},
        {"32-bit plain ignores the top byte", Header(1, -1, 32), {0x30, 0x20, 0x10, 0x99}, {0x102030}},
        {"32-bit ten-bit fields keep their top bits",
         Header(1, -1, 32, DIB_COMPRESSION_BITFIELDS),
         {0xFF, 0x03, 0x00, 0xC0},
         {0x0000FF}},
    };
    for (Case& c : cases) {
        c.info.colors[0] = 0x112233;
        c.info.colors[1] = 0xAABBCC;
        // Bit-field sources keep their red, green and blue masks in the first colour slots, so
        // these replace the palette entries set above.
        if (c.info.header.compression == DIB_COMPRESSION_BITFIELDS && c.info.header.bitCount == 16) {
            c.info.colors[0] = 0xF800;
            c.info.colors[1] = 0x07E0;
            c.info.colors[2] = 0x001F;
        }
        if (c.info.header.compression == DIB_COMPRESSION_BITFIELDS && c.info.header.bitCount == 32) {
            c.info.colors[0] = 0x3FF00000;
            c.info.colors[1] = 0xFFC00;
            c.info.colors[2] = 0x3FF;
        }
        EXPECT_EQ(DrawTo24(c.info, c.bits), c.expected) << c.name;
    }
}

TEST(DibConversion, MirroredDrawingAndTooFewBits) {
    DibInfo source = Header(3, -1, 24);
    std::vector<uint8_t> bits = {1, 0, 0, 2, 0, 0, 3, 0, 0, 0, 0, 0};
    EXPECT_EQ(DrawTo24(source, bits, true), (std::vector<uint32_t>{3, 2, 1}));
    DibInfo target = Header(3, -1, 24);
    DibBitmap* bitmap = CreateDIBSection(&target);
    EXPECT_EQ(SetDibBitsToBitmap(bitmap, &source, bits.data(), 11), 0);  // a row needs 12 bytes
    // Compressed and 2-bit sources are refused with zero rows drawn.
    DibInfo rle = Header(3, -1, 8, DIB_COMPRESSION_RLE8);
    EXPECT_EQ(SetDibBitsToBitmap(bitmap, &rle, bits.data(), bits.size()), 0);
    DibInfo twoBit = Header(3, -1, 2);
    EXPECT_EQ(SetDibBitsToBitmap(bitmap, &twoBit, bits.data(), bits.size()), 0);
    DeleteDibBitmap(bitmap);
    // A width of zero yields no bitmap, so there is nothing to delete.
    DibInfo bad = Header(0, 1, 24);
    EXPECT_EQ(CreateDIBSection(&bad), nullptr);
}

TEST(DibConversion, EightBitTargetsTakeTheNearestColourOrTheSameIndex) {
    DibInfo target = Header(3, -1, 8);
    for (int i = 0; i < 256; ++i) target.colors[i] = 0x000000;
    target.colors[1] = 0xFF0000;
    target.colors[2] = 0x0000FF;
    // The duplicate shows two things: a colour search settles on the lower entry, 1, while a
    // direct index copy keeps 3.
    target.colors[3] = 0xFF0000;  // the same colour as entry 1
    DibBitmap* bitmap = CreateDIBSection(&target);
    DibInfo source = Header(3, -1, 24);
    // Blue comes first: the pixels are 0xF00010, 0x1000F0 and black, nearest to entries 1, 2 and
    // 0, followed by three padding bytes.
    std::vector<uint8_t> bits = {0x10, 0x00, 0xF0, 0xF0, 0x00, 0x10, 0x00, 0x00, 0x00, 0, 0, 0};
    ASSERT_EQ(SetDibBitsToBitmap(bitmap, &source, bits.data(), bits.size()), 1);
    DibBitmapInfo info{};
    GetDibBitmapInfo(bitmap, &info);
    EXPECT_EQ(info.bits[0], 1);
    EXPECT_EQ(info.bits[1], 2);
    EXPECT_EQ(info.bits[2], 0);
    // From an 8-bit source with the same table, indices pass unchanged (3 stays 3).
    std::vector<uint8_t> indices = {3, 1, 2, 0};
    // The target's own header serves as the source, so both tables match. A search by colour would
    // turn index 3 into 1. The new pixels are read through the same info.bits, which points at the
    // bitmap's storage.
    ASSERT_EQ(SetDibBitsToBitmap(bitmap, &target, indices.data(), indices.size()), 1);
    EXPECT_EQ(info.bits[0], 3);
    EXPECT_EQ(info.bits[1], 1);
    DeleteDibBitmap(bitmap);
}

}  // namespace zb
