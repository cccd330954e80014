// Pixel formats: the builders, the Direct3D table, packing and unpacking, the
// quick ARGB reader, and ConvertPixels' decisions with their exact results.
#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

#include "image/pixel_format.h"
#include "image/raster_image.h"

namespace zb {
using namespace codec;

namespace {
// Checks how pixel layouts are described, how single colours are packed and read, and how
// ConvertPixels turns blocks of one layout into another. Format and Palette supply layouts by
// value, so a test can alter its copy without touching the shared table. Convert runs a block from
// the origin, and ConvertOne sends one pixel through it and gives the result as a number, which
// lets most conversion rules be written as tables. Other tests compare long rows with single
// pixels or with a formula, since row length can select another path.
PixelLayout Format(int code) { return *PixelLayoutForFormat(code); }

// Takes colours as 0xRRGGBB and stores them blue first. Entries past the list stay zero, so
// unlisted indices are black, which matters where the nearest entry is searched. The list may hold
// at most 256 colours.
PixelLayout Palette(const std::vector<uint32_t>& rgb) {
    PixelLayout l{};
    MakePalettePixelLayout(&l);
    for (size_t i = 0; i < rgb.size(); ++i)
        l.palette[i] = PaletteEntry{static_cast<uint8_t>(rgb[i]), static_cast<uint8_t>(rgb[i] >> 8),
                                    static_cast<uint8_t>(rgb[i] >> 16), 0};
    return l;
}

// Passes ConvertPixels' result through: -1 for an empty rectangle, the largest index for a
// straight palette copy, and 0 for the other conversions checked here.
int Convert(void* dest, int destPitch, const PixelLayout& dl, const void* source, int sourcePitch,
            const PixelLayout& sl, int width, int height, const ConvertOptions& o = {}) {
    return ConvertPixels({dest, destPitch, &dl}, 0, 0, {source, sourcePitch, &sl}, ImageRect{0, 0, width, height}, o);
}

// One pixel of `bytes` bytes converted; the destination starts as `fill`.
uint32_t ConvertOne(const PixelLayout& dl, const PixelLayout& sl, uint32_t pixel, const ConvertOptions& o = {},
                    uint32_t fill = 0) {
    // Four bytes hold the widest pixel. Narrower formats use the first bytes, which are the low
    // ones of the number.
    uint8_t in[4], out[4];
    memcpy(in, &pixel, 4);
    memcpy(out, &fill, 4);
    // Tests for a non-negative result rather than 0, because a palette copy may return an index.
    EXPECT_EQ(Convert(out, 4, dl, in, 4, sl, 1, 1, o) >= 0, true);
    uint32_t result = 0;
    // Joins just the destination pixel's own bytes, so leftover fill bytes don't disturb the
    // comparison for 16-bit and 24-bit formats.
    for (int i = 0; i < dl.pixelBytes; ++i) result |= static_cast<uint32_t>(out[i]) << (8 * i);
    return result;
}
}  // namespace

TEST(PixelLayout, MasksGiveShiftsWidthsAndSpareBits) {
    struct Case {
        int depth;
        uint32_t r, g, b, a;
        uint32_t spare;
        int spareShift, spareWidth, redShift, redWidth;
    };
    // Spare bits are those within the depth that no channel claims: 0x7C00, 0x3E0 and 0x1F cover
    // 0x7FFF of 16 bits and leave 0x8000, at shift 15 and width 1. With none left, mask, shift and
    // width are 0.
    const Case cases[] = {
        {32, 0xFF0000, 0xFF00, 0xFF, 0, 0xFF000000, 24, 8, 16, 8},
        {16, 0x7C00, 0x3E0, 0x1F, 0, 0x8000, 15, 1, 10, 5},
        {16, 0xF800, 0x7E0, 0x1F, 0, 0, 0, 0, 11, 5},
        {32, 0x3FF00000, 0xFFC00, 0x3FF, 0xC0000000, 0, 0, 0, 20, 10},
        // A mask of two runs counts only the lowest one.
        {16, 0x0F0F, 0, 0, 0, 0xF0F0, 4, 4, 0, 4},
    };
    for (const Case& c : cases) {
        PixelLayout l{};
        EXPECT_EQ(MakePixelLayoutFromMasks(&l, c.depth, c.r, c.g, c.b, c.a), 0);
        EXPECT_EQ(l.pixelBytes, c.depth / 8);
        EXPECT_EQ(l.spareMask, c.spare) << std::hex << c.r;
        EXPECT_EQ(l.spareShift, c.spareShift);
        EXPECT_EQ(l.spareWidth, c.spareWidth);
        EXPECT_EQ(l.redShift, c.redShift);
        EXPECT_EQ(l.redWidth, c.redWidth);
        EXPECT_EQ(l.blockFormat, 0u);
    }
}

TEST(PixelLayout, BuildersSetTheirFormats) {
    PixelLayout l;
    // Starting from garbage shows up a field that a builder forgets to set; a zeroed record would
    // hide it.
    memset(&l, 0xAB, sizeof(l));
    MakeXRGB8PixelLayout(&l);
    EXPECT_EQ(l.depth, 32);
    EXPECT_EQ(l.spareMask, 0xFF000000u);
    EXPECT_EQ(l.spareShift, 24);
    EXPECT_EQ(l.alphaMask, 0u);
    EXPECT_EQ(l.alphaWidth, 0);
    EXPECT_EQ(l.blockFormat, 0u);
    // The record still holds the previous format, so each builder must reset the spare and alpha
    // fields as well as set its own.
    MakeARGB8PixelLayout(&l);
    EXPECT_EQ(l.alphaMask, 0xFF000000u);
    EXPECT_EQ(l.alphaShift, 24);
    EXPECT_EQ(l.spareMask, 0u);
    MakeRGB8PixelLayout(&l);
    EXPECT_EQ(l.pixelBytes, 3);
    EXPECT_EQ(l.redMask, 0xFF0000u);
    EXPECT_EQ(l.spareMask, 0u);
    // The palette builder leaves the palette alone; the grey one fills it.
    MakePalettePixelLayout(&l);
    EXPECT_EQ(l.palette[7].red, 0xAB);
    EXPECT_EQ(l.spareMask, 0xFF000000u);
    EXPECT_TRUE(IsPaletteLayout(&l));
    MakeGreyPalettePixelLayout(&l);
    // Grey entry i has the value i in its colour channels, which is why a grey palette image can
    // serve as an alpha image.
    EXPECT_EQ(l.palette[7].red, 7);
    EXPECT_EQ(l.palette[200].blue, 200);
    EXPECT_EQ(l.palette[200].fourth, 0);
}

TEST(PixelLayout, RefreshSpareMaskFollowsHandEdits) {
    PixelLayout l{};
    MakeXRGB8PixelLayout(&l);
    // Handing the top byte to alpha leaves the spare mask stale until RefreshSpareMask is called.
    l.alphaMask = 0xFF000000;
    l.alphaWidth = 8;
    l.alphaShift = 24;
    RefreshSpareMask(&l);
    EXPECT_EQ(l.spareMask, 0u);
    // Alpha now claims just the lower half of the top byte, so the upper half, 0xF0000000, becomes
    // spare again.
    l.alphaMask = 0x0F000000;
    l.alphaWidth = 4;
    RefreshSpareMask(&l);
    EXPECT_EQ(l.spareMask, 0xF0000000u);
    // The mask now starts at bit 28, so after a refresh the shift can't be used to locate the
    // spare bits.
    EXPECT_EQ(l.spareShift, 24);  // not recomputed
}

namespace {
// The masks a Direct3D format name spells: channels from the top bit down, "X" for spare bits.
struct NamedMasks {
    int depth = 0;
    uint32_t r = 0, g = 0, b = 0, a = 0;
};
// Works in two passes, since the top channel's position depends on the sum of the widths. X1R5G5B5
// adds up to 16; X then takes bit 15, R starts at 10 for 0x7C00, G at 5 for 0x3E0 and B at 0 for
// 0x1F.
NamedMasks MasksFromName(const char* name) {
    std::vector<std::pair<char, int>> channels;
    for (const char* p = name; *p;) {
        char channel = *p++;
        int bits = 0;
        while (*p >= '0' && *p <= '9') bits = bits * 10 + (*p++ - '0');
        channels.push_back({channel, bits});
    }
    NamedMasks out;
    for (const auto& channel : channels) out.depth += channel.second;
    int shift = out.depth;
    for (const auto& [channel, bits] : channels) {
        shift -= bits;
        // Valid for widths below 32, as a shift by 32 would be undefined; the widest channel in
        // the names used here has 10 bits.
        uint32_t mask = ((1u << bits) - 1) << shift;
        if (channel == 'R') out.r = mask;
        if (channel == 'G') out.g = mask;
        if (channel == 'B') out.b = mask;
        // X sets no mask but has already moved the shift, so the channels after it land in the
        // right place.
        if (channel == 'A') out.a = mask;
    }
    return out;
}
}  // namespace

TEST(PixelLayout, Direct3DTableHoldsTheFourteenFormatsItsNamesSpell) {
    const std::pair<int, const char*> formats[] = {
        {20, "R8G8B8"},      {21, "A8R8G8B8"}, {22, "X8R8G8B8"}, {23, "R5G6B5"},      {24, "X1R5G5B5"},
        {25, "A1R5G5B5"},    {26, "A4R4G4B4"}, {27, "R3G3B2"},   {29, "A8R3G3B2"},    {30, "X4R4G4B4"},
        {31, "A2B10G10R10"}, {32, "A8B8G8R8"}, {33, "X8B8G8R8"}, {35, "A2R10G10B10"},
    };
    for (const auto& [code, name] : formats) {
        const PixelLayout* l = PixelLayoutForFormat(code);
        ASSERT_NE(l, nullptr) << name;
        NamedMasks want = MasksFromName(name);
        EXPECT_EQ(l->depth, want.depth) << name;
        EXPECT_EQ(l->pixelBytes, want.depth / 8) << name;
        EXPECT_EQ(l->redMask, want.r) << name;
        EXPECT_EQ(l->greenMask, want.g) << name;
        EXPECT_EQ(l->blueMask, want.b) << name;
        EXPECT_EQ(l->alphaMask, want.a) << name;
        // A second lookup must give the same address; callers who want to change a layout have to
        // copy it, as Format does.
        EXPECT_EQ(PixelLayoutForFormat(code), l);  // shared record
    }
    // Covers the codes just outside the table and the gaps inside it, along with 0 and a negative
    // code.
    for (int code : {19, 28, 34, 36, 0, -1}) EXPECT_EQ(PixelLayoutForFormat(code), nullptr) << code;
    // R3G3B2 is a direct 8-bit format, not a palette.
    EXPECT_FALSE(IsPaletteLayout(PixelLayoutForFormat(27)));
    // Depth 8 alone therefore doesn't mean a palette; IsPaletteLayout has to be asked.
    EXPECT_EQ(PixelLayoutForFormat(27)->pixelBytes, 1);
}

TEST(PixelLayout, PackColorTakesTopBitsAndSetsSpareBits) {
    struct Case {
        int code;
        int r, g, b, a;
        uint32_t expected;
    };
    // Narrow channels drop their low bits: (8, 4, 8) in R5G6B5 gives 1 << 11 | 1 << 5 | 1 =
    // 0x0821. Spare bits are written as ones whatever alpha is passed.
    const Case cases[] = {
        {24, 255, 255, 255, 0, 0xFFFF},  // the spare top bit is written as 1
        {24, 0, 0, 0, 0, 0x8000},
        {23, 255, 255, 255, 0, 0xFFFF},
        {23, 8, 4, 8, 0, 0x0821},
        {22, 1, 2, 3, 0, 0xFF010203},
        {21, 1, 2, 3, 4, 0x04010203},
        {26, 0x12, 0x34, 0x56, 0x78, 0x7135},
        {30, 0x12, 0x34, 0x56, 0xFF, 0xF135},  // no alpha: spare bits instead
        {35, 255, 0, 0, 255, 0xFFF00000},      // wider channels scale up to all ones
        {20, 0x12, 0x34, 0x56, 0, 0x123456},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PackColor(PixelLayoutForFormat(c.code), c.r, c.g, c.b, c.a), c.expected) << c.code;
}

TEST(PixelLayout, PackColorOnPalettesFindsTheNearestLowestEntry) {
    // Entries 3 and 7 are equal on purpose, to pin down which one a tie returns. The unlisted
    // black entries tie with entry 0 in the same way.
    PixelLayout l = Palette({0x000000, 0xFFFFFF, 0x808080, 0x102030, 0x405060, 0x0000FF, 0x00FF00, 0x102030});
    EXPECT_EQ(PackColor(&l, 0x10, 0x20, 0x30, 0), 3u);  // entries 3 and 7 are equal: 3 wins
    EXPECT_EQ(PackColor(&l, 0x12, 0x21, 0x2F, 0), 3u);
    EXPECT_EQ(PackColor(&l, 250, 250, 250, 0), 1u);
    // (0, 0, 200) is 55 away from pure blue but 200 away from black.
    EXPECT_EQ(PackColor(&l, 0, 0, 200, 0), 5u);
}

TEST(PixelLayout, UnpackColorScalesToFullRange) {
    const PixelLayout* x555 = PixelLayoutForFormat(24);
    // Starting at -1 shows that each output is written, even alpha, which must become 0 when the
    // format has none.
    int r = -1, g = -1, b = -1, a = -1;
    UnpackColor(x555, 16u << 10 | 31u << 5 | 1u, &r, &g, &b, &a);
    EXPECT_EQ(r, 131);  // 16 * 255 / 31
    EXPECT_EQ(g, 255);
    EXPECT_EQ(b, 8);
    EXPECT_EQ(a, 0);  // no alpha channel
    // Null outputs are skipped, so a caller can ask for a single channel.
    UnpackColor(PixelLayoutForFormat(26), 0x8000, nullptr, nullptr, nullptr, &a);
    EXPECT_EQ(a, 136);  // 8 * 255 / 15
    UnpackColor(PixelLayoutForFormat(25), 0x8000, &r, nullptr, nullptr, &a);
    EXPECT_EQ(a, 255);
    EXPECT_EQ(r, 0);
}

TEST(PixelLayout, ReadPixelARGBShiftsWithoutScaling) {
    struct Case {
        int code;
        uint32_t pixel;
        uint32_t expected;
    };
    // Channels move to the top of their byte with the low bits left 0: five ones give 0xF8, six
    // give 0xFC and two alpha ones give 0xC0. UnpackColor would give 255 for each of these.
    const Case cases[] = {
        {23, 0xFFFF, 0x00F8FCF8},     {25, 0xFFFF, 0x80F8F8F8},  // 1-bit alpha becomes 0x80
        {21, 0x12345678, 0x12345678}, {22, 0x12345678, 0x00345678},
        {20, 0x345678, 0x345678},     {35, 0xFFF00000, 0xC0FF0000},  // 10-bit red keeps its top 8 bits
    };
    for (const Case& c : cases) {
        RasterImage image{};
        image.colorData = Format(c.code);
        uint8_t pixels[8] = {};
        // The pixel goes to position 1 so that the x offset is tested. Four bytes are copied
        // whatever the format, and from offset 4 at most they still fit into the 8.
        memcpy(pixels + image.colorData.pixelBytes, &c.pixel, 4);
        image.pixels = pixels;
        image.width = 2;
        image.height = 1;
        image.pitch = 8;
        EXPECT_EQ(ReadPixelARGB(&image, 1, 0), c.expected) << c.code;
        EXPECT_EQ(ReadPixelARGB(&image, 2, 0), 0u);  // outside
    }
    RasterImage image{};
    image.colorData = Palette({0x112233, 0xA0B0C0});
    // The palette's fourth byte must not turn up as alpha; the result below has 0 in its top byte.
    image.colorData.palette[1].fourth = 0x55;
    uint8_t index = 1;
    image.pixels = &index;
    image.width = image.height = image.pitch = 1;
    EXPECT_EQ(ReadPixelARGB(&image, 0, 0), 0x00A0B0C0u);
    // An image without pixels reads as 0, the same value as a position outside.
    image.pixels = nullptr;
    EXPECT_EQ(ReadPixelARGB(&image, 0, 0), 0u);
}

TEST(ConvertPixels, DirectPairsGiveTheirOwnExactResults) {
    PixelLayout palette = Palette({0, 0x563412});
    palette.palette[1].fourth = 0x99;  // ignored: the top byte becomes 0xFF
    struct Case {
        const char* name;
        PixelLayout dest, source;
        uint32_t pixel;
        uint32_t expected;
        int keyToAlpha;
        // The key for keyToAlpha is a colour written as 0xRRGGBB whatever the source format; a
        // palette pixel is looked up before it is compared.
        uint32_t key;
    };
    // The sample 0x563412 has red 0x56, green 0x34 and blue 0x12. In 5-6-5 that is 10, 13 and 2,
    // or 0x51A2; in 5-5-5 it is 10, 6 and 2 with the top bit set, or 0xA8C2. A key match leaves
    // that bit clear, giving 0x28C2.
    const Case cases[] = {
        {"24 to X8R8G8B8", Format(22), Format(20), 0x563412, 0xFF563412, 0, 0},
        {"24 to R5G6B5", Format(23), Format(20), 0x563412, 0x51A2, 0, 0},
        {"24 to X1R5G5B5", Format(24), Format(20), 0x563412, 0xA8C2, 0, 0},
        {"palette to X8R8G8B8", Format(22), palette, 1, 0xFF563412, 0, 0},
        {"palette to R5G6B5", Format(23), palette, 1, 0x51A2, 0, 0},
        {"palette to X1R5G5B5", Format(24), palette, 1, 0xA8C2, 0, 0},
        {"X8R8G8B8 to R5G6B5", Format(23), Format(22), 0x00563412, 0x51A2, 0, 0},
        {"R5G6B5 to X8R8G8B8: top byte 0", Format(22), Format(23), 0xFFFF, 0x00F8FCF8, 0, 0},
        {"R5G6B5 to X1R5G5B5: top bit 0", Format(24), Format(23), 0xFFFF, 0x7FFF, 0, 0},
        {"R5G6B5 to 24", Format(20), Format(23), 0xFFFF, 0xF8FCF8, 0, 0},
        {"X1R5G5B5 to R5G6B5, green 31", Format(23), Format(24), 0x03E0, 0x07E0, 0, 0},
        {"X1R5G5B5 to R5G6B5, green 1", Format(23), Format(24), 0x0020, 0x0060, 0, 0},
        {"X1R5G5B5 to R5G6B5, green 2", Format(23), Format(24), 0x0040, 0x0080, 0, 0},
        {"24 to A8R8G8B8, key", Format(21), Format(20), 0x563412, 0x00563412, 1, 0x563412},
        {"24 to A8R8G8B8, not key", Format(21), Format(20), 0x563412, 0xFF563412, 1, 0x563413},
        {"palette to A8R8G8B8, key", Format(21), palette, 1, 0x00563412, 1, 0x563412},
        {"24 to A1R5G5B5, key", Format(25), Format(20), 0x563412, 0x28C2, 1, 0x563412},
        {"palette to A1R5G5B5, not key", Format(25), palette, 1, 0xA8C2, 1, 0},
        {"R5G6B5 to A1R5G5B5, key red", Format(25), Format(23), 0xF800, 0x7C00, 1, 0xFF0000},
        // The green bit the 5-5-5 form drops does not matter.
        {"R5G6B5 to A1R5G5B5, key near", Format(25), Format(23), 0xF820, 0x7C00, 1, 0xFF0000},
        {"R5G6B5 to A1R5G5B5, not key", Format(25), Format(23), 0x001F, 0x801F, 1, 0xFF0000},
    };
    for (const Case& c : cases) {
        // New options for each case, so that a key from one row can't affect the next.
        ConvertOptions o;
        o.keyToAlpha = c.keyToAlpha;
        o.keyColor = c.key;
        EXPECT_EQ(ConvertOne(c.dest, c.source, c.pixel, o), c.expected) << c.name;
    }
}

TEST(ConvertPixels, WholeRowsGiveWhatSinglePixelsGive) {
    // Long rows take the word-at-a-time and vector paths; one pixel takes the plain one.
    PixelLayout palette{};
    MakePalettePixelLayout(&palette);
    // The products wrap at 256, which spreads the colours, and the fourth byte differs for each
    // entry, so a path that let it through would show.
    for (int i = 0; i < 256; ++i)
        palette.palette[i] = PaletteEntry{uint8_t(i * 7), uint8_t(i * 13), uint8_t(i * 29), uint8_t(i)};
    struct Case {
        PixelLayout dest, source;
    };
    const Case cases[] = {
        {Format(22), Format(20)}, {Format(23), Format(20)}, {Format(24), Format(20)}, {Format(22), palette},
        {Format(23), palette},    {Format(23), Format(22)}, {Format(22), Format(23)}, {Format(24), Format(23)},
        {Format(20), Format(23)}, {Format(23), Format(24)}, {Format(21), Format(26)},
    };
    // 53 is odd and no multiple of a word or vector width, so a fast path is left with a remainder
    // to finish.
    constexpr int kWidth = 53, kHeight = 3;
    for (const Case& c : cases) {
        // The odd padding makes rows start at changing alignments and shows up code that takes the
        // row's width for the pitch.
        int sourcePitch = kWidth * c.source.pixelBytes + 5, destPitch = kWidth * c.dest.pixelBytes + 3;
        // The buffers start as zeros, so the comparison at the end also finds a write into the
        // padding.
        std::vector<uint8_t> source(sourcePitch * kHeight), whole(destPitch * kHeight), single(destPitch * kHeight);
        uint32_t seed = 99;
        // A fixed seed makes the bytes the same on each run; unsigned overflow wraps, and the top
        // byte is taken as the best mixed part of the generator.
        for (uint8_t& b : source) b = static_cast<uint8_t>((seed = seed * 1664525 + 1013904223) >> 24);
        ASSERT_EQ(Convert(whole.data(), destPitch, c.dest, source.data(), sourcePitch, c.source, kWidth, kHeight), 0);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                // Source rectangle and destination position move together, so each pixel is
                // converted alone but lands where the block conversion puts it.
                ImageRect one{x, y, x + 1, y + 1};
                ConvertPixels({single.data(), destPitch, &c.dest}, x, y, {source.data(), sourcePitch, &c.source}, one);
            }
        EXPECT_EQ(whole, single) << c.source.depth << " to " << c.dest.depth;
    }
}

TEST(ConvertPixels, FiveSixFivePairsMatchTheTableOnEveryValueAndRowLength) {
    // 65536 values in rows of 19 pixels: whole words, pairs and single leftovers all occur.
    constexpr int kWidth = 19, kHeight = 65536 / kWidth + 1;
    // Six bytes of padding follow the 38 bytes of pixels; the last check relies on them staying 0.
    constexpr int kPitch = kWidth * 2 + 6;
    std::vector<uint8_t> source(kPitch * kHeight), to555(kPitch * kHeight), to565(kPitch * kHeight);
    // 3450 rows of 19 make 65550 pixels, so the 16-bit counter covers each value once and then
    // repeats 0 to 13.
    for (int i = 0; i < kWidth * kHeight; ++i) {
        uint16_t v = static_cast<uint16_t>(i);
        memcpy(&source[(i / kWidth) * kPitch + (i % kWidth) * 2], &v, 2);
    }
    EXPECT_EQ(Convert(to555.data(), kPitch, Format(24), source.data(), kPitch, Format(23), kWidth, kHeight), 0);
    EXPECT_EQ(Convert(to565.data(), kPitch, Format(23), source.data(), kPitch, Format(24), kWidth, kHeight), 0);
    int wrong555 = 0, wrong565 = 0;
    for (int i = 0; i < kWidth * kHeight; ++i) {
        uint16_t p = static_cast<uint16_t>(i), a, b;
        memcpy(&a, &to555[(i / kWidth) * kPitch + (i % kWidth) * 2], 2);
        memcpy(&b, &to565[(i / kWidth) * kPitch + (i % kWidth) * 2], 2);
        // Green loses its lowest bit on the way from six to five bits, while red and blue keep
        // their values.
        uint16_t expected555 = static_cast<uint16_t>((p >> 11) << 10 | (p >> 6 & 0x1F) << 5 | (p & 0x1F));
        uint16_t green5 = p >> 5 & 0x1F;
        // Green is widened by repeating its lowest bit and not its top bit: 1 becomes 3, 2 becomes
        // 4 and 31 becomes 63. The usual top-bit rule would differ, for example giving 2 for 1.
        uint16_t expected565 =
            static_cast<uint16_t>((p >> 10 & 0x1F) << 11 | (green5 << 1 | (green5 & 1)) << 5 | (p & 0x1F));
        // Mismatches are counted and checked once after the loop, because a broken path could
        // otherwise report tens of thousands of failures.
        wrong555 += a != expected555;
        wrong565 += b != expected565;
    }
    EXPECT_EQ(wrong555, 0);
    EXPECT_EQ(wrong565, 0);
    // The padding past each row is never written.
    for (int y = 0; y < kHeight; ++y) EXPECT_EQ(to555[y * kPitch + kWidth * 2], 0) << y;
}

TEST(ConvertPixels, GeneralRuleWidensNarrowsAndFillsAlpha) {
    struct Case {
        const char* name;
        int destCode, sourceCode;
        uint32_t pixel, expected;
    };
    // Five-bit 16 gives 128 + 16 * 7 / 31 = 131, or 0x83, and 31 gives 248 + 7 = 255. This differs
    // from the direct R5G6B5 to X8R8G8B8 path, which stops at 0xF8. Narrowing cuts low bits:
    // 10-bit 0x200 becomes 0x80.
    const Case cases[] = {
        // 5 to 8 bits: (v << 3) + v * 7 / 31; 1-bit alpha 1 becomes 255.
        {"A1R5G5B5 to A8R8G8B8", 21, 25, 0x8000 | 16u << 10 | 31u << 5, 0xFF83FF00},
        {"A1R5G5B5 alpha 0", 21, 25, 0x001F, 0x000000FF},
        {"24 to A8R8G8B8: full alpha", 21, 20, 0x563412, 0xFF563412},
        {"24 to X4R4G4B4: spare ones", 30, 20, 0x563412, 0xF531},
        {"24 to A4R4G4B4", 26, 20, 0x563412, 0xF531},
        {"A8R8G8B8 to A4R4G4B4", 26, 21, 0x80563412, 0x8531},
        {"A8R8G8B8 to X8R8G8B8: alpha dropped, spare set", 22, 21, 0x12345678, 0xFF345678},
        {"A2R10G10B10 to A8R8G8B8", 21, 35, 0xFFF00000 | 0x200u << 10, 0xFFFF8000},
        {"X8R8G8B8 to A8B8G8R8", 32, 22, 0x00563412, 0xFF123456},
        {"R3G3B2 to R5G6B5", 23, 27, 0xFF, 0xFFFF},
        {"R5G6B5 to R3G3B2", 27, 23, 0xFFFF, 0xFF},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ConvertOne(Format(c.destCode), Format(c.sourceCode), c.pixel), c.expected) << c.name;
}

TEST(ConvertPixels, MasksWithTwoRunsCountOnlyTheLowestRun) {
    // Masks from files may hold a second run of ones; its bits must not widen the value
    // (a 4-bit red of 0x0F0F is 15, not 0xF0F) nor spill into other channels.
    PixelLayout odd{};
    // Red's upper run lies in bits 8 to 11, between alpha and green. In 0xFF0F the low run is 15
    // and alpha is 15, so both widen to 255; in 0x0F00 just the ignored run is set, so red is 0.
    MakePixelLayoutFromMasks(&odd, 16, 0x0F0F, 0x00F0, 0, 0xF000);
    EXPECT_EQ(odd.redWidth, 4);
    // Modes 0 and 1 are both tried because each has to cut red down to its lowest run.
    for (int dither : {0, 1}) {
        ConvertOptions o;
        o.dither = static_cast<DitherMode>(dither);
        EXPECT_EQ(ConvertOne(Format(21), odd, 0xFF0F, o), 0xFFFF0000u) << dither;
        EXPECT_EQ(ConvertOne(Format(21), odd, 0x0F00, o), 0x00000000u) << dither;
    }
    int r = 0;
    UnpackColor(&odd, 0x0F0F, &r, nullptr, nullptr, nullptr);
    EXPECT_EQ(r, 255);
    RasterImage image{};
    image.colorData = odd;
    uint8_t pixel[2] = {0x0F, 0x0F};
    image.pixels = pixel;
    image.width = image.height = 1;
    image.pitch = 2;
    // ReadPixelARGB shifts without scaling, so red 15 becomes 0xF0 here where UnpackColor gives
    // 255.
    EXPECT_EQ(ReadPixelARGB(&image, 0, 0), 0x00F00000u);
}

TEST(ConvertPixels, AlphaImageKeyAndChannelOptions) {
    // The alpha image's red channel (a grey palette image here) becomes alpha.
    PixelLayout grey{};
    MakeGreyPalettePixelLayout(&grey);
    uint8_t alphaPixels[2] = {0x40, 0xC0};
    uint8_t source[6] = {0x12, 0x34, 0x56, 0x12, 0x34, 0x56};
    uint32_t dest[2] = {};
    ConvertOptions withAlpha;
    // The alpha image comes with its own pitch and layout; its pixels pair with the source's by
    // position, one alpha for each pixel.
    withAlpha.alphaImage = {alphaPixels, 2, &grey};
    EXPECT_EQ(Convert(dest, 8, Format(21), source, 6, Format(20), 2, 1, withAlpha), 0);
    EXPECT_EQ(dest[0], 0x40563412u);
    EXPECT_EQ(dest[1], 0xC0563412u);

    struct Case {
        const char* name;
        int destCode, sourceCode;
        uint32_t pixel;
        ConvertOptions o;
        uint32_t expected;
    };
    // The key is pure red as a colour. It matches 0x7C00 in 5-5-5 after unpacking, while 0x7C01
    // has blue 1, which widens to 8 and so counts as a different colour.
    ConvertOptions key;
    key.keyToAlpha = true;
    key.keyColor = 0xFF0000;
    ConvertOptions alphaOnly;
    alphaOnly.alphaOnly = true;
    ConvertOptions fromRed;
    fromRed.alphaFromRed = true;
    ConvertOptions keyOnAlphaSource = key;  // ignored: the source has alpha
    // Where nothing matches the key, the pixel gets full alpha. An alpha source keeps its own
    // value, 0x80, even though its colour equals the key.
    const Case cases[] = {
        {"key to alpha, general rule: key", 21, 24, 0x7C00, key, 0x00FF0000},
        {"key to alpha, general rule: other", 21, 24, 0x7C01, key, 0xFFFF0008},
        {"key to alpha, same colour masks", 21, 22, 0x00FF0000, key, 0x00FF0000},
        {"key to alpha, same colour masks, other", 21, 22, 0x00FF0001, key, 0xFFFF0001},
        {"key ignored for an alpha source", 21, 21, 0x80FF0000, keyOnAlphaSource, 0x80FF0000},
        {"alpha only", 21, 21, 0x80563412, alphaOnly, 0x80000000},
        {"alpha from red", 21, 20, 0x563412, fromRed, 0x56563412},
        {"alpha from red, 5 bits widened", 21, 23, 0xF800, fromRed, 0xFFFF0000},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ConvertOne(Format(c.destCode), Format(c.sourceCode), c.pixel, c.o), c.expected) << c.name;
}

TEST(ConvertPixels, SkipKeyLeavesKeyPixelsUntouched) {
    ConvertOptions skip;
    skip.skipKey = true;
    // For skipKey the key is a raw source pixel and not a colour, in contrast to keyToAlpha.
    skip.keyColor = 0x00563412;
    // Identical formats, the general rule, and a key cut to the source's pixel width.
    EXPECT_EQ(ConvertOne(Format(22), Format(22), 0x00563412, skip, 0xDEADBEEF), 0xDEADBEEFu);
    // Between identical formats the pixel is copied as it stands, so the top byte stays 0 and
    // isn't set to ones.
    EXPECT_EQ(ConvertOne(Format(22), Format(22), 0x00563413, skip, 0xDEADBEEF), 0x00563413u);
    EXPECT_EQ(ConvertOne(Format(23), Format(22), 0x00563412, skip, 0xBEEF), 0xBEEFu);
    EXPECT_EQ(ConvertOne(Format(23), Format(22), 0x00563413, skip, 0xBEEF), 0x51A2u);
    // A 16-bit source compares just the key's low 16 bits, so 0xAB1234 matches the pixel 0x1234.
    skip.keyColor = 0xAB1234;
    EXPECT_EQ(ConvertOne(Format(23), Format(23), 0x1234, skip, 0xBEEF), 0xBEEFu);
    // A palette source compares its index with the key's low byte.
    PixelLayout palette = Palette({0x102030, 0x405060});
    skip.keyColor = 1;
    EXPECT_EQ(ConvertOne(Format(22), palette, 1, skip, 0xDEADBEEF), 0xDEADBEEFu);
    // Index 0 differs from the key's low byte 1, so the pixel is converted, and its top byte is
    // set.
    EXPECT_EQ(ConvertOne(Format(22), palette, 0, skip, 0xDEADBEEF), 0xFF102030u);
    // Mirroring switches skipping off.
    skip.mirror = true;
    skip.keyColor = 0x00563412;
    // The pixel equals the key and is still written over the fill value, because mirroring has
    // priority over skipping.
    EXPECT_EQ(ConvertOne(Format(22), Format(22), 0x00563412, skip, 0xDEADBEEF), 0x00563412u);
}

TEST(ConvertPixels, MirrorWritesRowsRightToLeft) {
    struct Case {
        int destCode, sourceCode;
    };
    // Covers a plain copy, a widening and a narrowing direct pair, and a pair that goes through
    // the general rule.
    for (Case c : {Case{22, 22}, Case{22, 20}, Case{23, 22}, Case{21, 25}}) {
        PixelLayout sl = Format(c.sourceCode), dl = Format(c.destCode);
        uint8_t source[5 * 4], plain[5 * 4], mirrored[5 * 4];
        // The multiplier is odd, so the twenty bytes differ from each other and a swapped or
        // shifted pixel can't pass unnoticed.
        for (int i = 0; i < 20; ++i) source[i] = static_cast<uint8_t>(i * 37 + 1);
        ConvertOptions mirror;
        mirror.mirror = true;
        Convert(plain, 20, dl, source, 20, sl, 5, 1);
        Convert(mirrored, 20, dl, source, 20, sl, 5, 1, mirror);
        // The unmirrored result serves as the reference: pixel x must turn up at 4 - x with the
        // bytes inside each pixel in the same order.
        for (int x = 0; x < 5; ++x)
            EXPECT_EQ(memcmp(plain + x * dl.pixelBytes, mirrored + (4 - x) * dl.pixelBytes, dl.pixelBytes), 0)
                << c.sourceCode << " to " << c.destCode << " at " << x;
    }
}

TEST(ConvertPixels, OrderedDitherFollowsTheMatrixAndCarriedDitherTheRemainder) {
    // Red 4 narrowed from 8 to 5 bits drops 4 (of 8): ordered dithering adds one unit
    // where the threshold M / 2 is below 4, that is where M < 8.
    uint32_t source[4 * 4];
    // Green and blue are 0 and have no remainder, so dithering must leave them at 0; a change
    // there would mean that red leaked into another channel.
    for (uint32_t& p : source) p = 0x00040000;
    uint16_t ordered[16] = {}, carried[16] = {};
    ConvertOptions o;
    o.dither = static_cast<DitherMode>(1);
    EXPECT_EQ(Convert(ordered, 8, Format(23), source, 16, Format(22), 4, 4, o), 0);
    o.dither = static_cast<DitherMode>(2);
    EXPECT_EQ(Convert(carried, 8, Format(23), source, 16, Format(22), 4, 4, o), 0);
    // The two matrix halves alternate, so a constant area becomes a checkerboard: half of the
    // pixels gain a unit, which matches the dropped half unit on average.
    const int expectedOrdered[4][4] = {{1, 0, 1, 0}, {0, 1, 0, 1}, {1, 0, 1, 0}, {0, 1, 0, 1}};
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            EXPECT_EQ(ordered[y * 4 + x] >> 11, expectedOrdered[y][x]) << x << "," << y;
            // The remainder runs through the whole call: 4, 8 (> 7: one unit, 0), 4, 8, ...
            EXPECT_EQ(carried[y * 4 + x] >> 11, (y * 4 + x) % 2) << x << "," << y;
            EXPECT_EQ(carried[y * 4 + x] & 0x7FF, 0);
        }
    // A full channel that would round up is clamped to its mask, never spilling into green.
    for (uint32_t& p : source) p = 0x00FF0000 | 0x07;
    for (int mode : {1, 2}) {
        o.dither = static_cast<DitherMode>(mode);
        Convert(ordered, 8, Format(23), source, 16, Format(22), 4, 4, o);
        for (uint16_t v : ordered) {
            // Red 255 is 31 with remainder 7, which would round up to 32 and no longer fit into
            // five bits.
            EXPECT_EQ(v >> 11, 31);
            EXPECT_EQ(v >> 5 & 0x3F, 0);
            // Blue 7 is 0 with remainder 7, so it may gain one unit but no more.
            EXPECT_LE(v & 0x1F, 1);
        }
    }
}

TEST(ConvertPixels, DitheredGradientStaysWithinOneUnitAndAveragesRight) {
    // A horizontal 8-bit grey ramp to 5-6-5: every dithered value is the truncated value or
    // one more (below the clamp), and carried dithering keeps the row's sum close to the source's.
    constexpr int kWidth = 256;
    uint8_t source[kWidth * 3];
    // Equal channels make a grey ramp with one step for each of the 256 values; only red is
    // examined below.
    for (int x = 0; x < kWidth; ++x) source[3 * x] = source[3 * x + 1] = source[3 * x + 2] = static_cast<uint8_t>(x);
    uint16_t out[kWidth];
    ConvertOptions o;
    o.dither = static_cast<DitherMode>(2);
    Convert(out, sizeof(out), Format(23), source, sizeof(source), Format(20), kWidth, 1, o);
    double sum = 0, expected = 0;
    for (int x = 0; x < kWidth; ++x) {
        int red = out[x] >> 11;
        // Dithering may add a single unit to the truncated value: 12 can give 1 or 2, never 0 or
        // 3.
        EXPECT_TRUE(red == x >> 3 || red == (x >> 3) + 1) << x;
        sum += red;
        // From 248 upwards the exact value passes 31, the largest five-bit number, so the expected
        // sum is capped in the same way as the output.
        expected += x / 8.0 < 31 ? x / 8.0 : 31;  // the top values clamp
    }
    EXPECT_NEAR(sum, expected, 1.0);
}

TEST(ConvertPixels, PaletteCopiesRemapsAndMatches) {
    PixelLayout a = Palette({0x000000, 0xFF0000, 0x00FF00, 0x0000FF});
    // The same four colours in reverse order, so a remap has a clear answer: index i must become 3
    // - i.
    PixelLayout b = Palette({0x0000FF, 0x00FF00, 0xFF0000, 0x000000});
    uint8_t source[4] = {0, 1, 2, 3}, dest[4] = {};
    // A straight copy returns the largest index.
    EXPECT_EQ(Convert(dest, 4, a, source, 4, a, 4, 1), 3);
    EXPECT_EQ(memcmp(dest, source, 4), 0);
    ConvertOptions remap;
    remap.remapPalette = true;
    EXPECT_EQ(Convert(dest, 4, b, source, 4, a, 4, 1, remap), 0);
    // Black maps to 3 although later unlisted entries are black too, since the lowest match wins.
    // The remap returns 0, not the largest index.
    const uint8_t remapped[4] = {3, 2, 1, 0};
    EXPECT_EQ(memcmp(dest, remapped, 4), 0);
    // Equal palettes fall through to the straight copy.
    EXPECT_EQ(Convert(dest, 4, a, source, 4, a, 4, 1, remap), 3);
    // Direct colour to a palette: the nearest entry.
    uint32_t colours[3] = {0x00FE0101, 0x000000F0, 0x00101010};
    EXPECT_EQ(Convert(dest, 4, b, colours, 12, Format(22), 3, 1), 0);
    // 0xFE0101 is closest to red at 2, 0xF0 to blue at 0, and the dark grey 0x101010 to black at
    // 3.
    EXPECT_EQ(dest[0], 2);
    EXPECT_EQ(dest[1], 0);
    EXPECT_EQ(dest[2], 3);
    // Sixteen-bit channels are matched at their own precision without overflowing the distances:
    // (65535, 0, 0) is nearest to the red entry.
    PixelLayout wide{};
    // Two 16-bit channels fill the pixel and leave no blue mask, so blue counts as 0.
    MakePixelLayoutFromMasks(&wide, 32, 0xFFFF0000, 0xFFFF, 0, 0);
    uint32_t wideRed = 0xFFFF0000;
    EXPECT_EQ(Convert(dest, 4, b, &wideRed, 4, wide, 1, 1), 0);
    EXPECT_EQ(dest[0], 2);
}

TEST(ConvertPixels, EmptyRectangleWritesNothing) {
    uint32_t source = 0x12345678, dest = 0xAAAAAAAA;
    PixelLayout l = Format(21);
    // Covers zero width, zero height, an empty area away from the origin and an inverted one whose
    // right edge is left of its left edge. Each returns -1 and must leave the destination alone.
    for (ImageRect rect :
         {ImageRect{0, 0, 0, 1}, ImageRect{0, 0, 1, 0}, ImageRect{3, 3, 3, 5}, ImageRect{1, 0, 0, 1}}) {
        EXPECT_EQ(ConvertPixels({&dest, 4, &l}, 0, 0, {&source, 4, &l}, rect), -1);
        EXPECT_EQ(dest, 0xAAAAAAAAu);
    }
}

TEST(ConvertPixels, RectanglesAndPositionsAddressTheRightPixels) {
    // A 4 x 3 source; the 2 x 2 block at (1, 1) lands at (2, 0) of a 5 x 2 destination.
    uint32_t source[3][4], dest[2][5] = {};
    // Puts the row number plus one into red and the column into blue, so a value tells where it
    // came from: (1, 1) is 0x00020001.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) source[y][x] = 0x00010000u * (y + 1) + x;
    PixelLayout xrgb = Format(22);
    PixelLayout rgb565 = Format(23);
    // Right and bottom are exclusive, so this covers columns 1 and 2 of rows 1 and 2.
    ImageRect rect{1, 1, 3, 3};
    // Pitches are in bytes: five 4-byte pixels give 20 and four give 16. The rectangle refers to
    // the source, while 2, 0 is the place in the destination.
    EXPECT_EQ(ConvertPixels({dest, 20, &xrgb}, 2, 0, {source, 16, &xrgb}, rect), 0);
    EXPECT_EQ(dest[0][2], source[1][1]);
    EXPECT_EQ(dest[0][3], source[1][2]);
    EXPECT_EQ(dest[1][2], source[2][1]);
    // The pixels just right and left of the block stay 0, so neither the width nor the start
    // position is off by one.
    EXPECT_EQ(dest[1][4], 0u);
    EXPECT_EQ(dest[0][1], 0u);
    uint16_t small[2][5] = {};
    // The positional form of the same call gives the same result.
    EXPECT_EQ(
        ConvertPixels(small, 10, &rgb565, source, 16, &xrgb, nullptr, 0, nullptr, 2, 0, &rect, 0, 0, 0, 0, 0, 0, 0, 0),
        0);
    EXPECT_EQ(small[1][3], PackColor(&rgb565, 0x03, 0x00, 0x02, 0) & 0xFFFF);
    EXPECT_EQ(small[0][0], 0);
}

}  // namespace zb
