// The PNG and JPEG readers (through libpng and libjpeg), the reader chain,
// and the loaders: files, memory blocks, mirroring and "_a" companions.
#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
// clang-format off
#include <jpeglib.h>
// clang-format on

#include "core/memory.h"
#include "tests/image/image_test_support.h"

namespace zb {
using namespace codec;

namespace {
// Three pixels is an awkward width: 24-bit rows take 9 bytes and four-bit rows end in half a byte,
// so a reader that aligned its rows or lost the odd pixel would show up in the pitch or pixel
// checks.
constexpr int kW = 3, kH = 2;

// Calls pixel row by row from the top and joins the results with no padding between rows. The size
// check doesn't stop the helper, so a wrong pixel size is reported but the rows are still built.
Bytes RowsOf(int bytesPerPixel, const std::function<std::vector<uint8_t>(int, int)>& pixel) {
    Bytes rows;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            std::vector<uint8_t> p = pixel(x, y);
            EXPECT_EQ(static_cast<int>(p.size()), bytesPerPixel);
            rows.insert(rows.end(), p.begin(), p.end());
        }
    return rows;
}

// The three channels differ from each other at each of the six pixels, so swapped channels can't
// pass unnoticed. Nothing overflows a byte: the last pixel (2,1) gives red 170, green 122 and blue
// 130, which Rgb packs as 0xAA7A82.
uint8_t Red(int x, int) { return static_cast<uint8_t>(x * 80 + 10); }
uint8_t Green(int x, int y) { return static_cast<uint8_t>(y * 100 + x + 20); }
uint8_t Blue(int x, int y) { return static_cast<uint8_t>(x * 30 + y * 40 + 30); }
uint32_t Rgb(int x, int y) { return static_cast<uint32_t>(Red(x, y) << 16 | Green(x, y) << 8 | Blue(x, y)); }

// A PNG chunk with its CRC, for hand-made damage.
void SetChunkCrc(Bytes* png, size_t chunkStart) {
    // A chunk is a big-endian length, a four-byte type, the data and the CRC. The length counts
    // the data alone, so the whole chunk must already be in the buffer for the offsets below to
    // hold.
    uint32_t length =
        (*png)[chunkStart] << 24 | (*png)[chunkStart + 1] << 16 | (*png)[chunkStart + 2] << 8 | (*png)[chunkStart + 3];
    // The CRC covers the type and the data but not the length field, hence the start at +4 and the
    // four extra bytes. For a header chunk at offset 8 with 13 data bytes it runs over 17 bytes
    // from offset 12, and the result goes to offsets 29 to 32.
    uLong crc = crc32(0, png->data() + chunkStart + 4, length + 4);
    for (int i = 0; i < 4; ++i) (*png)[chunkStart + 8 + length + i] = static_cast<uint8_t>(crc >> (24 - 8 * i));
}

// libjpeg's own decoding of the same bytes (red, green, blue).
Bytes DecodeWithLibjpeg(const Bytes& file, int* components) {
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr error;
    // The error manager has to be in place before the decompressor is created, because creation
    // can already report errors. The standard one ends the process on a fatal error, so this
    // helper is for intact files.
    cinfo.err = jpeg_std_error(&error);
    jpeg_create_decompress(&cinfo);
    // libjpeg reads straight from the caller's bytes, so the file must stay alive until decoding
    // is finished.
    jpeg_mem_src(&cinfo, file.data(), file.size());
    jpeg_read_header(&cinfo, TRUE);
    jpeg_start_decompress(&cinfo);
    *components = cinfo.output_components;
    // The output dimensions are valid once decompression has started, so the buffer can't be sized
    // earlier. Rows are packed with no alignment, which lets the caller compare by a plain running
    // index.
    Bytes out(static_cast<size_t>(cinfo.output_width) * cinfo.output_height * cinfo.output_components);
    while (cinfo.output_scanline < cinfo.output_height) {
        // The row address comes from output_scanline, which jpeg_read_scanlines advances. It must
        // therefore be worked out again before each call.
        JSAMPROW row = out.data() + static_cast<size_t>(cinfo.output_scanline) * cinfo.output_width * *components;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return out;
}
}  // namespace

// Each case pairs a PNG built in memory with the layout and colours the reader should produce. The
// file goes through the whole reader chain, so the test also shows that the PNG reader is the one
// that takes it.
TEST(PngReader, ColourTypesLoadIntoTheirFormats) {
    std::vector<std::array<uint8_t, 3>> palette;
    for (int i = 0; i < 16; ++i) palette.push_back({static_cast<uint8_t>(i * 16), static_cast<uint8_t>(255 - i), 7});
    // The top row uses entries 0, 1, 2 and the bottom row 5, 6, 7. With transparency given for the
    // first four entries, one picture covers both listed and unlisted ones.
    auto paletteIndex = [](int x, int y) { return (x + 5 * y) & 15; };
    auto grey = [](int x, int y) { return static_cast<uint8_t>(x * 100 + y * 20); };
    struct Case {
        const char* name;
        PngFixture fixture;
        int depth, pitch;
        bool palette, alpha;
        std::function<uint32_t(int, int)> argb;  // what GetImagePixel gives
    };
    auto fixture = [](int colourType, int bitDepth, Bytes rows) {
        PngFixture s;
        s.width = kW;
        s.height = kH;
        s.colourType = colourType;
        s.bitDepth = bitDepth;
        s.rows = std::move(rows);
        return s;
    };
    Bytes rgb = RowsOf(3, [](int x, int y) { return std::vector<uint8_t>{Red(x, y), Green(x, y), Blue(x, y)}; });
    Bytes rgba = RowsOf(4, [](int x, int y) {
        return std::vector<uint8_t>{Red(x, y), Green(x, y), Blue(x, y), static_cast<uint8_t>(x * 50 + y)};
    });
    // PNG stores 16-bit samples with the high byte first. The low bytes 0x77, 0x88 and 0x99 are
    // filler that must not reach the result: the expected colour is built from the high bytes.
    Bytes rgb16 = RowsOf(
        6, [](int x, int y) { return std::vector<uint8_t>{Red(x, y), 0x77, Green(x, y), 0x88, Blue(x, y), 0x99}; });
    // Four-bit indices, two per byte, rows padded to whole bytes.
    Bytes indices4;
    for (int y = 0; y < kH; ++y) {
        // The left pixel sits in the high half of the byte. The rows come out as 0x01 0x20 and
        // 0x56 0x70, where the last half byte is padding.
        indices4.push_back(static_cast<uint8_t>(paletteIndex(0, y) << 4 | paletteIndex(1, y)));
        indices4.push_back(static_cast<uint8_t>(paletteIndex(2, y) << 4));
    }
    Bytes grey8 = RowsOf(1, [&](int x, int y) { return std::vector<uint8_t>{grey(x, y)}; });
    Bytes greyAlpha = RowsOf(2, [&](int x, int y) { return std::vector<uint8_t>{grey(x, y), 99}; });
    // The low byte 0xAB shows whether samples are cut or rounded. The first pixel is 0x00AB, or
    // 171; scaled by 1/257 and rounded it would become 1, but the test expects 0, so the low byte
    // has to be dropped.
    Bytes grey16 = RowsOf(2, [&](int x, int y) { return std::vector<uint8_t>{grey(x, y), 0xAB}; });
    Bytes grey1 = {0xA0, 0x40};  // 1,0,1 / 0,1,0
    // The order matters: the lines after the table set extra fixture fields by index, so a case
    // inserted in the middle would shift them onto the wrong entries.
    Case cases[] = {
        {"RGB", fixture(2, 8, rgb), 24, 9, false, false, [](int x, int y) { return Rgb(x, y); }},
        {"RGBA", fixture(6, 8, rgba), 32, 12, false, true,
         [](int x, int y) { return static_cast<uint32_t>(x * 50 + y) << 24 | Rgb(x, y); }},
        {"RGB 16-bit", fixture(2, 16, rgb16), 24, 9, false, false, [](int x, int y) { return Rgb(x, y); }},
        {"palette of 16, 4-bit", fixture(3, 4, indices4), 8, 3, true, false,
         [&](int x, int y) {
             auto c = palette[paletteIndex(x, y)];
             return static_cast<uint32_t>(c[0] << 16 | c[1] << 8 | c[2]);
         }},
        {"palette with tRNS", fixture(3, 4, indices4), 32, 12, false, true,
         [&](int x, int y) {
             // Entries past the end of the transparency list are opaque. Pixel (1,0) has index 1,
             // so its alpha is 60 and its colour 16, 254, 7, which makes 0x3C10FE07; the bottom
             // row, with indices 5 to 7, gets alpha 255.
             int i = paletteIndex(x, y);
             auto c = palette[i];
             return static_cast<uint32_t>((i < 4 ? i * 60 : 255) << 24 | c[0] << 16 | c[1] << 8 | c[2]);
         }},
        {"grey", fixture(0, 8, grey8), 8, 3, true, false, [&](int x, int y) { return grey(x, y) * 0x010101u; }},
        {"grey 1-bit", fixture(0, 1, grey1), 8, 3, true, false,
         [](int x, int y) { return (x + y) % 2 ? 0u : 0xFFFFFFu; }},
        {"grey 16-bit", fixture(0, 16, grey16), 8, 3, true, false,
         [&](int x, int y) { return grey(x, y) * 0x010101u; }},
        {"grey with alpha: alpha not kept", fixture(4, 8, greyAlpha), 16, 6, false, false,
         [&](int x, int y) { return grey(x, y) * 0x010101u; }},
        {"grey with tRNS: no transparency", fixture(0, 8, grey8), 16, 6, false, false,
         [&](int x, int y) { return grey(x, y) * 0x010101u; }},
        {"RGB interlaced", fixture(2, 8, rgb), 24, 9, false, false, [](int x, int y) { return Rgb(x, y); }},
    };
    cases[3].fixture.palette = palette;
    cases[4].fixture.palette = palette;
    // These are the values i * 60 that the expected colours of this case use for indices 0 to 3.
    cases[4].fixture.paletteAlpha = {0, 60, 120, 180};
    // The key matches a real pixel, since grey(0,1) is 20. The case would prove little if no pixel
    // had the transparent value.
    cases[9].fixture.greyKey = 20;
    cases[10].fixture.interlaced = true;
    for (const Case& c : cases) {
        Bytes file = MakePng(c.fixture);
        ASSERT_FALSE(file.empty()) << c.name;
        RasterImage image{};
        const char* reader = nullptr;
        ASSERT_EQ(ReadBytes(file, &image, &reader), 0) << c.name;
        EXPECT_STREQ(reader, "PNG");
        EXPECT_EQ(image.colorData.depth, c.depth) << c.name;
        EXPECT_EQ(image.pitch, c.pitch) << c.name;
        EXPECT_EQ(IsPaletteLayout(&image.colorData), c.palette) << c.name;
        EXPECT_EQ(image.colorData.alphaWidth != 0, c.alpha) << c.name;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                uint32_t expected = c.argb(x, y);
                uint32_t got = PixelARGB(&image, x, y);
                // Without an alpha channel the top byte says nothing about the picture, so it is
                // left out of the comparison.
                if (!c.alpha) got &= 0xFFFFFF;
                EXPECT_EQ(got, expected) << c.name << " at " << x << "," << y;
            }
        if (std::string(c.name) == "palette of 16, 4-bit") {
            // The file defines 16 colours, but the image palette has 256 entries. The remaining
            // ones must be zero rather than left with whatever the memory held.
            for (int i = 16; i < 256; ++i) {
                const PaletteEntry& e = image.colorData.palette[i];
                EXPECT_EQ(e.red | e.green | e.blue | e.fourth, 0) << i;
            }
        }
        // Both 16-bit cases keep the grey in the low byte, and the red and blue masks both select
        // it. The high byte is marked as spare instead of alpha, which is why alphaWidth is zero
        // for them.
        if (c.depth == 16) {
            EXPECT_EQ(image.colorData.spareMask, 0xFF00u);
            EXPECT_EQ(image.colorData.redMask, 0xFFu);
            EXPECT_EQ(image.colorData.blueMask, 0xFFu);
        }
        ReleaseImage(&image);
    }
}

TEST(PngReader, DamagedFilesAreRefused) {
    PngFixture fixture;
    fixture.width = 64;
    fixture.height = 64;
    fixture.colourType = 2;
    fixture.rows.resize(64 * 64 * 3);
    for (size_t i = 0; i < fixture.rows.size(); ++i) fixture.rows[i] = static_cast<uint8_t>(i * 31 + i / 7);
    Bytes good = MakePng(fixture);
    Bytes badCrc = good;
    // The header data starts at offset 16: 8 bytes of signature, 4 of length and 4 of type. Offset
    // 20 is the top byte of the height, changed here while the stored CRC stays as it was.
    badCrc[20] ^= 1;  // inside IHDR
    Bytes wide = good;
    wide[16] = 0;
    wide[17] = 1;  // width 65536 with a valid CRC
    wide[18] = 0;
    wide[19] = 0;
    // With the CRC made valid again for the header chunk at offset 8, the checksum can't be the
    // reason for refusal, and the width itself has to be rejected.
    SetChunkCrc(&wide, 8);
    struct Case {
        const char* name;
        Bytes file;
    };
    const Case cases[] = {
        {"cut in the image data", Bytes(good.begin(), good.begin() + good.size() / 2)},
        {"cut before the end chunk", Bytes(good.begin(), good.end() - 12)},
        {"signature only", Bytes(good.begin(), good.begin() + 8)},
        {"header CRC", badCrc},
        {"wider than any image", wide},
    };
    for (const Case& c : cases) ExpectRefused(ReadPngImage, c.file, c.name);
}

// JPEG is lossy, so the source pixels can't serve as the expected result. The reader is held to
// what libjpeg itself decodes from the same file, byte for byte, for one and three components.
TEST(JpegReader, GreyAndColourMatchLibjpegOnTheSameBytes) {
    constexpr int kWidth = 37, kHeight = 21;  // not a multiple of the block size
    for (int components : {1, 3}) {
        Bytes pixels(static_cast<size_t>(kWidth) * kHeight * components);
        for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>((i * 7) ^ (i / 40));
        Bytes file = MakeJpeg(kWidth, kHeight, components, pixels);
        int referenceComponents = 0;
        Bytes reference = DecodeWithLibjpeg(file, &referenceComponents);
        ASSERT_EQ(referenceComponents, components);
        RasterImage image{};
        const char* reader = nullptr;
        ASSERT_EQ(ReadBytes(file, &image, &reader), 0);
        EXPECT_STREQ(reader, "JPEG");
        EXPECT_EQ(image.width, kWidth);
        EXPECT_EQ(image.height, kHeight);
        // That is 37 bytes per row for grey and 111 for colour. The comparison below depends on
        // it, because it walks both buffers with one index and no row offsets.
        EXPECT_EQ(image.pitch, kWidth * components);  // not aligned
        EXPECT_EQ(IsPaletteLayout(&image.colorData), components == 1);
        // Mismatches are counted and checked once, so a broken decoder gives one failure per
        // format instead of one for each of the 777 pixels.
        int wrong = 0;
        for (int i = 0; i < kWidth * kHeight; ++i) {
            if (components == 1) {
                wrong += image.pixels[i] != reference[i];
            } else {
                // Blue, green, red in the image; red, green, blue from libjpeg.
                wrong += image.pixels[3 * i] != reference[3 * i + 2] ||
                         image.pixels[3 * i + 1] != reference[3 * i + 1] || image.pixels[3 * i + 2] != reference[3 * i];
            }
        }
        EXPECT_EQ(wrong, 0) << components;
        ReleaseImage(&image);
    }
}

TEST(JpegReader, TruncatedDataKeepsWhatWasDecodedAndBrokenDataIsRefused) {
    Bytes pixels(64 * 64 * 3, 0x80);
    Bytes file = MakeJpeg(64, 64, 3, pixels);
    // Cut inside the entropy-coded data: the reader closes it with an end-of-image marker.
    RasterImage image{};
    fprintf(stderr, "(a libjpeg warning about premature end of data follows)\n");
    ASSERT_EQ(ReadBytes(Bytes(file.begin(), file.end() - 40), &image), 0);
    EXPECT_EQ(image.width, 64);
    ReleaseImage(&image);
    struct Case {
        const char* name;
        Bytes file;
    };
    Bytes noFrame = file;
    // The two bytes left are the start-of-image marker, with no frame header to take a size from.
    noFrame.resize(2);
    const Case cases[] = {
        {"start marker only", noFrame},
        {"cut inside the header", Bytes(file.begin(), file.begin() + 30)},
        {"marker garbage", Bytes{0xFF, 0xD8, 0xFF, 0x00, 0x12, 0x34}},
    };
    for (const Case& c : cases) ExpectRefused(ReadJpegImage, c.file, c.name);
}

TEST(ReaderChain, RefusesUnknownDataAndClearsTheImage) {
    struct Case {
        const char* name;
        Bytes file;
    };
    const Case cases[] = {
        {"empty", Bytes{}},
        {"text", Bytes{'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'}},
        {"Ogg page", Bytes{'O', 'g', 'g', 'S', 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        RasterImage image;
        // Filling the structure with junk makes the clearing visible. If the chain left a refused
        // image alone, pixels and width would still hold 0x5A bytes and the checks below would
        // fail.
        memset(&image, 0x5A, sizeof(image));
        int blocks = GetMemoryBlockCount();
        EXPECT_EQ(ReadBytes(c.file, &image), -1) << c.name;
        EXPECT_EQ(image.pixels, nullptr);
        EXPECT_EQ(image.width, 0);
        // An equal count before and after means that a refusal leaves no memory block behind.
        EXPECT_EQ(GetMemoryBlockCount(), blocks);
    }
}

TEST(LoadImageData, FilesMemoryBlocksAndMirroring) {
    BmpFixture fixture;
    fixture.width = 3;
    fixture.height = 1;
    fixture.pixels = PackBmpRows(3, 1, 24, false, [](int x, int) { return static_cast<uint32_t>(0x010101 * (x + 1)); });
    Bytes bmp = MakeBmp(fixture);
    ASSERT_TRUE(WriteBytesToFile("picture.bmp", bmp));
    RasterImage image{};
    ASSERT_EQ(LoadImageData("picture.bmp", nullptr, 0, 0, &image, 0), 0);
    EXPECT_EQ(RGB(&image, 0, 0), 0x010101u);
    ReleaseImage(&image);
    // Here the data comes from memory and the last argument asks for mirroring. The source row is
    // 0x010101, 0x020202, 0x030303, so the first and last pixels change places.
    ASSERT_EQ(LoadImageData(nullptr, bmp.data(), bmp.size(), 1, &image, 1), 0);
    EXPECT_EQ(RGB(&image, 0, 0), 0x030303u);
    EXPECT_EQ(RGB(&image, 2, 0), 0x010101u);
    ReleaseImage(&image);
    EXPECT_EQ(LoadImageData("missing.bmp", nullptr, 0, 0, &image, 0), -1);
    EXPECT_EQ(image.pixels, nullptr);

    // Block data is decoded before mirroring: the result is A8R8G8B8.
    DdsFixture dds;
    dds.width = 4;
    dds.height = 4;
    dds.fourCC = FourCCCode("DXT1");
    // The top row uses indices 0 to 3: pure red, pure blue and two blends of them. Mirrored, red
    // moves from x = 0 to x = 3 and blue from x = 1 to x = 2. The pitch of 16 is four decoded
    // pixels of four bytes.
    dds.data = DxtColourBlock(0xF800, 0x001F, {0, 1, 2, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    Bytes ddsFile = MakeDds(dds);
    ASSERT_EQ(LoadImageData(nullptr, ddsFile.data(), ddsFile.size(), 1, &image, 1), 0);
    EXPECT_EQ(image.colorData.blockFormat, 0u);
    EXPECT_EQ(image.pitch, 16);
    EXPECT_EQ(PixelARGB(&image, 3, 0), 0xFFFF0000u);
    EXPECT_EQ(PixelARGB(&image, 2, 0), 0xFF0000FFu);
    ReleaseImage(&image);

    // An uncompressed surface with mip levels: the mirrored buffer holds the first level only,
    // so no mip levels may be claimed past its end.
    DdsFixture levels;
    levels.width = 4;
    levels.height = 4;
    levels.flags = 0x21007;
    levels.caps = 0x401008;
    levels.mipCount = 3;
    levels.pixelFlags = 0x40;
    levels.bitCount = 32;
    levels.masks[0] = 0xFF0000;
    levels.masks[1] = 0xFF00;
    levels.masks[2] = 0xFF;
    // The levels are 4x4, 2x2 and 1x1, which makes 16 + 4 + 1 pixels. All four bytes of a pixel
    // hold its running number, so a single byte tells which source pixel ended up where.
    for (int i = 0; i < 16 + 4 + 1; ++i)
        for (int b = 0; b < 4; ++b) levels.data.push_back(static_cast<uint8_t>(i));
    Bytes levelsFile = MakeDds(levels);
    ASSERT_EQ(LoadImageData(nullptr, levelsFile.data(), levelsFile.size(), 1, &image, 0), 0);
    EXPECT_EQ(image.mipCount, 3);
    ReleaseImage(&image);
    ASSERT_EQ(LoadImageData(nullptr, levelsFile.data(), levelsFile.size(), 1, &image, 1), 0);
    EXPECT_EQ(image.mipCount, 0);
    // Pixel 3 of the top row has moved to the front, and pixel 0 now starts at byte 12, the fourth
    // pixel of the row.
    EXPECT_EQ(image.pixels[0], 3);
    EXPECT_EQ(image.pixels[12], 0);
    ReleaseImage(&image);

    // A palette image mirrors its indices.
    BmpFixture eight;
    eight.width = 4;
    eight.height = 1;
    eight.bitCount = 8;
    // All 256 colours are the same, so comparing colours would show nothing. The checks read the
    // index bytes themselves.
    eight.table.assign(256, 0);
    eight.pixels = {1, 2, 3, 4};
    Bytes eightFile = MakeBmp(eight);
    ASSERT_EQ(LoadImageData(nullptr, eightFile.data(), eightFile.size(), 1, &image, 1), 0);
    EXPECT_EQ(image.pixels[0], 4);
    EXPECT_EQ(image.pixels[3], 1);
    ReleaseImage(&image);
}

// The suffix goes in front of the last dot, or at the end when the name has none. An empty name is
// accepted and gives the bare suffix.
TEST(LoadImageData, AlphaCompanionNames) {
    struct Case {
        const char* name;
        const char* expected;
    };
    const Case cases[] = {
        {"title.png", "title_a.png"},
        {"title", "title_a"},
        {"dir.v2/title", "dir_a.v2/title"},  // the last '.' of the whole string
        {"a.b.c", "a.b_a.c"},
        {"", "_a"},
    };
    for (const Case& c : cases) {
        char out[64];
        ASSERT_EQ(MakeAlphaFileName(c.name, out, sizeof(out)), 0);
        EXPECT_STREQ(out, c.expected);
    }
    // Seven bytes must include the terminating zero. "title_a" needs eight and is refused, while
    // "titl_a" needs exactly seven and fits.
    char tiny[7];
    EXPECT_EQ(MakeAlphaFileName("title", tiny, sizeof(tiny)), -1);
    EXPECT_EQ(MakeAlphaFileName("titl", tiny, sizeof(tiny)), 0);
}

// LoadImageWithAlpha returns 0 when both images were loaded, 1 when there is just the main one and
// -1 when the main one failed. The two greys, 0x40 and 0xC0, tell a main image from its alpha
// image.
TEST(LoadImageData, WithAlphaFindsTheCompanionOrReportsItsAbsence) {
    auto bmpOfGrey = [](int grey) {
        BmpFixture fixture;
        fixture.width = 2;
        fixture.height = 1;
        fixture.pixels =
            PackBmpRows(2, 1, 24, false, [grey](int, int) { return static_cast<uint32_t>(grey * 0x010101); });
        return MakeBmp(fixture);
    };
    Bytes image = bmpOfGrey(0x40), alpha = bmpOfGrey(0xC0);
    ASSERT_TRUE(WriteBytesToFile("title.bmp", image));
    ASSERT_TRUE(WriteBytesToFile("title_a.bmp", alpha));
    ASSERT_TRUE(WriteBytesToFile("lonely.bmp", image));
    ASSERT_TRUE(WriteBytesToFile("plain", image));
    ASSERT_TRUE(WriteBytesToFile("plain_a", alpha));
    struct Case {
        const char* name;
        const char* file;
        AlphaSource alphaSource;
        bool alphaBlock;
        int expected;
    };
    // The block case uses lonely.bmp, which has no companion on disk, so its alpha can't come from
    // a file. In turn, title.bmp has a companion, yet gives 1 when the source is a block or none:
    // the file isn't used as a substitute.
    const Case cases[] = {
        {"companion file", "title.bmp", AlphaSource::CompanionFile, false, 0},
        {"no companion", "lonely.bmp", AlphaSource::CompanionFile, false, 1},
        {"name without a dot", "plain", AlphaSource::CompanionFile, false, 0},
        {"alpha from a block", "lonely.bmp", AlphaSource::Block, true, 0},
        {"alpha from a block without one", "title.bmp", AlphaSource::Block, false, 1},
        {"no alpha wanted", "title.bmp", AlphaSource::None, false, 1},
        {"main image missing", "nothing.bmp", AlphaSource::CompanionFile, false, -1},
    };
    for (const Case& c : cases) {
        RasterImage main{}, second{};
        // The size is filled in even when the block pointer is null, so the missing block has to
        // be recognised by the pointer.
        ImageLoadOptions options{.fileName = c.file,
                                 .alphaSource = c.alphaSource,
                                 .alphaBlock = c.alphaBlock ? alpha.data() : nullptr,
                                 .alphaSize = alpha.size()};
        int result = LoadImageWithAlpha(options, &main, &second);
        EXPECT_EQ(result, c.expected) << c.name;
        if (result >= 0) {
            EXPECT_EQ(RGB(&main, 0, 0), 0x404040u) << c.name;
        }
        if (result == 0) {
            EXPECT_EQ(RGB(&second, 1, 0), 0xC0C0C0u) << c.name;
        }
        // The second image must stay empty unless the result is 0, so a caller can test its pixels
        // for null. Both images are then released in every case, failed ones included.
        if (result != 0) {
            EXPECT_EQ(second.pixels, nullptr) << c.name;
        }
        ReleaseImage(&main);
        ReleaseImage(&second);
    }
}

// A failed image says why: the file is missing, it is no image at all (a movie, say), or it begins as an
// image does and is damaged.
TEST(LoadImageData, WithAlphaSaysWhyTheImageFailed) {
    BmpFixture fixture;
    fixture.width = 2;
    fixture.height = 1;
    fixture.pixels = PackBmpRows(2, 1, 24, false, [](int, int) { return 0x404040u; });
    Bytes bmp = MakeBmp(fixture);
    // A BMP file header takes 14 bytes, so 20 bytes keep the signature and break off inside the
    // next header. That is enough to recognise the format but not to load it, which is what
    // separates Damaged from NotAnImage.
    Bytes cut(bmp.begin(), bmp.begin() + 20);
    ASSERT_TRUE(WriteBytesToFile("whole.bmp", bmp));
    ASSERT_TRUE(WriteBytesToFile("cut.bmp", cut));
    ASSERT_TRUE(WriteBytesToFile("words.txt", Bytes(40, 'x')));
    struct Case {
        const char* file;
        ImageLoadFailure expected;
    };
    const Case cases[] = {
        {"whole.bmp", ImageLoadFailure::None},
        {"nothing.bmp", ImageLoadFailure::NotFound},
        {"words.txt", ImageLoadFailure::NotAnImage},
        {"cut.bmp", ImageLoadFailure::Damaged},
    };
    for (const Case& c : cases) {
        RasterImage main{}, second{};
        // Starting from a value other than None shows that a successful load sets the reason
        // itself and doesn't leave the caller's old value in place.
        ImageLoadFailure failure = ImageLoadFailure::NotFound;
        int result = LoadImageWithAlpha({.fileName = c.file}, &main, &second, &failure);
        // Without alpha options the exact success code isn't at issue here: the check just ties -1
        // to a reported reason, and any other result to None.
        EXPECT_EQ(result == -1, c.expected != ImageLoadFailure::None) << c.file;
        EXPECT_EQ(failure, c.expected) << c.file;
        ReleaseImage(&main);
        ReleaseImage(&second);
    }
    // The same from memory: a block no reader takes.
    RasterImage main{}, second{};
    ImageLoadFailure failure = ImageLoadFailure::None;
    EXPECT_EQ(LoadImageWithAlpha({.memoryBlock = cut.data(), .memorySize = cut.size()}, &main, &second, &failure), -1);
    EXPECT_EQ(failure, ImageLoadFailure::Damaged);
    EXPECT_EQ(main.pixels, nullptr);
}

// The side limit is on pixels: an image 12,000 wide has rows of 36,000 to 48,000 bytes and loads in every
// format that allows that width; one pixel past the side limit is refused.
TEST(ImageReaders, ImagesWiderThanTheSideLimitInBytesLoad) {
    constexpr int kWide = 12000;
    // The left and right halves have different colours, so comparing the two ends of a row catches
    // one that was cut short, shifted or mirrored.
    auto colourAt = [](int x) { return x < kWide / 2 ? 0x2040C0u : 0xE08010u; };
    auto rgbRows = [&](int width, int height, int bytesPerPixel) {
        Bytes rows;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                uint32_t c = colourAt(x);
                rows.insert(rows.end(),
                            {static_cast<uint8_t>(c >> 16), static_cast<uint8_t>(c >> 8), static_cast<uint8_t>(c)});
                if (bytesPerPixel == 4) rows.push_back(0xFF);
            }
        return rows;
    };
    auto png = [&](int width, int colourType) {
        PngFixture s;
        s.width = width;
        s.height = 2;
        s.colourType = colourType;
        s.rows = rgbRows(width, 2, colourType == PNG_COLOR_TYPE_RGBA ? 4 : 3);
        return MakePng(s);
    };
    auto bmp = [&](int bitCount) {
        BmpFixture s;
        s.width = kWide;
        s.height = 2;
        s.bitCount = bitCount;
        s.pixels = PackBmpRows(kWide, 2, bitCount, false, [&](int x, int) { return colourAt(x); });
        return MakeBmp(s);
    };
    std::vector<uint16_t> bgra;
    for (int i = 0; i < kWide * 2; ++i) {
        uint32_t c = colourAt(i % kWide);
        // Four 16-bit values per pixel in the order blue, green, red, alpha. 0x2040C0 becomes
        // 0xC0, 0x40, 0x20, 0xFF, and i % kWide repeats the same row for the second line.
        bgra.insert(bgra.end(), {static_cast<uint16_t>(c & 0xFF), static_cast<uint16_t>(c >> 8 & 0xFF),
                                 static_cast<uint16_t>(c >> 16), 0xFF});
    }
    struct Case {
        const char* name;
        Bytes file;
        bool exact;  // lossless: the pixels are compared
    };
    const Case cases[] = {
        {"PNG with alpha", png(kWide, PNG_COLOR_TYPE_RGBA), true},
        {"PNG", png(kWide, PNG_COLOR_TYPE_RGB), true},
        {"JPEG", MakeJpeg(kWide, 2, 3, rgbRows(kWide, 2, 3)), false},
        {"32-bit BMP", bmp(32), true},
        {"24-bit BMP", bmp(24), true},
        {"BGRA", MakeBgra(kWide, 2, 8, bgra), true},
    };
    for (const Case& c : cases) {
        RasterImage image{};
        ASSERT_EQ(ReadBytes(c.file, &image), 0) << c.name;
        EXPECT_EQ(image.width, kWide) << c.name;
        EXPECT_EQ(image.height, 2) << c.name;
        if (c.exact) {
            // The second row is the one compared, since a wrong row length would displace it even
            // where the first row came out right.
            EXPECT_EQ(RGB(&image, 0, 1), colourAt(0)) << c.name;
            EXPECT_EQ(RGB(&image, kWide - 1, 1), colourAt(kWide - 1)) << c.name;
        }
        ReleaseImage(&image);
    }
    ExpectRefused(ReadPngImage, png(IMAGE_MAX_SIDE + 1, PNG_COLOR_TYPE_RGBA), "PNG one pixel too wide");

    RasterImage created{};
    // CreateARGB8Image keeps to the same limit, again counted in pixels: the longest side is
    // accepted although its pitch is four times that number, and one more pixel gives -1.
    ASSERT_EQ(CreateARGB8Image(IMAGE_MAX_SIDE, 1, &created), 0);
    EXPECT_EQ(created.pitch, IMAGE_MAX_SIDE * 4);
    ReleaseImage(&created);
    EXPECT_EQ(CreateARGB8Image(IMAGE_MAX_SIDE + 1, 1, &created), -1);
}

// The decoders' own messages about damaged files stay off standard error.
TEST(ImageReaders, DamagedPngAndJpegWriteNothingOnStandardError) {
    PngFixture s;
    s.width = s.height = 16;
    s.rows.assign(16 * 16 * 3, 0x5A);
    Bytes png = MakePng(s);
    // The end chunk accounts for 12 of the 20 bytes, so the cut also takes the last 8 bytes of the
    // chunk before it.
    png.resize(png.size() - 20);
    Bytes jpeg = MakeJpeg(16, 16, 3, Bytes(16 * 16 * 3, 0x5A));
    jpeg.resize(jpeg.size() / 2);
    // A start marker, a frame header and an end marker. The header's length of 3 includes its own
    // two bytes, which leaves one byte where the precision, size and component list should be.
    Bytes badJpeg = {0xFF, 0xD8, 0xFF, 0xC0, 0x00, 0x03, 0x00, 0xFF, 0xD9};
    for (const Bytes* file : {&png, &jpeg, &badJpeg}) {
        // Capture starts before the read and must be ended by GetCapturedStderr in the same pass,
        // as gtest allows one stderr capture at a time.
        testing::internal::CaptureStderr();
        RasterImage image{};
        // The result is ignored on purpose: whether a damaged file is refused or partly decoded is
        // a matter for other tests, and this one looks at the output alone.
        ReadBytes(*file, &image);
        ReleaseImage(&image);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    }
}
}  // namespace zb
