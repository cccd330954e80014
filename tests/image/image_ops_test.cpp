// Image operations: DXT decoding, single pixels, copies with clipping,
// scaling, halving, mirroring, the DIB export and the handle table.
#include <gtest/gtest.h>

#include <cstring>

#include "core/memory.h"
#include "image/image_handles.h"
#include "image/image_system.h"
#include "tests/image/image_test_support.h"

namespace zb {
using namespace codec;

namespace {
// A block-compressed image over a copy of the given blocks (blocks in rows).
RasterImage BlockImage(int width, int height, int format, const Bytes& blocks) {
    RasterImage image{};
    // Starts from the 32-bit layout and then marks it as compressed. The pitch stays 0 here; the
    // tests expect DecodeBlockImage to set it.
    MakeARGB8PixelLayout(&image.colorData);
    image.colorData.blockFormat = static_cast<uint32_t>(format);
    // A DXT1 block has 8 bytes for 16 pixels, 4 bits each; the other formats have 16 bytes, 8 bits
    // each.
    image.colorData.depth = format == 1 ? 4 : 8;
    image.width = width;
    image.height = height;
    // A copy in library memory, because the tests hand the image to ReleaseImage while the vector
    // frees its own storage.
    image.pixels = static_cast<uint8_t*>(ZB_ALLOC(blocks.size()));
    memcpy(image.pixels, blocks.data(), blocks.size());
    return image;
}

// Joins blocks in file order, and also the two halves of a DXT2 to DXT5 block, where the 8 alpha
// bytes come before the 8 colour bytes.
Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Each row runs through the indices 0 to 3, so the first row alone shows all four colours of a
// block.
constexpr std::array<int, 16> kRamp = {0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3};
// The first two rows use each of the eight alpha indices once, in order; the rest use index 0.
constexpr std::array<int, 16> kAlphaIndices = {0, 1, 2, 3, 4, 5, 6, 7, 0, 0, 0, 0, 0, 0, 0, 0};

RasterImage Filled(int width, int height, int code, uint32_t pixel) {
    RasterImage image{};
    EXPECT_EQ(CreateImageLike(width, height, PixelLayoutForFormat(code), &image), 0);
    // Writes the value low byte first into as many bytes as the format has, so a 3-byte format
    // drops the top byte of pixel.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int i = 0; i < image.colorData.pixelBytes; ++i)
                image.pixels[y * image.pitch + x * image.colorData.pixelBytes + i] =
                    static_cast<uint8_t>(pixel >> (8 * i));
    return image;
}

// Valid for 4-byte pixels. Reads the stored value without unpacking channels, so the unused top
// byte of an XRGB pixel shows too.
uint32_t Raw32(const RasterImage& image, int x, int y) {
    uint32_t v;
    memcpy(&v, image.pixels + y * image.pitch + 4 * x, 4);
    return v;
}
}  // namespace

TEST(DecodeBlockImage, DxtColoursAndAlphas) {
    struct Case {
        const char* name;
        int format;
        Bytes block;
        std::vector<uint32_t> firstRow;  // ARGB of pixels 0..3
        uint32_t pixel8;                 // ARGB of pixel 8 (third row, first column)
    };
    // In DXT1 the order of the endpoints picks the mode. With c0 > c1, index 2 is two thirds c0
    // and one third c1: red 170 (0xAA), blue 85 (0x55). Otherwise index 2 is the average, 127, and
    // index 3 is transparent. The DXT3 case has c0 < c1 and still expects four colours. Its alphas
    // are multiplied by 17, so 8 gives 0x88. In DXT5, 255 and 0 give 6 * 255 / 7 = 218 (0xDA) for
    // index 2; in the six-alpha mode 0 and 255 give 255 / 5 = 51 (0x33).
    const Case cases[] = {
        {"DXT1 four colours",
         1,
         DxtColourBlock(0xF800, 0x001F, kRamp),
         {0xFFFF0000, 0xFF0000FF, 0xFFAA0055, 0xFF5500AA},
         0xFFFF0000},
        {"DXT1 three colours and transparent",
         1,
         DxtColourBlock(0x001F, 0xF800, kRamp),
         {0xFF0000FF, 0xFFFF0000, 0xFF7F007F, 0x00000000},
         0xFF0000FF},
        {"DXT3 explicit alpha",
         3,
         Concat({DxtExplicitAlphaBlock({15, 8, 0, 1, 0, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0}),
                 DxtColourBlock(0x001F, 0xF800, kRamp)}),
         {0xFF0000FF, 0x88FF0000, 0x005500AA, 0x11AA0055},
         0x330000FF},
        {"DXT5 eight alphas",
         5,
         Concat({DxtInterpolatedAlphaBlock(255, 0, kAlphaIndices), DxtColourBlock(0xFFFF, 0xFFFF, kRamp)}),
         {0xFFFFFFFF, 0x00FFFFFF, 0xDAFFFFFF, 0xB6FFFFFF},
         0xFFFFFFFF},
        {"DXT5 six alphas, 0 and 255",
         5,
         Concat({DxtInterpolatedAlphaBlock(0, 255, {6, 7, 2, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}),
                 DxtColourBlock(0, 0, kRamp)}),
         {0x00000000, 0xFF000000, 0x33000000, 0xCC000000},
         0x00000000},
    };
    for (const Case& c : cases) {
        RasterImage image = BlockImage(4, 4, c.format, c.block);
        // ASSERT leaves the test at once, since the checks below read pixels that exist only after
        // decoding.
        ASSERT_EQ(DecodeBlockImage(&image), 0) << c.name;
        EXPECT_EQ(image.colorData.blockFormat, 0u);
        EXPECT_EQ(image.colorData.alphaMask, 0xFF000000u);
        // Four pixels of four bytes; the decoded rows have no padding.
        EXPECT_EQ(image.pitch, 16);
        for (int x = 0; x < 4; ++x) EXPECT_EQ(Raw32(image, x, 0), c.firstRow[x]) << c.name << " pixel " << x;
        // Row 2, column 0 is pixel 8, which shows that the alpha and colour indices are followed
        // beyond the first row.
        EXPECT_EQ(Raw32(image, 0, 2), c.pixel8) << c.name;
        ReleaseImage(&image);
    }
}

TEST(DecodeBlockImage, PremultipliedFormatsDivideByAlphaWithoutDividingByZero) {
    // Colour 0x8000 (red 16 of 31 = 131) at alpha 136 (8 x 17) and at alpha 0.
    std::array<int, 16> alphas{};
    alphas[0] = 8;
    alphas[1] = 0;
    for (int i = 2; i < 16; ++i) alphas[i] = 15;
    // Format 2 stores alpha as format 3 does, but its colours are already multiplied by alpha. The
    // empty index list means index 0 throughout, so the block has the one colour c0.
    RasterImage image =
        BlockImage(4, 4, 2, Concat({DxtExplicitAlphaBlock(alphas), DxtColourBlock(0x8000, 0x8000, {})}));
    ASSERT_EQ(DecodeBlockImage(&image), 0);
    EXPECT_EQ(Raw32(image, 0, 0), 0x88F50000u);  // 131 * 255 / 136 = 245
    EXPECT_EQ(Raw32(image, 1, 0), 0x00830000u);  // alpha 0 keeps the stored colour
    // At alpha 255 the division changes nothing: 131 * 255 / 255 = 131 (0x83).
    EXPECT_EQ(Raw32(image, 2, 0), 0xFF830000u);
    ReleaseImage(&image);
    // DXT4 with a colour above its alpha is clamped to 255.
    image = BlockImage(4, 4, 4, Concat({DxtInterpolatedAlphaBlock(17, 17, {}), DxtColourBlock(0xFFFF, 0xFFFF, {})}));
    ASSERT_EQ(DecodeBlockImage(&image), 0);
    // 255 * 255 / 17 is 3825, far above a byte, so without the clamp the channel would wrap. The
    // alpha is 17 (0x11), both endpoints being equal.
    EXPECT_EQ(Raw32(image, 0, 0), 0x11FFFFFFu);
    ReleaseImage(&image);
}

TEST(DecodeBlockImage, BlocksGoInRowsAndEdgeBlocksAreClipped) {
    // 8 x 8: block 1 is the top right one.
    RasterImage image = BlockImage(8, 8, 1,
                                   Concat({DxtColourBlock(0xF800, 0xF800, {}), DxtColourBlock(0x07E0, 0x07E0, {}),
                                           DxtColourBlock(0x001F, 0x001F, {}), DxtColourBlock(0, 0, {})}));
    ASSERT_EQ(DecodeBlockImage(&image), 0);
    // Column 5, row 1 lies in block 1, the green one; the next two pixels lie in block 2, bottom
    // left, and block 3, bottom right.
    EXPECT_EQ(Raw32(image, 5, 1), 0xFF00FF00u);
    EXPECT_EQ(Raw32(image, 2, 6), 0xFF0000FFu);
    EXPECT_EQ(Raw32(image, 7, 7), 0xFF000000u);
    ReleaseImage(&image);
    // 6 x 5: whole blocks cover it, two by two; the right and bottom ones keep only their part inside.
    image = BlockImage(6, 5, 1,
                       Concat({DxtColourBlock(0xFFFF, 0xFFFF, {}), DxtColourBlock(0xF800, 0xF800, {}),
                               DxtColourBlock(0x07E0, 0x07E0, {}), DxtColourBlock(0x001F, 0x001F, {})}));
    ASSERT_EQ(DecodeBlockImage(&image), 0);
    EXPECT_EQ(image.width, 6);
    EXPECT_EQ(image.height, 5);
    // 6 * 4 bytes: the pitch follows the image width and not the 8 columns that the blocks cover.
    EXPECT_EQ(image.pitch, 24);
    EXPECT_EQ(Raw32(image, 3, 3), 0xFFFFFFFFu);
    EXPECT_EQ(Raw32(image, 5, 0), 0xFFFF0000u);
    EXPECT_EQ(Raw32(image, 0, 4), 0xFF00FF00u);
    // The last pixel inside is column 1, row 0 of block 3.
    EXPECT_EQ(Raw32(image, 5, 4), 0xFF0000FFu);
    ReleaseImage(&image);
    // Nothing to decode.
    RasterImage plain = Filled(2, 2, 22, 0x123456);
    // An uncompressed image counts as success, and the spare mask of its own layout is still there
    // afterwards.
    EXPECT_EQ(DecodeBlockImage(&plain), 0);
    EXPECT_EQ(plain.colorData.spareMask, 0xFF000000u);
    ReleaseImage(&plain);
}

TEST(ImagePixels, SetAndGetThroughEveryFormat) {
    struct Case {
        int code;
        int r, g, b, a;
        int er, eg, eb, ea;  // what reading back gives
    };
    // Narrow channels lose their low bits, and reading spreads the rest over 0 to 255. In code 23,
    // blue 8 keeps 8 >> 3 = 1 and reads back 255 / 31 = 8. In code 26 four bits remain, so 0x12
    // becomes 1 and reads back 1 * 17 = 0x11. Formats without alpha read alpha as 0. Code 25 is
    // tried with 0 and 255, which survive any channel width.
    const Case cases[] = {
        {21, 10, 20, 30, 40, 10, 20, 30, 40},
        {22, 10, 20, 30, 40, 10, 20, 30, 0},
        {20, 200, 100, 50, 0, 200, 100, 50, 0},
        {23, 255, 130, 8, 0, 255, 129, 8, 0},  // green keeps 6 bits: 32 * 255 / 63
        {25, 255, 0, 255, 255, 255, 0, 255, 255},
        {26, 0x12, 0x34, 0x56, 0x78, 0x11, 0x33, 0x55, 0x77},
    };
    for (const Case& c : cases) {
        RasterImage image{};
        ASSERT_EQ(CreateImageLike(3, 2, PixelLayoutForFormat(c.code), &image), 0);
        // The last pixel of a 3 x 2 image, so both the pixel size and the pitch enter its address.
        EXPECT_EQ(SetImagePixel(&image, 2, 1, c.r, c.g, c.b, c.a), 0);
        int r, g, b, a;
        EXPECT_EQ(GetImagePixel(&image, 2, 1, &r, &g, &b, &a), 0);
        EXPECT_EQ(r, c.er) << c.code;
        EXPECT_EQ(g, c.eg) << c.code;
        EXPECT_EQ(b, c.eb) << c.code;
        EXPECT_EQ(a, c.ea) << c.code;
        // One step outside on each side; the valid range is x 0 to 2 and y 0 to 1. Both calls must
        // refuse with -1.
        for (auto [x, y] : {std::pair{-1, 0}, std::pair{0, -1}, std::pair{3, 0}, std::pair{0, 2}}) {
            EXPECT_EQ(SetImagePixel(&image, x, y, 1, 2, 3, 4), -1);
            EXPECT_EQ(GetImagePixel(&image, x, y, &r, nullptr, nullptr, nullptr), -1);
        }
        ReleaseImage(&image);
    }
    // A palette image stores the nearest entry and reads the entry back.
    PixelLayout palette{};
    MakeGreyPalettePixelLayout(&palette);
    RasterImage image{};
    ASSERT_EQ(CreateImageLike(2, 2, &palette, &image), 0);
    // The nearest grey to (100, 102, 104) is 102, with squared distance 4 + 0 + 4 = 8; 101 and 103
    // are both at 11.
    EXPECT_EQ(SetImagePixel(&image, 1, 1, 100, 102, 104, 0), 0);
    // The second row starts at pitch, so this is the byte of pixel (1, 1).
    EXPECT_EQ(image.pixels[image.pitch + 1], 102);
    EXPECT_EQ(PixelARGB(&image, 1, 1), 0x00666666u);
    ReleaseImage(&image);
}

TEST(ImageRects, CopyClipsNegativePositionsAndRemapsPalettes) {
    RasterImage source{}, dest = Filled(6, 2, 22, 0);
    ASSERT_EQ(CreateXRGB8Image(6, 2, &source), 0);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 6; ++x) {
            // The value encodes its own position, and its top byte of 0xFF sets even source pixel
            // (0, 0) apart from the zeros of the target.
            uint32_t v = 0xFF000000u | static_cast<uint32_t>(y << 8 | x);
            memcpy(source.pixels + y * source.pitch + 4 * x, &v, 4);
        }
    // Source x -3: three columns fewer, landing three columns further right.
    ASSERT_EQ(CopyImageRect(-3, 0, 5, 2, 0, 0, &source, &dest), 0);
    EXPECT_EQ(Raw32(dest, 2, 0), 0u);
    EXPECT_EQ(Raw32(dest, 3, 0), 0xFF000000u);
    EXPECT_EQ(Raw32(dest, 4, 1), 0xFF000101u);
    EXPECT_EQ(Raw32(dest, 5, 0), 0u);
    // Destination x -2 moves the source instead; the rest is cut to both images.
    RasterImage again = Filled(6, 2, 22, 0);
    // Two columns are lost on the left, so source column 2 lands in column 0. The source then has
    // 4 columns and, from row 1, a single row left, so column 4 and row 1 of the target stay 0.
    ASSERT_EQ(CopyImageRect(0, 1, 10, 10, -2, 0, &source, &again), 0);
    EXPECT_EQ(Raw32(again, 0, 0), 0xFF000102u);
    EXPECT_EQ(Raw32(again, 3, 0), 0xFF000105u);
    EXPECT_EQ(Raw32(again, 4, 0), 0u);
    EXPECT_EQ(Raw32(again, 0, 1), 0u);
    // Target x 6 is just past the last column. An empty rest counts as success, unlike a rectangle
    // outside in ScaleImageRect.
    EXPECT_EQ(CopyImageRect(0, 0, 2, 2, 6, 0, &source, &again), 0);  // empty: nothing happens
    ReleaseImage(&again);
    ReleaseImage(&source);
    ReleaseImage(&dest);

    // Between palette images the indices are remapped to the nearest colours.
    PixelLayout grey{}, inverse{};
    MakeGreyPalettePixelLayout(&grey);
    MakePalettePixelLayout(&inverse);
    // Entry i holds the grey 255 - i, so the same colour has another index in each palette: 10
    // must become 245, and 200 must become 55. A plain copy of the bytes would fail.
    for (int i = 0; i < 256; ++i) inverse.palette[i] = grey.palette[255 - i];
    RasterImage a{}, b{};
    ASSERT_EQ(CreateImageLike(2, 1, &grey, &a), 0);
    ASSERT_EQ(CreateImageLike(2, 1, &inverse, &b), 0);
    a.pixels[0] = 10;
    a.pixels[1] = 200;
    ASSERT_EQ(CopyImageRect(0, 0, 2, 1, 0, 0, &a, &b), 0);
    EXPECT_EQ(b.pixels[0], 245);
    EXPECT_EQ(b.pixels[1], 55);
    ReleaseImage(&a);
    ReleaseImage(&b);
}

TEST(ImageRects, BilinearScalingOfAUniformAreaGives254AndNearestRepeats) {
    RasterImage white = Filled(4, 4, 21, 0xFFFFFFFF);
    RasterImage out = Filled(7, 7, 21, 0);
    // Unlike CopyImageRect, the rectangles are left, top, right, bottom, with right and bottom
    // exclusive. The last argument picks bilinear (1) or nearest (0).
    ASSERT_EQ(ScaleImageRect(0, 0, 4, 4, &white, 0, 0, 7, 7, &out, 1), 0);
    // The weighted sum is expected to come out one below 255 in each channel. The exact value is
    // fixed here, so a scaler that rounds differently fails this test.
    EXPECT_EQ(Raw32(out, 3, 3), 0xFEFEFEFEu);
    EXPECT_EQ(Raw32(out, 6, 6), 0xFEFEFEFEu);
    ReleaseImage(&out);
    ReleaseImage(&white);

    // Two pixels, 0 and 255, to four: the last column samples the edge pixel twice.
    RasterImage ramp = Filled(2, 1, 21, 0);
    // Four bytes in is the second pixel, which becomes white; the first stays 0.
    memcpy(ramp.pixels + 4, "\xFF\xFF\xFF\xFF", 4);
    RasterImage wide = Filled(4, 1, 21, 0);
    ASSERT_EQ(ScaleImageRect(0, 0, 2, 1, &ramp, 0, 0, 4, 1, &wide, 1), 0);
    // The source advances 2 / 4 = 0.5 per column: position 0 gives 0, 0.5 gives half (127), 1
    // gives the white pixel (254), and 1.5 has no right neighbour and uses the white pixel for
    // both.
    const uint8_t expected[4] = {0, 127, 254, 254};
    for (int x = 0; x < 4; ++x) EXPECT_EQ(wide.pixels[4 * x], expected[x]) << x;
    ASSERT_EQ(ScaleImageRect(0, 0, 2, 1, &ramp, 0, 0, 4, 1, &wide, 0), 0);
    // Nearest drops the fraction, so positions 0, 0.5, 1 and 1.5 read pixels 0, 0, 1 and 1, and
    // white stays 255.
    const uint8_t nearest[4] = {0, 0, 255, 255};
    for (int x = 0; x < 4; ++x) EXPECT_EQ(wide.pixels[4 * x], nearest[x]) << x;
    // Equal sizes copy; rectangles outside their images fail.
    ASSERT_EQ(ScaleImageRect(0, 0, 2, 1, &ramp, 2, 0, 4, 1, &wide, 1), 0);
    EXPECT_EQ(Raw32(wide, 3, 0), 0xFFFFFFFFu);
    struct Bad {
        int sl, st, sr, sb, dl, dt, dr, db;
    };
    // In order: source right edge past width 2, empty source, negative source left, target right
    // edge past width 4, and target right edge before its left.
    for (Bad b : {Bad{0, 0, 3, 1, 0, 0, 4, 1}, Bad{1, 0, 1, 1, 0, 0, 4, 1}, Bad{-1, 0, 1, 1, 0, 0, 4, 1},
                  Bad{0, 0, 2, 1, 0, 0, 5, 1}, Bad{0, 0, 2, 1, 2, 0, 1, 1}})
        EXPECT_EQ(ScaleImageRect(b.sl, b.st, b.sr, b.sb, &ramp, b.dl, b.dt, b.dr, b.db, &wide, 1), -1);
    ReleaseImage(&ramp);
    ReleaseImage(&wide);
}

TEST(ImageRects, ReduceImageHalfAveragesPerChannel) {
    const PixelLayout* argb = PixelLayoutForFormat(21);
    const uint32_t source[2][4] = {{0x10203040, 0x30405060, 0xFF000000, 0x00FF0000},
                                   {0x50607080, 0x70809000, 0x00000000, 0x00000000}};
    uint32_t dest[2] = {};
    // The arguments after the layout are target and pitch, source and pitch, then x, y, width and
    // height of the source part. 4 x 2 pixels give 2 x 1.
    ASSERT_EQ(ReduceImageHalf(argb, dest, 8, source, 16, 0, 0, 4, 2), 0);
    EXPECT_EQ(dest[0], 0x40506048u);  // blue: (0x40 + 0x60 + 0x80 + 0) >> 2
    // A single 0xFF among four gives 255 >> 2 = 0x3F, in alpha and red separately; nothing may
    // carry over into the next channel.
    EXPECT_EQ(dest[1], 0x3F3F0000u);
    // One pixel wide: vertical pairs; one high: horizontal pairs; 1 x 1 copies.
    ASSERT_EQ(ReduceImageHalf(argb, dest, 4, source, 16, 1, 0, 1, 2), 0);
    EXPECT_EQ(dest[0], 0x50607030u);
    // Row 1, columns 0 and 1: blue is (0x80 + 0x00) / 2 = 0x40.
    ASSERT_EQ(ReduceImageHalf(argb, dest, 8, source, 16, 0, 1, 2, 1), 0);
    EXPECT_EQ(dest[0], 0x60708040u);
    ASSERT_EQ(ReduceImageHalf(argb, dest, 4, source, 16, 3, 0, 1, 1), 0);
    EXPECT_EQ(dest[0], 0x00FF0000u);
    // 16-bit 5-6-5: 31 and 0 average to 15 in every channel.
    const uint16_t small[2][2] = {{0xFFFF, 0x0000}, {0xFFFF, 0x0000}};
    uint16_t half = 0;
    ASSERT_EQ(ReduceImageHalf(PixelLayoutForFormat(23), &half, 2, small, 4, 0, 0, 2, 2), 0);
    // Two white and two black pixels: red and blue give 62 / 4 = 15, and the 6-bit green gives 126
    // / 4 = 31.
    EXPECT_EQ(half, (15 << 11) | (31 << 5) | 15);
    // A width of 3 is neither even nor 1, so it is refused; the next line expects the same for the
    // 3-byte format.
    EXPECT_EQ(ReduceImageHalf(argb, dest, 8, source, 16, 0, 0, 3, 2), -1);
    EXPECT_EQ(ReduceImageHalf(PixelLayoutForFormat(20), dest, 8, source, 16, 0, 0, 2, 2), -1);
}

TEST(ImageRects, MirrorReversesRowsOfEveryPixelSize) {
    // The codes differ in pixel size, among them 2 bytes (23), 3 (20) and 4 (21). The odd width of
    // 5 leaves a middle pixel that must stay in place.
    for (int code : {27, 23, 20, 21}) {
        RasterImage image{};
        ASSERT_EQ(CreateImageLike(5, 2, PixelLayoutForFormat(code), &image), 0);
        int bytes = image.colorData.pixelBytes;
        // Rising byte values make the pixels of a row differ, and the bytes inside a pixel too, so
        // a mirror that reversed single bytes would be noticed.
        for (int i = 0; i < image.pitch * 2; ++i) image.pixels[i] = static_cast<uint8_t>(i);
        Bytes before(image.pixels, image.pixels + image.pitch * 2);
        ASSERT_EQ(MirrorImage(&image), 0);
        // Compares the 5 real pixels of each row, pixel x with the former 4 - x, and leaves any
        // padding after them out.
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 5; ++x)
                EXPECT_EQ(memcmp(image.pixels + y * image.pitch + x * bytes,
                                 before.data() + y * image.pitch + (4 - x) * bytes, bytes),
                          0)
                    << code;
        ReleaseImage(&image);
    }
    RasterImage empty{};
    EXPECT_EQ(MirrorImage(&empty), -1);
}

TEST(ImageRects, ClearCutsToTheImage) {
    RasterImage image = Filled(4, 3, 22, 0xFFFFFFFF);
    // The last two arguments are a width and a height: 10 x 10 from (2, 1) runs past the 4 x 3
    // image and must be cut to columns 2 and 3, rows 1 and 2.
    ClearImageRect(&image, 2, 1, 10, 10);
    EXPECT_EQ(Raw32(image, 1, 1), 0xFFFFFFFFu);
    EXPECT_EQ(Raw32(image, 2, 1), 0u);
    EXPECT_EQ(Raw32(image, 3, 2), 0u);
    EXPECT_EQ(Raw32(image, 3, 0), 0xFFFFFFFFu);
    // 2 x 2 from (-1, -1) reaches column 0 and row 0, so a single pixel is cleared and (1, 0)
    // stays white.
    ClearImageRect(&image, -1, -1, 2, 2);
    EXPECT_EQ(Raw32(image, 0, 0), 0u);
    EXPECT_EQ(Raw32(image, 1, 0), 0xFFFFFFFFu);
    ReleaseImage(&image);
}

TEST(ExportImageAsDIB, HandsOutOrCopiesByPitch) {
    struct Case {
        const char* name;
        int code;  // 0: grey palette
        int width;
        int pitch;
        int forceCopy, force24;
        int result;
        int bitCount;
    };
    // Result 0 hands out the image's own pixels, which needs rows that already have the DIB
    // length, a multiple of 4 bytes. Width 4 at 24 bits has 12 and fits; width 5 has 15 where a
    // DIB needs 16, so result 1 returns a copy. 32-bit images are always expected as a 24-bit
    // copy, and force24 turns palette pixels into colours.
    const Case cases[] = {
        {"24-bit, width 4, pitch 12", 20, 4, 12, 0, 0, 0, 24},
        {"24-bit, width 5, pitch 15", 20, 5, 15, 0, 0, 1, 24},
        {"24-bit forced copy", 20, 4, 12, 1, 0, 1, 24},
        {"palette, width 4", 0, 4, 4, 0, 0, 0, 8},
        {"palette, width 3", 0, 3, 3, 0, 0, 1, 8},
        {"palette forced to 24 bits", 0, 4, 4, 0, 1, 1, 24},
        {"32-bit", 21, 3, 12, 0, 0, 1, 24},
    };
    for (const Case& c : cases) {
        PixelLayout layout{};
        if (c.code)
            layout = *PixelLayoutForFormat(c.code);
        else
            MakeGreyPalettePixelLayout(&layout);
        // Built by hand so that the pitch is exactly the one in the table, without whatever
        // padding a create function might choose.
        RasterImage image{};
        image.colorData = layout;
        image.width = c.width;
        image.height = 2;
        image.pitch = c.pitch;
        image.pixels = static_cast<uint8_t*>(ZB_ALLOC(static_cast<size_t>(c.pitch) * 2));
        for (int i = 0; i < c.pitch * 2; ++i) image.pixels[i] = static_cast<uint8_t>(i * 3 + 1);
        DibInfo info;
        uint8_t* bits = nullptr;
        EXPECT_EQ(ExportImageAsDIB(&image, &info, &bits, c.forceCopy, c.force24), c.result) << c.name;
        EXPECT_EQ(info.header.size, 40u);
        // A negative height marks top-down rows, so row y of the bits is row y of the image in the
        // loop below.
        EXPECT_EQ(info.header.height, -2);
        EXPECT_EQ(info.header.bitCount, c.bitCount) << c.name;
        EXPECT_EQ(bits == image.pixels, c.result == 0) << c.name;
        int rowBytes = static_cast<int>(DibRowBytes(c.width, c.bitCount));
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < c.width; ++x) {
                uint32_t expected = RGB(&image, x, y);
                const uint8_t* p = bits + y * rowBytes + x * c.bitCount / 8;
                // An 8-bit result has to be looked up in the exported colour table; a 24-bit one
                // stores blue, green, red.
                uint32_t got = c.bitCount == 8 ? info.colors[*p] : static_cast<uint32_t>(p[0] | p[1] << 8 | p[2] << 16);
                EXPECT_EQ(got, expected) << c.name << " at " << x << "," << y;
            }
        // A copy belongs to the caller. With result 0 the bits are the image's own, and freeing
        // them here would free them again in ReleaseImage.
        if (c.result == 1) FreeMemory(bits);
        ReleaseImage(&image);
    }
    RasterImage blocks = BlockImage(4, 4, 1, DxtColourBlock(0, 0, {}));
    DibInfo info;
    uint8_t* bits = nullptr;
    // Compressed blocks have no rows to hand out, so the export fails and there are no bits to
    // free.
    EXPECT_EQ(ExportImageAsDIB(&blocks, &info, &bits, 0, 0), -1);
    ReleaseImage(&blocks);
}

TEST(CreateDIBGraph, LoadsIntoADibSectionOfTheWantedFormat) {
    BmpFixture fixture;
    fixture.width = 3;
    fixture.height = 2;
    // Red depends on the column (0x20, 0x60, 0xA0) and blue on the row (0x80, 0x81), so a mirrored
    // row or a swapped pair of rows shows up in the comparison.
    fixture.pixels =
        PackBmpRows(3, 2, 24, false, [](int x, int y) { return static_cast<uint32_t>(0x204080 + x * 0x400000 + y); });
    Bytes file = MakeBmp(fixture);
    auto colour = [](int x, int y) { return static_cast<uint32_t>(0x204080 + x * 0x400000 + y); };
    struct Case {
        const char* name;
        int mirror;
        int wantedCode;  // 0: none
        int bitCount;
        uint32_t compression;
    };
    // Compression 3 means that masks follow the header, which 16-bit 5-6-5 needs. The last case
    // asks for 32 bits and is expected to stay at 24.
    const Case cases[] = {
        {"plain", 0, 0, 24, 0},
        {"mirrored", 1, 0, 24, 0},
        {"wanted 5-6-5", 0, 23, 16, 3},
        {"wanted 32 bits from 24", 0, 22, 24, 0},
    };
    for (const Case& c : cases) {
        int blocks = GetMemoryBlockCount();
        PixelLayout wanted{};
        if (c.wantedCode) wanted = *PixelLayoutForFormat(c.wantedCode);
        DibBitmap* bitmap =
            CreateDIBGraphFromMemory(file.data(), file.size(), c.mirror, c.wantedCode ? &wanted : nullptr);
        ASSERT_NE(bitmap, nullptr) << c.name;
        // Checked while the bitmap is still alive, so the DIB section itself must not be among the
        // counted blocks.
        EXPECT_EQ(GetMemoryBlockCount(), blocks) << c.name;  // everything of the library freed
        DibBitmapInfo info{};
        ASSERT_TRUE(GetDibBitmapInfo(bitmap, &info));
        EXPECT_EQ(info.bitCount, c.bitCount) << c.name;
        EXPECT_EQ(info.info->header.compression, c.compression) << c.name;
        // The file is bottom-up but the section is top-down, so y needs no reversal below.
        EXPECT_TRUE(info.topDown);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x) {
                // In the mirrored case column 0 holds the colour of source column 2.
                uint32_t expected = colour(c.mirror ? 2 - x : x, y);
                const uint8_t* p = info.bits + y * info.rowBytes + x * c.bitCount / 8;
                if (c.bitCount == 16) {
                    uint16_t v = static_cast<uint16_t>(p[0] | p[1] << 8);
                    // Keeps the top 5, 6 and 5 bits of red, green and blue. 0x204080 gives 4, 16
                    // and 16, which is 0x2210.
                    EXPECT_EQ(v, ((expected >> 19) << 11) | ((expected >> 10 & 0x3F) << 5) | (expected >> 3 & 0x1F))
                        << c.name;
                } else {
                    EXPECT_EQ(static_cast<uint32_t>(p[0] | p[1] << 8 | p[2] << 16), expected) << c.name;
                }
            }
        if (c.wantedCode == 22) {
            EXPECT_EQ(wanted.depth, 24);  // replaced by 24-bit blue-green-red
        }
        DeleteDibBitmap(bitmap);
    }
    // Palette data stays 8-bit with the same indices.
    BmpFixture eight;
    eight.width = 4;
    eight.height = 1;
    eight.bitCount = 8;
    // The table repeats four colours, so indices 1 and 5 look alike. A remap by nearest colour
    // could pick the lower one, which the comparison of raw indices below would catch.
    for (int i = 0; i < 256; ++i) eight.table.push_back(static_cast<uint32_t>(i % 4 * 0x404040));
    eight.pixels = {5, 6, 7, 4};
    Bytes eightFile = MakeBmp(eight);
    DibBitmap* bitmap = CreateDIBGraphFromMemory(eightFile.data(), eightFile.size(), 0, nullptr);
    ASSERT_NE(bitmap, nullptr);
    DibBitmapInfo info{};
    GetDibBitmapInfo(bitmap, &info);
    EXPECT_EQ(info.bitCount, 8);
    // Four pixels fill a 4-byte row without padding, so the stored bytes compare directly.
    EXPECT_EQ(memcmp(info.bits, eight.pixels.data(), 4), 0);
    DeleteDibBitmap(bitmap);
    // Counted again before the two failing loads, one from memory and one from a file: both must
    // return null and leave no block behind.
    int blocks = GetMemoryBlockCount();
    Bytes junk = {1, 2, 3};
    EXPECT_EQ(CreateDIBGraphFromMemory(junk.data(), junk.size(), 0, nullptr), nullptr);
    EXPECT_EQ(CreateDIBGraph("missing.bmp", 0, nullptr), nullptr);
    EXPECT_EQ(GetMemoryBlockCount(), blocks);
}

TEST(ImageHandles, ValidityDeletionAndHighWater) {
    auto make = [] {
        RasterImage image{};
        EXPECT_EQ(CreateXRGB8Image(2, 2, &image), 0);
        return image;
    };
    int blocks = GetMemoryBlockCount();
    int handles[3];
    for (int& h : handles) {
        RasterImage image = make();
        // Takes the pixels over from the local image, so the test has nothing to release itself;
        // -1 would mean that no handle was given.
        h = RegisterImageData(&image);
        ASSERT_NE(h, -1);
        EXPECT_EQ(image.pixels, nullptr);  // taken over
        // Bits 27 to 30 of a handle are its type, 0x70000000 for images. Bit 15 stays clear, and
        // the low 16 bits are the slot.
        EXPECT_EQ(h & 0x78000000, 0x70000000);
        EXPECT_EQ(h & 0x8000, 0);
    }
    EXPECT_EQ(GetImageDataCount(), 3);
    // The mark is the highest used slot plus one. The third handle has the highest slot, as the
    // slots are given out from the lowest free one.
    EXPECT_EQ(GetImageDataHighWater(), (handles[2] & 0xFFFF) + 1);
    ASSERT_NE(LookUpImage(handles[1]), nullptr);
    EXPECT_EQ(LookUpImage(handles[1])->width, 2);
    // A handle with another check number, another type or a slot past the table is invalid.
    EXPECT_EQ(LookUpImage(handles[1] ^ 0x00010000), nullptr);
    EXPECT_EQ(LookUpImage((handles[1] & ~0x78000000) | 0x08000000), nullptr);
    EXPECT_EQ(LookUpImage(0x70000000 | 8192), nullptr);
    EXPECT_EQ(LookUpImage(-1), nullptr);
    // Deleting the highest lowers the mark to just above the highest slot still used.
    EXPECT_EQ(DeleteImageData(handles[2]), 0);
    // The second deletion must fail, since the handle became invalid with the first.
    EXPECT_EQ(DeleteImageData(handles[2]), -1);
    EXPECT_EQ(GetImageDataHighWater(), (handles[1] & 0xFFFF) + 1);
    EXPECT_EQ(DeleteImageData(handles[0]), 0);
    // Slot 0 of the three is free now, but the second image still lies above it, so the mark must
    // not move.
    EXPECT_EQ(GetImageDataHighWater(), (handles[1] & 0xFFFF) + 1);
    // A new image reuses the lowest free slot with a new check number.
    RasterImage image = make();
    int reused = RegisterImageData(&image);
    // Same slot but a different handle: the changed check number keeps the old handle from
    // reaching the new image.
    EXPECT_EQ(reused & 0xFFFF, handles[0] & 0xFFFF);
    EXPECT_NE(reused, handles[0]);
    EXPECT_EQ(LookUpImage(handles[0]), nullptr);
    // The end of the library deletes all.
    DeleteAllImageData();
    EXPECT_EQ(GetImageDataCount(), 0);
    EXPECT_EQ(GetImageDataHighWater(), 0);
    EXPECT_EQ(LookUpImage(handles[1]), nullptr);
    // Two images were still registered before the deletion of all, so an equal count shows that
    // their pixel memory was freed with them.
    EXPECT_EQ(GetMemoryBlockCount(), blocks);
}

}  // namespace zb
