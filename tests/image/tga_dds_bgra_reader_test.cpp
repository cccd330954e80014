// The TGA, DDS and BGRA readers: every type and orientation, mip levels,
// format codes and masks, 16-bit channels, and damaged files refused.
#include <gtest/gtest.h>

#include <cstring>

#include "core/memory.h"
#include "tests/image/image_test_support.h"

namespace zb {
using namespace codec;

namespace {
// Builds image files in memory from fixtures, decodes them through ReadBytes and compares size,
// pitch, masks and pixel bytes with values worked out here. ReadBytes also names the reader that
// took the file, which several tests check. Damaged files go straight to one reader through
// ExpectRefused, usually as a good file with one edit. A successful read fills a RasterImage,
// which the test hands to ReleaseImage before reading into it again. The TGA tests share the 3 x 2
// size below; its sides differ, so swapped axes or a wrong row length show up.
constexpr int kW = 3, kH = 2;

// The bytes of pixel (x, y) at a working depth of 16, 24 or 32 bits.
Bytes PixelBytes(int x, int y, int depth) {
    uint32_t v;
    // The 16-bit form packs five bits a channel under a set top bit. The factors keep each channel
    // below 32 for this image size: pixel (2, 1) has 19, 15 and 5, giving 0xCDE5. A larger kW or
    // kH could spill one channel into the next.
    if (depth == 16)
        v = 0x8000u | static_cast<uint32_t>((x * 9 + 1) << 10 | (y * 13 + 2) << 5 | (x + y * 3));
    else
        v = static_cast<uint32_t>((x * 70 + 3) << 16 | (y * 90 + 7) << 8 | (x * 11 + y * 17 + 1)) | (0x80u + x + 4 * y)
                                                                                                        << 24;
    Bytes b(depth / 8);
    // At depth 24 the loop stops after three bytes, so the alpha in the top byte of v is dropped.
    for (int i = 0; i < depth / 8; ++i) b[i] = static_cast<uint8_t>(v >> (8 * i));
    return b;
}

// File order of the pixels under a descriptor: bit 4 right to left, bit 5 clear bottom-up.
std::vector<std::pair<int, int>> StoredOrder(int descriptor) {
    std::vector<std::pair<int, int>> order;
    bool rightToLeft = descriptor & 0x10, bottomUp = !(descriptor & 0x20);
    for (int r = 0; r < kH; ++r)
        for (int c = 0; c < kW; ++c) order.push_back({rightToLeft ? kW - 1 - c : c, bottomUp ? kH - 1 - r : r});
    return order;
}

// Expects the top row first whatever order the file used, and rows packed without padding: a
// 24-bit row is 9 bytes, not 12. The ASSERT lines leave only this helper, so the calling test
// carries on and still releases the image. They also keep the pixel loop from reading an image of
// the wrong size.
void ExpectPixels(const RasterImage& image, int depth, const std::string& name) {
    ASSERT_EQ(image.width, kW) << name;
    ASSERT_EQ(image.height, kH) << name;
    ASSERT_EQ(image.colorData.depth, depth) << name;
    ASSERT_EQ(image.pitch, kW * depth / 8) << name;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            Bytes expected = PixelBytes(x, y, depth);
            EXPECT_EQ(memcmp(image.pixels + y * image.pitch + x * depth / 8, expected.data(), expected.size()), 0)
                << name << " at " << x << "," << y;
        }
}
}  // namespace

// Runs 4 types x 3 depths x 4 orientations x 2 footer states, 96 files in all. Types 9 and 10 are
// the run-length forms of the colour-mapped type 1 and the true-colour type 2, so the same stored
// values serve both and only the packing differs.
TEST(TgaReader, EveryTypeDepthAndOrientationComesOutTopRowFirst) {
    for (int type : {1, 2, 9, 10}) {
        for (int depth : {16, 24, 32}) {
            for (int descriptor : {0x00, 0x10, 0x20, 0x30}) {
                for (bool footer : {false, true}) {
                    TgaFixture fixture;
                    fixture.type = type;
                    fixture.width = kW;
                    fixture.height = kH;
                    // The low four bits of the descriptor count the alpha bits of a pixel. Only
                    // the 32-bit files declare any, which is why only they are expected to come
                    // out with an alpha mask.
                    fixture.descriptor = descriptor | (depth == 32 ? 8 : 0);
                    fixture.footer = footer;
                    // The id sits between the header and the colour map or pixels, so a reader
                    // that did not skip its two bytes would start decoding too early.
                    fixture.id = {'i', 'd'};
                    Bytes values;
                    int valueBytes = depth / 8;
                    if (type == 1 || type == 9) {
                        // Indices from 2 on into a map whose first entry is 2.
                        fixture.colorMapType = 1;
                        fixture.pixelBits = 8;
                        fixture.mapFirst = 2;
                        fixture.mapLength = kW * kH;
                        fixture.mapEntryBits = depth;
                        // Only the indices follow the stored order. Pixel (1, 1) gets index 2 + 3
                        // + 1 = 6; less the map's first index of 2 that is entry 4, which the loop
                        // below fills with pixel (4 % 3, 4 / 3) = (1, 1).
                        for (auto [x, y] : StoredOrder(descriptor))
                            values.push_back(static_cast<uint8_t>(2 + y * kW + x));
                        for (int i = 0; i < kW * kH; ++i) {
                            Bytes entry = PixelBytes(i % kW, i / kW, depth);
                            fixture.colorMap.insert(fixture.colorMap.end(), entry.begin(), entry.end());
                        }
                        // Run-length packets count stored values, and here a stored value is a
                        // one-byte index, however wide the map entries are.
                        valueBytes = 1;
                    } else {
                        fixture.pixelBits = depth;
                        for (auto [x, y] : StoredOrder(descriptor)) {
                            Bytes p = PixelBytes(x, y, depth);
                            values.insert(values.end(), p.begin(), p.end());
                        }
                    }
                    fixture.data = type >= 9 ? EncodeTgaRle(values, valueBytes) : values;
                    RasterImage image{};
                    const char* reader = nullptr;
                    std::string name = "type " + std::to_string(type) + " depth " + std::to_string(depth) +
                                       " descriptor " + std::to_string(descriptor) + (footer ? " footer" : "");
                    ASSERT_EQ(ReadBytes(MakeTga(fixture), &image, &reader), 0) << name;
                    EXPECT_STREQ(reader, "TGA");
                    ExpectPixels(image, depth, name);
                    EXPECT_EQ(image.colorData.alphaMask, depth == 32 ? 0xFF000000u : 0u);
                    // The files with 16-bit colours declare no alpha bits, so their top bit, set
                    // in each value from PixelBytes, has to be reported as spare and not as alpha.
                    EXPECT_EQ(image.colorData.spareMask, depth == 16 ? 0x8000u : 0u);
                    ReleaseImage(&image);
                }
            }
        }
    }
}

TEST(TgaReader, RunLengthDataEndingAtTheFileEndDecodesCompletely) {
    // One run packet of all six pixels and nothing after it: no footer, no slack.
    TgaFixture fixture;
    fixture.type = 10;
    fixture.width = kW;
    fixture.height = kH;
    fixture.pixelBits = 24;
    // A packet byte with its top bit set is a run, and its low seven bits hold the length less
    // one: 0x85 repeats the next three bytes 5 + 1 = 6 times, the whole 3 x 2 image.
    fixture.data = {0x85, 0x11, 0x22, 0x33};
    RasterImage image{};
    ASSERT_EQ(ReadBytes(MakeTga(fixture), &image), 0);
    // Looks at the third byte of each pixel, the last one the packet supplies. The flat index
    // works because the 9-byte rows have no padding; i = 5 reads byte 17, the last of the image.
    for (int i = 0; i < kW * kH; ++i) EXPECT_EQ(image.pixels[3 * i + 2], 0x33) << i;
    ReleaseImage(&image);
}

TEST(TgaReader, DamagedFilesAreRefused) {
    // Starts from the good single-run file of the test above and lets each case change only what
    // it names.
    auto make = [](auto edit) {
        TgaFixture fixture;
        fixture.type = 10;
        fixture.width = kW;
        fixture.height = kH;
        fixture.pixelBits = 24;
        fixture.data = {0x85, 1, 2, 3};
        edit(fixture);
        return MakeTga(fixture);
    };
    struct Case {
        const char* name;
        Bytes file;
    };
    const Case cases[] = {
        {"run past the pixel count", make([](TgaFixture& s) {
             // 0x86 asks for seven pixels where the image has six.
             s.data = {0x86, 1, 2, 3};
         })},
        {"literal past the pixel count", make([](TgaFixture& s) { s.data = {0x84, 1, 2, 3, 0x01, 4, 5, 6, 7, 8, 9}; })},
        {"run data cut short", make([](TgaFixture& s) {
             // The run needs three colour bytes and gets two.
             s.data = {0x85, 1, 2};
         })},
        {"literal data cut short", make([](TgaFixture& s) { s.data = {0x05, 1, 2, 3, 4, 5, 6}; })},
        {"too few packets", make([](TgaFixture& s) {
             // 0x82 covers three of the six pixels and no packet follows for the rest.
             s.data = {0x82, 1, 2, 3};
         })},
        {"raw data cut short", make([](TgaFixture& s) {
             s.type = 2;
             // One byte less than the 18 that six 24-bit pixels take.
             s.data = Bytes(kW * kH * 3 - 1, 7);
         })},
        {"colour map past entry 255", make([](TgaFixture& s) {
             s.type = 1;
             s.colorMapType = 1;
             s.pixelBits = 8;
             // Entries 250 to 259 run past 255, the highest index eight bits can hold. The pixels
             // all use 250, which the map does contain, so it is the range of the map that must
             // cause the refusal, not an index outside it.
             s.mapFirst = 250;
             s.mapLength = 10;
             s.mapEntryBits = 24;
             s.colorMap = Bytes(30, 1);
             s.data = Bytes(kW * kH, 250);
         })},
        {"16-bit indices", make([](TgaFixture& s) {
             s.type = 1;
             s.colorMapType = 1;
             s.pixelBits = 16;
             s.mapLength = 1;
             s.mapEntryBits = 24;
             s.colorMap = Bytes(3, 1);
             // Map and data are complete for two-byte indices and each index is 0, the one entry
             // present, so only the index width is left to refuse.
             s.data = Bytes(kW * kH * 2, 0);
         })},
        {"x origin", make([](TgaFixture& s) { s.xOrigin = 1; })},
        {"y origin", make([](TgaFixture& s) { s.yOrigin = 1; })},
        {"width 8193", make([](TgaFixture& s) { s.width = 8193; })},
        {"height 0", make([](TgaFixture& s) { s.height = 0; })},
        {"depth 8 true colour", make([](TgaFixture& s) { s.pixelBits = 8; })},
        {"type 3 (grey)", make([](TgaFixture& s) { s.type = 3; })},
        {"type 11", make([](TgaFixture& s) { s.type = 11; })},
        {"header cut short", Bytes(17, 0)},
    };
    // ReadTgaImage is called directly, so the result is this reader's own verdict on the file. The
    // last case is 17 zero bytes, one short of the 18-byte TGA header.
    for (const Case& c : cases) ExpectRefused(ReadTgaImage, c.file, c.name);
}

// Checks that block data is kept as stored, with no pitch, and that levels are counted only when
// both the header flag 0x20000 and the capability 0x400000 are set. Without either one, a mip
// count of 4 is expected to give 0 levels.
TEST(DdsReader, BlockDataKeepsItsMipLevels) {
    struct Case {
        const char* name;
        const char* fourCC;
        int width, height;
        uint32_t flags, caps, mipCount;
        int blockFormat, depth, mips;
        // Size of the stored levels together. A level takes its sides divided by 4 and rounded up,
        // times 8 bytes a block for DXT1 and 16 for the others: 12 x 1 in DXT3 is 3 blocks or 48
        // bytes, and its 6 x 1 level is 2 blocks or 32.
        size_t bytes;
    };
    const Case cases[] = {
        {"DXT1 8x8, 4 levels", "DXT1", 8, 8, 0x21007, 0x401008, 4, 1, 4, 4, 32 + 8 + 8 + 8},
        {"DXT1 without the mip-map capability", "DXT1", 8, 8, 0x21007, 0x1008, 4, 1, 4, 0, 32},
        {"DXT1 without the mip-count flag", "DXT1", 8, 8, 0x1007, 0x401008, 4, 1, 4, 0, 32},
        {"DXT3 8x4", "DXT3", 8, 4, 0x1007, 0x1000, 0, 3, 8, 0, 32},
        {"DXT5 16x16, 3 levels", "DXT5", 16, 16, 0x21007, 0x401008, 3, 5, 8, 3, 256 + 64 + 16},
        {"DXT2 4x4", "DXT2", 4, 4, 0x1007, 0x1000, 0, 2, 8, 0, 16},
        // More levels than halvings to one pixel: cut to the three a 4 x 4 surface can have.
        {"DXT1 4x4 claiming 1000 levels", "DXT1", 4, 4, 0x21007, 0x401008, 1000, 1, 4, 3, 24},
        {"DXT4 4x4", "DXT4", 4, 4, 0x1007, 0x1000, 0, 4, 8, 0, 16},
        // Sides that are not multiples of 4 take whole blocks, per level too: 2 x 2, then 1, then 1.
        {"DXT1 6x5, 3 levels", "DXT1", 6, 5, 0x21007, 0x401008, 3, 1, 4, 3, 32 + 8 + 8},
        {"DXT5 2x2", "DXT5", 2, 2, 0x1007, 0x1000, 0, 5, 8, 0, 16},
        {"DXT3 12x1, 2 levels", "DXT3", 12, 1, 0x21007, 0x401008, 2, 3, 8, 2, 48 + 32},
    };
    for (const Case& c : cases) {
        DdsFixture fixture;
        fixture.width = c.width;
        fixture.height = c.height;
        fixture.flags = c.flags;
        fixture.caps = c.caps;
        fixture.mipCount = c.mipCount;
        fixture.fourCC = FourCCCode(c.fourCC);
        fixture.data.resize(c.bytes);
        // The pattern repeats only after 256 bytes, so a shifted copy does not match.
        for (size_t i = 0; i < c.bytes; ++i) fixture.data[i] = static_cast<uint8_t>(i * 7);
        fixture.data.push_back(0xEE);  // one byte beyond the levels is never read
        RasterImage image{};
        const char* reader = nullptr;
        ASSERT_EQ(ReadBytes(MakeDds(fixture), &image, &reader), 0) << c.name;
        EXPECT_STREQ(reader, "DDS");
        EXPECT_EQ(static_cast<int>(image.colorData.blockFormat), c.blockFormat) << c.name;
        EXPECT_EQ(image.colorData.depth, c.depth) << c.name;
        EXPECT_EQ(image.mipCount, c.mips) << c.name;
        EXPECT_EQ(image.pitch, 0) << c.name;
        EXPECT_EQ(GetMemoryBlockCount() > 0, true);
        // The last byte of the smallest level must sit at the same offset as in the file, which
        // shows the levels were kept together and in full. For the first case that is byte 55,
        // with the value 385 - 256 = 129.
        EXPECT_EQ(image.pixels[c.bytes - 1], static_cast<uint8_t>((c.bytes - 1) * 7)) << c.name;
        ReleaseImage(&image);
    }
}

// A surface may state its layout as a number in the FourCC field (pixel flag 0x4) or as a bit
// count with channel masks (flag 0x40, plus 0x1 for alpha). Both ways must end in the same fields:
// depth, pitch and masks.
TEST(DdsReader, UncompressedSurfacesFromFormatCodesAndMasks) {
    struct Case {
        const char* name;
        uint32_t pixelFlags, fourCC, bitCount;
        uint32_t masks[4];
        uint32_t flags, pitch;
        // The expected pitch is the plain row size, such as 4 pixels x 3 bytes = 12, unless header
        // flag 0x8 declares a larger one: the second case has 16-byte rows but keeps its pitch of
        // 20.
        int depth, expectedPitch;
        uint32_t red, alpha;
    };
    // The last case has red in the lowest byte, the reverse of the one before it, so the masks
    // must come from the file and not from an assumed channel order.
    const Case cases[] = {
        {"code 23 (R5G6B5)", 0x4, 23, 0, {0, 0, 0, 0}, 0x1007, 0, 16, 8, 0xF800, 0},
        {"code 21 with a pitch", 0x4, 21, 0, {0, 0, 0, 0}, 0x100F, 20, 32, 20, 0xFF0000, 0xFF000000},
        {"code 27 (R3G3B2)", 0x4, 27, 0, {0, 0, 0, 0}, 0x1007, 0, 8, 4, 0xE0, 0},
        {"RGB masks", 0x40, 0, 24, {0xFF0000, 0xFF00, 0xFF, 0}, 0x1007, 0, 24, 12, 0xFF0000, 0},
        {"RGB with alpha pixels",
         0x41,
         0,
         32,
         {0xFF, 0xFF00, 0xFF0000, 0xFF000000},
         0x1007,
         0,
         32,
         16,
         0xFF,
         0xFF000000},
    };
    for (const Case& c : cases) {
        DdsFixture fixture;
        fixture.width = 4;
        fixture.height = 2;
        fixture.pixelFlags = c.pixelFlags;
        fixture.fourCC = c.fourCC;
        fixture.bitCount = c.bitCount;
        memcpy(fixture.masks, c.masks, sizeof(fixture.masks));
        fixture.flags = c.flags;
        fixture.pitch = c.pitch;
        // Two rows at the full pitch, so any padding after a row is present in the file too.
        fixture.data.assign(static_cast<size_t>(c.expectedPitch) * 2, 0x5C);
        RasterImage image{};
        ASSERT_EQ(ReadBytes(MakeDds(fixture), &image), 0) << c.name;
        EXPECT_EQ(image.colorData.depth, c.depth) << c.name;
        EXPECT_EQ(image.pitch, c.expectedPitch) << c.name;
        EXPECT_EQ(image.colorData.redMask, c.red) << c.name;
        EXPECT_EQ(image.colorData.alphaMask, c.alpha) << c.name;
        EXPECT_EQ(image.colorData.blockFormat, 0u);
        ReleaseImage(&image);
    }
    // A huge mip count is cut to the levels down to one pixel: 4 x 2, 2 x 1 and 1 x 1 pixels of 2 bytes.
    DdsFixture fixture;
    fixture.width = 4;
    fixture.height = 2;
    fixture.fourCC = 23;
    fixture.flags = 0x21007;
    fixture.caps = 0x401008;
    fixture.mipCount = 0x7FFFFFFF;
    fixture.data.assign(16 + 4 + 2, 1);
    RasterImage image{};
    ASSERT_EQ(ReadBytes(MakeDds(fixture), &image), 0);
    EXPECT_EQ(image.mipCount, 3);
    ReleaseImage(&image);
    // The three levels need 22 bytes. Cutting the count to what the surface can have does not
    // excuse missing data, so 21 must be refused.
    fixture.data.resize(21);
    ExpectRefused(ReadDdsImage, MakeDds(fixture), "mip levels one byte short");
}

// Level i of a side that is not a power of two is max(1, side >> i), not a quarter of the level before.
TEST(DdsReader, UncompressedMipLevelsHalveEachSide) {
    struct Case {
        const char* name;
        int width, height;
        uint32_t mipCount;
        // Exact size at 4 bytes a pixel. 5 x 3 halves to 2 x 1 and then 1 x 1, so 15 + 2 + 1
        // pixels; taking quarters would give 3 pixels for the second level.
        size_t bytes;
    };
    const Case cases[] = {
        {"5x3, 3 levels", 5, 3, 3, (15 + 2 + 1) * 4},
        {"7x1, 3 levels", 7, 1, 3, (7 + 3 + 1) * 4},
        {"3x10, 4 levels", 3, 10, 4, (30 + 5 + 2 + 1) * 4},
    };
    for (const Case& c : cases) {
        DdsFixture fixture;
        fixture.width = c.width;
        fixture.height = c.height;
        fixture.fourCC = 21;
        fixture.flags = 0x21007;
        fixture.caps = 0x401008;
        fixture.mipCount = c.mipCount;
        fixture.data.assign(c.bytes, 0x33);
        RasterImage image{};
        ASSERT_EQ(ReadBytes(MakeDds(fixture), &image), 0) << c.name;
        EXPECT_EQ(image.mipCount, static_cast<int>(c.mipCount)) << c.name;
        ReleaseImage(&image);
        // The full size was accepted just above; refusing one byte less pins the reader's total to
        // the exact byte.
        fixture.data.pop_back();
        ExpectRefused(ReadDdsImage, MakeDds(fixture), std::string(c.name) + ", one byte short");
    }
}

// Writers often leave the linear size (or 0) where the pitch belongs: the row's own size stands in.
TEST(DdsReader, APitchSmallerThanARowIsTakenAsTheRow) {
    // A row is 4 pixels x 4 bytes = 16, so 15 and 16 test both sides of the limit, and 20 shows
    // that a larger pitch is kept as padding.
    for (uint32_t pitch : {0u, 4u, 15u, 16u, 20u}) {
        DdsFixture fixture;
        fixture.width = 4;
        fixture.height = 2;
        fixture.pixelFlags = 0x40;
        fixture.bitCount = 32;
        fixture.masks[0] = 0xFF0000;
        fixture.masks[1] = 0xFF00;
        fixture.masks[2] = 0xFF;
        fixture.flags = 0x100F;
        fixture.pitch = pitch;
        int expected = pitch < 16 ? 16 : static_cast<int>(pitch);
        fixture.data.assign(static_cast<size_t>(expected) * 2, 0x40);
        RasterImage image{};
        ASSERT_EQ(ReadBytes(MakeDds(fixture), &image), 0) << pitch;
        EXPECT_EQ(image.pitch, expected) << pitch;
        ReleaseImage(&image);
    }
}

// A block image of 6 x 5 pixels: two block rows of two, read as the blocks they are.
TEST(DdsReader, BlockDataOfOddSidesDecodesEveryBlockInPlace) {
    DdsFixture fixture;
    fixture.width = 6;
    fixture.height = 5;
    fixture.fourCC = FourCCCode("DXT1");
    for (uint16_t colour : {0xFFFF, 0xF800, 0x07E0, 0x001F}) {
        // Both end colours are the same, so each block decodes to one solid colour and a pixel
        // tells which block it came from.
        Bytes block = DxtColourBlock(colour, colour, {});
        fixture.data.insert(fixture.data.end(), block.begin(), block.end());
    }
    RasterImage image{};
    ASSERT_EQ(ReadBytes(MakeDds(fixture), &image), 0);
    EXPECT_EQ(image.width, 6);
    EXPECT_EQ(image.height, 5);
    EXPECT_EQ(PixelARGB(&image, 0, 0), 0xFFFFFFFFu);
    // The points lie next to block edges. (5, 3) is in column 5 / 4 = 1 and row 3 / 4 = 0, the
    // second block, red; (3, 4) is in column 0 and row 1, the third, green; (5, 4) is in the
    // fourth, blue.
    EXPECT_EQ(PixelARGB(&image, 5, 3), 0xFFFF0000u);
    EXPECT_EQ(PixelARGB(&image, 3, 4), 0xFF00FF00u);
    EXPECT_EQ(PixelARGB(&image, 5, 4), 0xFF0000FFu);
    ReleaseImage(&image);
}

TEST(DdsReader, DamagedFilesAreRefused) {
    // The unedited file is one complete level: 8 x 8 pixels in DXT1 are 2 x 2 blocks of 8 bytes,
    // 32 in all.
    auto make = [](auto edit) {
        DdsFixture fixture;
        fixture.width = 8;
        fixture.height = 8;
        fixture.fourCC = FourCCCode("DXT1");
        fixture.data.assign(32, 1);
        edit(fixture);
        return MakeDds(fixture);
    };
    struct Case {
        const char* name;
        Bytes file;
    };
    const Case cases[] = {
        {"data shorter than the level", make([](DdsFixture& s) { s.data.resize(31); })},
        {"mip levels past the data", make([](DdsFixture& s) {
             s.flags = 0x21007;
             s.caps = 0x401008;
             // Four levels need 32 + 8 + 8 + 8 = 56 bytes and the file still has 32.
             s.mipCount = 4;
         })},
        {"a huge mip count", make([](DdsFixture& s) {
             s.flags = 0x21007;
             s.caps = 0x401008;
             // Even cut down to the four levels an 8 x 8 surface can have, the count asks for 56
             // bytes, so it is refused here although an excessive count with enough data is
             // accepted.
             s.mipCount = 0xFFFFFFFF;
         })},
        {"unknown FourCC", make([](DdsFixture& s) { s.fourCC = FourCCCode("ATI2"); })},
        {"code with other flags", make([](DdsFixture& s) {
             s.pixelFlags = 0x5;
             s.fourCC = 21;
         })},
        {"neither FourCC nor RGB", make([](DdsFixture& s) { s.pixelFlags = 0x200; })},
        {"RGB of 12 bits", make([](DdsFixture& s) {
             s.pixelFlags = 0x40;
             s.bitCount = 12;
         })},
        {"a 6x6 DXT1 short of its fourth block", make([](DdsFixture& s) {
             s.width = 6;
             s.height = 6;
             // Three blocks of 8 bytes. Counting 36 pixels at 4 bits would ask for just 18 bytes
             // and let this pass; rounding each side up to whole blocks asks for 32.
             s.data.resize(24);
         })},
        {"width 0", make([](DdsFixture& s) { s.width = 0; })},
        {"width beyond any image", make([](DdsFixture& s) { s.width = 0x10000000; })},
        {"description cut short", Bytes{'D', 'D', 'S', ' ', 124, 0, 0}},
    };
    for (const Case& c : cases) ExpectRefused(ReadDdsImage, c.file, c.name);
}

TEST(BgraReader, EightAndSixteenBitChannels) {
    std::vector<uint16_t> eight = {1, 2, 3, 4, 5, 6, 7, 8};
    RasterImage image{};
    const char* reader = nullptr;
    ASSERT_EQ(ReadBytes(MakeBgra(2, 1, 8, eight), &image, &reader), 0);
    EXPECT_STREQ(reader, "BGRA");
    EXPECT_EQ(image.pitch, 8);
    EXPECT_EQ(image.colorData.alphaMask, 0xFF000000u);
    // Eight-bit channels must arrive unchanged and in file order.
    for (int i = 0; i < 8; ++i) EXPECT_EQ(image.pixels[i], i + 1);
    ReleaseImage(&image);
    // Each 16-bit channel keeps its high byte.
    ASSERT_EQ(ReadBytes(MakeBgra(1, 1, 16, {0x1234, 0x5678, 0x9ABC, 0xDEF0}), &image), 0);
    EXPECT_EQ(image.pixels[0], 0x12);
    EXPECT_EQ(image.pixels[1], 0x56);
    EXPECT_EQ(image.pixels[2], 0x9A);
    EXPECT_EQ(image.pixels[3], 0xDE);
    // The bytes in memory run blue, green, red, alpha, so the packed value reads them backwards.
    // The high byte is taken without rounding: 0x9ABC gives 0x9A, not 0x9B.
    EXPECT_EQ(PixelARGB(&image, 0, 0), 0xDE9A5612u);
    ReleaseImage(&image);
}

TEST(BgraReader, DamagedFilesAreRefused) {
    Bytes good = MakeBgra(2, 2, 8, std::vector<uint16_t>(16, 9));
    // Overwrites one little-endian 32-bit word in a copy, so the good file stays intact for the
    // next case. The cases use the depth word at offset 4, the width at 8 and the height at 12.
    auto edited = [&](int offset, uint32_t value) {
        Bytes b = good;
        for (int i = 0; i < 4; ++i) b[offset + i] = static_cast<uint8_t>(value >> (8 * i));
        return b;
    };
    struct Case {
        const char* name;
        Bytes file;
    };
    // The overflow case has a width of 0x40000001. Times 2 rows and 4 bytes that is 0x200000008,
    // which 32 bits would cut to 8, less than the 16 pixel bytes present, so the size has to be
    // checked without wrapping. The short 16-bit case holds 15 channel values where 2 x 2 pixels
    // need 16.
    const Case cases[] = {
        {"depth word", edited(4, 0x08080810)},
        {"pixels short", Bytes(good.begin(), good.end() - 1)},
        {"16-bit pixels short", Bytes(MakeBgra(2, 2, 16, std::vector<uint16_t>(15, 9)))},
        {"width 0", edited(8, 0)},
        {"negative height", edited(12, 0xFFFFFFFF)},
        {"overflowing size", edited(8, 0x40000001)},
    };
    for (const Case& c : cases) ExpectRefused(ReadBgraImage, c.file, c.name);
}

}  // namespace zb
