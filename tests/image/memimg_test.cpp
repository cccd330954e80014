// MEMIMG software images: pitch rules, views and reference counts, filling,
// copying, storing with the premultiplied buffer and the span table, the
// format records and the blend tables.
#include <gtest/gtest.h>

#include <cstring>

#include "core/hooks.h"
#include "core/memory.h"
#include "image/memimg.h"

namespace zb {
using namespace codec;

namespace {
// Drives MEMIMG records from creation through filling, copying and storing to release, and
// compares raw bytes with worked-out values. ArgbRow builds one-row sources, while Pixel32 and
// SpanRow read results back from the pixel memory and the span table. The store tests create a
// source and a record, store, check pixels and derived data, then release both. A MEMIMG holds
// pointers into a counted base, so several tests compare memory block counts before and after. The
// screen tests set g_hooks.graphics and the blend tests fill global tables, which makes set-up and
// reset order matter there.
RasterImage ArgbRow(const std::vector<uint32_t>& pixels) {
    RasterImage image{};
    EXPECT_EQ(CreateARGB8Image(static_cast<int>(pixels.size()), 1, &image), 0);
    // One row of 4-byte pixels needs no pitch, so a single copy is enough; a second row would have
    // to step by image.pitch.
    memcpy(image.pixels, pixels.data(), pixels.size() * 4);
    return image;
}

// Starts from the record's own pixel pointer but steps by the base's pitch, so coordinates are
// relative to a view when one is passed. The copy avoids reading a 32-bit value through a byte
// pointer.
uint32_t Pixel32(const MEMIMG& image, int x, int y) {
    uint32_t v;
    memcpy(&v, image.pixels + y * image.base->pitch + 4 * x, 4);
    return v;
}

// Collects the first row's run bytes up to and including the end marker. There is no other bound,
// so the table must exist and have been filled by a store before this is called.
std::vector<uint8_t> SpanRow(const MEMIMG& image) {
    std::vector<uint8_t> row;
    for (const uint8_t* p = image.base->spanTable;; ++p) {
        row.push_back(*p);
        if (*p == MEMIMG_SPAN_END) break;
    }
    return row;
}
}  // namespace

TEST(MemImg, PitchAndPitchShiftRules) {
    struct Case {
        const char* name;
        // A pitch of -1 asks CreateMemImg to work the pitch out from the row's bytes; other values
        // are taken as given if the row fits.
        int width, pitch, format, palette, alpha;
        // The shift is the power of two equal to the pitch, 5 for 32, or -1 where none is offered.
        // It can't be derived from the pitch alone: the 8-byte row of the 16-bit, width 4 case
        // gets pitch 16 but shift -1.
        int expectedPitch, expectedShift;
    };
    // Computed pitches round up to 16 bytes: three 32-bit pixels take 12 bytes and get 16, forty
    // palette pixels get 48, which is no power of two. Given pitches are kept as they are, even
    // 40, which is no multiple of 16.
    const Case cases[] = {
        {"32-bit, width 3", 3, -1, 1, 0, 0, 16, 4},
        {"16-bit, width 4", 4, -1, 0, 0, 0, 16, -1},
        {"16-bit, width 8", 8, -1, 0, 0, 0, 16, 4},
        {"16-bit with alpha is 4 bytes a pixel", 4, -1, 0, 0, 1, 16, 4},
        {"palette, width 20", 20, -1, 1, 1, 0, 32, 5},
        {"palette, width 40", 40, -1, 1, 1, 0, 48, -1},
        {"8-bit single channel, width 16", 16, -1, 2, 0, 0, 16, 4},
        {"16-bit single channel, width 5", 5, -1, 3, 0, 0, 16, 4},
        {"16-bit single channel, width 20", 20, -1, 3, 0, 0, 48, -1},
        {"given pitch 64 for 40 bytes", 10, 64, 1, 0, 0, 64, 6},
        {"given pitch 48 for 40 bytes", 10, 48, 1, 0, 0, 48, -1},
        {"given pitch 40 for 40 bytes", 10, 40, 1, 0, 0, 40, -1},
    };
    for (const Case& c : cases) {
        MEMIMG image{};
        ASSERT_EQ(CreateMemImg(&image, c.width, 2, c.pitch, 0, c.format, c.palette, c.alpha, 0, nullptr), 0) << c.name;
        EXPECT_EQ(image.base->pitch, c.expectedPitch) << c.name;
        EXPECT_EQ(image.base->pitchShift, c.expectedShift) << c.name;
        EXPECT_EQ(image.base->refCount, 1);
        EXPECT_TRUE(IsMemImgValid(&image));
        EXPECT_EQ(image.pixels, image.base->pixelBuffer);
        // Releasing must clear base as well as drop the reference, since a record that still looks
        // live is refused by the next CreateMemImg.
        ReleaseMemImg(&image);
        EXPECT_FALSE(IsMemImgValid(&image));
        EXPECT_EQ(image.base, nullptr);
    }
}

TEST(MemImg, CreationForcesFlagsRefusesLiveRecordsAndAllocatesExtras) {
    // Taken before the first creation and compared at the end, so a block leaked by a release or
    // by one of the refused calls shows up as a difference.
    int blocks = GetMemoryBlockCount();
    MEMIMG image{};
    ASSERT_EQ(CreateMemImg(&image, 8, 4, -1, 7, 1, 1, 1, 1, nullptr), 0);
    EXPECT_EQ(image.base->hasAlpha, 0);  // palette images have no alpha
    EXPECT_EQ(image.base->usesPalette, 1);
    // The offset is in bytes: 256 entries of 4 bytes make 1024, so the copy directly follows the
    // table.
    EXPECT_EQ(image.base->paletteCopy, image.base->paletteTable + 1024);
    // Derived buffers were asked for, but with alpha forced off there is nothing to premultiply;
    // just the span table is made.
    EXPECT_EQ(image.base->premulBuffer, nullptr);
    EXPECT_NE(image.base->spanTable, nullptr);
    EXPECT_EQ(image.base->colorKey, 7u);
    // Kept to prove that the refused call leaves the live record on its old base; replacing it
    // would lose the reference that the release below has to drop.
    MemImgBase* base = image.base;
    EXPECT_EQ(CreateMemImg(&image, 2, 2, -1, 0, 1, 0, 0, 0, nullptr), -1);  // live: untouched
    EXPECT_EQ(image.base, base);
    ReleaseMemImg(&image);

    // Format 2 overrides both the palette and the alpha request, and gets no span table although
    // one is asked for.
    ASSERT_EQ(CreateMemImg(&image, 8, 4, -1, 0, 2, 1, 1, 1, nullptr), 0);
    EXPECT_EQ(image.base->hasAlpha + image.base->usesPalette, 0);  // single channel
    EXPECT_EQ(image.base->spanTable, nullptr);
    ReleaseMemImg(&image);
    ASSERT_EQ(CreateMemImg(&image, 8, 4, -1, 0, 0, 0, 1, 1, nullptr), 0);
    EXPECT_NE(image.base->premulBuffer, nullptr);
    EXPECT_EQ(image.premulPixels, image.base->premulBuffer);
    ReleaseMemImg(&image);
    // External pixels are used and never freed.
    uint8_t external[64];
    // Two rows of pitch 32 fill the 64 bytes exactly. The buffer lives on the stack, so a release
    // that tried to free it would fail.
    ASSERT_EQ(CreateMemImg(&image, 4, 2, 32, 0, 1, 0, 0, 0, external), 0);
    EXPECT_EQ(image.pixels, external);
    ReleaseMemImg(&image);
    EXPECT_EQ(CreateMemImg(&image, 4, 2, -1, 0, 4, 0, 0, 0, nullptr), -1);  // unknown format
    EXPECT_EQ(CreateMemImg(&image, 0, 2, -1, 0, 1, 0, 0, 0, nullptr), -1);
    // Four 32-bit pixels need 16 bytes a row, so a pitch of 8 would make rows overlap.
    EXPECT_EQ(CreateMemImg(&image, 4, 2, 8, 0, 1, 0, 0, 0, nullptr), -1);  // pitch below the row
    EXPECT_FALSE(IsMemImgValid(&image));
    EXPECT_EQ(GetMemoryBlockCount(), blocks);
}

TEST(MemImg, ViewsShareTheBaseUntilTheLastReleaseFreesIt) {
    int blocks = GetMemoryBlockCount();
    MEMIMG image{}, view{}, outside{};
    ASSERT_EQ(CreateMemImg(&image, 16, 16, -1, 0, 0, 0, 1, 1, nullptr), 0);  // 4 bytes a pixel
    // The view covers x 2 to 11 and y 3 to 12 of the 16 x 16 source, so both edges lie inside.
    CreateMemImgView(&view, &image, 2, 3, 10, 10);
    ASSERT_TRUE(IsMemImgValid(&view));
    // Both pointers move by the same amount, three rows and two 4-byte pixels. At a pitch of 64
    // that is 3 * 64 + 8 = 200 bytes.
    EXPECT_EQ(view.pixels - image.pixels, 3 * image.base->pitch + 2 * 4);
    EXPECT_EQ(view.premulPixels - image.premulPixels, 3 * image.base->pitch + 2 * 4);
    EXPECT_EQ(view.width, 10);
    EXPECT_EQ(image.base->refCount, 2);
    // 7 + 10 = 17 passes the width of 16. A refused view is left invalid rather than cut to fit,
    // and validity is what the caller has to test here.
    CreateMemImgView(&outside, &image, 7, 0, 10, 4);  // x + width past the source
    EXPECT_FALSE(IsMemImgValid(&outside));
    CreateMemImgView(&outside, &image, -1, 0, 2, 2);
    EXPECT_FALSE(IsMemImgValid(&outside));
    // The original goes first on purpose: the view's reference must keep the base and its pixels
    // alive.
    ReleaseMemImg(&image);
    ASSERT_TRUE(IsMemImgValid(&view));
    // A null rectangle fills the whole view. Its last pixel, (9, 9), is (11, 12) of the released
    // original.
    FillMemImg(&view, nullptr, 0x11223344);  // still usable
    EXPECT_EQ(Pixel32(view, 9, 9), 0x11223344u);
    EXPECT_GT(GetMemoryBlockCount(), blocks);
    ReleaseMemImg(&view);
    EXPECT_EQ(GetMemoryBlockCount(), blocks);
}

TEST(MemImg, FillClipsToTheImage) {
    MEMIMG image{};
    ASSERT_EQ(CreateMemImg(&image, 4, 3, -1, 0, 0, 0, 0, 0, nullptr), 0);
    // Sets a known background over the rows and their padding, so the loop below can also detect a
    // write past the visible pixels.
    memset(image.base->pixelBuffer, 0, image.base->pitch * 3);
    ImageRect outside{10, 10, 20, 20};
    FillMemImg(&image, &outside, 0xFFFF);
    for (int i = 0; i < image.base->pitch * 3; ++i) EXPECT_EQ(image.base->pixelBuffer[i], 0) << i;
    // Cut to the 4 x 3 image this becomes x 0 to 1 and y 1 to 2; right and bottom are exclusive,
    // so column 2 stays 0.
    ImageRect part{-2, 1, 2, 9};
    FillMemImg(&image, &part, 0xABCD);
    auto at = [&](int x, int y) {
        uint16_t v;
        memcpy(&v, image.pixels + y * image.base->pitch + 2 * x, 2);
        return v;
    };
    EXPECT_EQ(at(0, 0), 0);
    EXPECT_EQ(at(1, 1), 0xABCD);
    EXPECT_EQ(at(1, 2), 0xABCD);
    EXPECT_EQ(at(2, 1), 0);
    ReleaseMemImg(&image);
}

TEST(MemImg, ClipRect) {
    struct Case {
        ImageRect rect, expected;
    };
    const ImageRect bounds{0, 0, 10, 8};
    // Each edge is limited to the bounds, so a rectangle without overlap ends up empty instead of
    // inverted. In the last case top -9 and bottom -2 both become 0, which gives zero height.
    const Case cases[] = {
        {{2, 2, 5, 5}, {2, 2, 5, 5}},     {{-3, -1, 4, 20}, {0, 0, 4, 8}},
        {{5, 5, 3, 2}, {5, 5, 5, 5}},      // right and bottom raised first
        {{12, 1, 15, 3}, {10, 1, 10, 3}},  // no overlap: zero width
        {{1, -9, 3, -2}, {1, 0, 3, 0}},
    };
    for (const Case& c : cases) {
        // ClipRect changes its first argument in place, so the constant table entry is copied
        // first.
        ImageRect r = c.rect;
        ClipRect(&r, &bounds);
        EXPECT_EQ(r.left, c.expected.left);
        EXPECT_EQ(r.top, c.expected.top);
        EXPECT_EQ(r.right, c.expected.right);
        EXPECT_EQ(r.bottom, c.expected.bottom);
    }
}

TEST(MemImg, CopyConvertsAndClips) {
    MEMIMG small{}, large{};
    ASSERT_EQ(CreateMemImg(&small, 2, 2, -1, 0, 0, 0, 0, 0, nullptr), 0);
    ASSERT_EQ(CreateMemImg(&large, 4, 4, -1, 0, 1, 0, 0, 0, nullptr), 0);
    FillMemImg(&small, nullptr, 0xF800);  // red in 5-6-5
    FillMemImg(&large, nullptr, 0);
    // The 2 x 2 source lands on (1, 1) to (2, 2), which leaves (3, 3) as background. Red 31
    // becomes 31 << 3 = 0xF8 and isn't stretched to 0xFF.
    EXPECT_EQ(CopyMemImg(&large, &small, nullptr, 1, 1), 0);
    EXPECT_EQ(Pixel32(large, 1, 1), 0x00F80000u);  // shifted up, top byte 0
    EXPECT_EQ(Pixel32(large, 2, 2), 0x00F80000u);
    EXPECT_EQ(Pixel32(large, 3, 3), 0u);
    // Partly outside: only what lies inside both is copied.
    FillMemImg(&large, nullptr, 0);
    // At (3, -1) the source's top row falls above the image and its right column at x = 4, so one
    // pixel survives: source (0, 1) at (3, 0).
    EXPECT_EQ(CopyMemImg(&large, &small, nullptr, 3, -1), 0);
    EXPECT_EQ(Pixel32(large, 3, 0), 0x00F80000u);
    EXPECT_EQ(Pixel32(large, 3, 1), 0u);
    EXPECT_EQ(CopyMemImg(&large, &small, nullptr, 4, 0), -1);  // nothing inside
    ReleaseMemImg(&small);
    ReleaseMemImg(&large);
}

TEST(MemImg, StoreBuildsTheSpanTable) {
    struct Case {
        const char* name;
        std::vector<uint32_t> pixels;
        int format, alpha;
        uint32_t key;
        // The top two bits of a byte give the run's kind: 0x00 transparent or key, 0x40 opaque,
        // 0x80 other alphas, 0xC0 the end. The low six bits hold the length minus one.
        std::vector<uint8_t> spans;
    };
    std::vector<uint32_t> alternating;
    // Neighbours never share a kind, so sixteen pixels give sixteen one-pixel runs plus the end
    // byte: a row can need one byte more than its width.
    for (int i = 0; i < 16; ++i) alternating.push_back(i % 2 ? 0xFF102030 : 0x00102030);
    std::vector<uint8_t> sixteenRuns;
    for (int i = 0; i < 16; ++i) sixteenRuns.push_back(i % 2 ? 0x40 : 0x00);
    sixteenRuns.push_back(0xC0);
    // A run byte holds at most 64 pixels, so 100 key pixels split into 0x3F for 64 and 0x23 for
    // 36.
    std::vector<uint32_t> keyed(100, 0xFF00FF);
    keyed.push_back(0x123456);
    // Alphas 0x80, 0x01 and 0xFE differ but share the blended kind, so they form one run of three,
    // 0x82. The lone 0x7F after the transparent pixel starts a new run.
    std::vector<uint32_t> blends = {0x80000000, 0x01000000, 0xFE000000, 0xFF000000, 0x00000000, 0x7F000000};
    const Case cases[] = {
        {"alternating alpha 0 and 255", alternating, 1, 1, 0, sixteenRuns},
        // The key is a pixel of the format, whose spare top byte is written as ones.
        {"100 key-coloured pixels", keyed, 1, 0, 0xFFFF00FF, {0x3F, 0x23, 0x40, 0xC0}},
        {"other alphas run together", blends, 1, 1, 0, {0x82, 0x40, 0x00, 0x80, 0xC0}},
        {"16-bit family with alpha", blends, 0, 1, 0, {0x82, 0x40, 0x00, 0x80, 0xC0}},
        {"16-bit family against the key", {0xFF00FF, 0xFF00FF, 0x00FF00}, 0, 0, 0xF81F, {0x01, 0x40, 0xC0}},
    };
    for (const Case& c : cases) {
        RasterImage source = ArgbRow(c.pixels);
        MEMIMG image{};
        int width = static_cast<int>(c.pixels.size());
        ASSERT_EQ(CreateMemImg(&image, width, 1, -1, c.key, c.format, 0, c.alpha, 1, nullptr), 0);
        ASSERT_EQ(StoreImageInMemImg(&source, nullptr, &image, 0, 0, width, 1, 0, 0, 0), 0) << c.name;
        EXPECT_EQ(image.base->spansValid, 1) << c.name;
        EXPECT_EQ(SpanRow(image), c.spans) << c.name;
        ReleaseMemImg(&image);
        ReleaseImage(&source);
    }
}

TEST(MemImg, StoreFillsThePremultipliedBufferOnlyForWholeImages) {
    RasterImage source = ArgbRow({0x80FF4020, 0xFFFFFFFF, 0x00FFFFFF, 0x40102030});
    MEMIMG image{};
    ASSERT_EQ(CreateMemImg(&image, 4, 1, -1, 0, 1, 0, 1, 1, nullptr), 0);
    ASSERT_EQ(StoreImageInMemImg(&source, nullptr, &image, 0, 0, 4, 1, 0, 0, 0), 0);
    EXPECT_EQ(image.base->premulValid, 1);
    // Reads through premulPixels, which runs parallel to pixels with the same 4-byte step.
    auto premul = [&](int x) {
        uint32_t v;
        memcpy(&v, image.premulPixels + 4 * x, 4);
        return v;
    };
    EXPECT_EQ(premul(0), 0x807F2010u);  // 255 * 128 / 256 = 127, 64 * 128 / 256 = 32, ...
    EXPECT_EQ(premul(1), 0xFFFEFEFEu);  // divided by 256: 255 * 255 / 256 = 254
    // Alpha itself is kept whole while colours are scaled: alpha 0 clears a white pixel, and at
    // alpha 0x40 the colours 0x10, 0x20 and 0x30 become 4, 8 and 12.
    EXPECT_EQ(premul(2), 0x00000000u);
    EXPECT_EQ(premul(3), 0x4004080Cu);
    // A part of the image: nothing derived is valid.
    ASSERT_EQ(StoreImageInMemImg(&source, nullptr, &image, 0, 0, 2, 1, 0, 0, 0), 0);
    // The full store had set premulValid to 1, so the partial store must actively clear it;
    // otherwise a reader could take values that belong to the earlier pixels.
    EXPECT_EQ(image.base->premulValid, 0);
    EXPECT_EQ(image.base->spansValid, 0);
    ReleaseMemImg(&image);

    // The 16-bit family with alpha: each 5-6-5 field times alpha, cut to its bits, then >> 8.
    MEMIMG small{};
    ASSERT_EQ(CreateMemImg(&small, 4, 1, -1, 0, 0, 0, 1, 1, nullptr), 0);
    ASSERT_EQ(StoreImageInMemImg(&source, nullptr, &small, 0, 0, 4, 1, 0, 0, 0), 0);
    uint32_t stored, scaled;
    memcpy(&stored, small.pixels, 4);
    memcpy(&scaled, small.premulPixels, 4);
    // 5-6-5 of (255, 64, 32), alpha 128 in bits 16-23, the spare top byte set.
    EXPECT_EQ(stored, 0xFF80FA04u);
    // Red 31, green 16, blue 4 at alpha 128: 15, 8 and 2.
    EXPECT_EQ(scaled, 0xFF800000u | 15u << 11 | 8u << 5 | 2u);
    ReleaseMemImg(&small);
    ReleaseImage(&source);
}

TEST(MemImg, StorePalettesAndSingleChannels) {
    PixelLayout layout{};
    MakePalettePixelLayout(&layout);
    // MakePalettePixelLayout doesn't touch the palette, so it is cleared here before two entries
    // are set.
    memset(layout.palette, 0, sizeof(layout.palette));
    // The entry lists blue, green, red and a fourth byte, so this is the colour 0x102030.
    layout.palette[5] = PaletteEntry{0x30, 0x20, 0x10, 0};
    layout.palette[9] = PaletteEntry{0xFF, 0xFF, 0xFF, 0};
    RasterImage source{};
    ASSERT_EQ(CreateImageLike(3, 1, &layout, &source), 0);
    source.pixels[0] = 5;
    source.pixels[1] = 9;
    source.pixels[2] = 2;
    for (int format : {1, 0}) {
        MEMIMG image{};
        ASSERT_EQ(CreateMemImg(&image, 3, 1, -1, 9, format, 1, 0, 1, nullptr), 0);
        // A palette store returns the largest index it met, here 9 from the indices 5, 9 and 2;
        // usedColours is one more.
        EXPECT_EQ(StoreImageInMemImg(&source, nullptr, &image, 0, 0, 3, 1, 0, 0, 0), 9);
        EXPECT_EQ(image.base->usedColours, 10);
        EXPECT_EQ(memcmp(image.pixels, source.pixels, 3), 0);
        if (format == 1) {
            uint32_t entry;
            memcpy(&entry, image.base->paletteTable + 4 * 5, 4);
            EXPECT_EQ(entry, 0x102030u);
            EXPECT_EQ(memcmp(image.base->paletteTable, image.base->paletteCopy, 1024), 0);
        } else {
            // Entries are 2 bytes in the 16-bit family. Entry 5 becomes 2 << 11 | 8 << 5 | 6 =
            // 0x1106.
            uint16_t entry;
            memcpy(&entry, image.base->paletteTable + 2 * 9, 2);
            EXPECT_EQ(entry, 0xFFFF);
            memcpy(&entry, image.base->paletteCopy + 2 * 5, 2);
            EXPECT_EQ(entry, (0x10 >> 3) << 11 | (0x20 >> 2) << 5 | 0x30 >> 3);
        }
        // For palette images the key is compared with the index and not with a colour, so the
        // middle pixel alone is transparent.
        EXPECT_EQ(SpanRow(image), (std::vector<uint8_t>{0x40, 0x00, 0x40, 0xC0}));  // key index 9
        ReleaseMemImg(&image);
    }
    ReleaseImage(&source);

    // Single-channel images receive the source's red channel.
    RasterImage colour = ArgbRow({0xFF123456, 0x00ABCDEF});
    MEMIMG single{}, wide{};
    ASSERT_EQ(CreateMemImg(&single, 2, 1, -1, 0, 2, 0, 0, 0, nullptr), 0);
    ASSERT_EQ(CreateMemImg(&wide, 2, 1, -1, 0, 3, 0, 0, 0, nullptr), 0);
    EXPECT_EQ(StoreImageInMemImg(&colour, nullptr, &single, 0, 0, 2, 1, 0, 0, 0), 0);
    EXPECT_EQ(StoreImageInMemImg(&colour, nullptr, &wide, 0, 0, 2, 1, 0, 0, 0), 0);
    // Red is taken unweighted: 0x12 from 0xFF123456, and 0xAB from the second pixel although its
    // alpha is 0.
    EXPECT_EQ(single.pixels[0], 0x12);
    EXPECT_EQ(single.pixels[1], 0xAB);
    uint16_t v;
    memcpy(&v, wide.pixels, 2);
    EXPECT_EQ(v, 0x1212);  // widened from 8 to 16 bits
    ReleaseMemImg(&single);
    ReleaseMemImg(&wide);
    ReleaseImage(&colour);
}

TEST(MemImg, StoreWithAlphaImageKeyAndClipping) {
    RasterImage colour{}, alpha{};
    ASSERT_EQ(CreateImageLike(2, 1, PixelLayoutForFormat(20), &colour), 0);
    // 24-bit pixels are stored blue first, so the two pixels are 0x302010 and 0x605040.
    memcpy(colour.pixels, "\x10\x20\x30\x40\x50\x60", 6);
    PixelLayout grey{};
    MakeGreyPalettePixelLayout(&grey);
    ASSERT_EQ(CreateImageLike(2, 1, &grey, &alpha), 0);
    // In a grey palette the index equals the red value, so these bytes act directly as alphas 0x99
    // and 0.
    alpha.pixels[0] = 0x99;
    alpha.pixels[1] = 0x00;
    MEMIMG image{};
    ASSERT_EQ(CreateMemImg(&image, 2, 1, -1, 0, 1, 0, 1, 1, nullptr), 0);
    EXPECT_EQ(StoreImageInMemImg(&colour, &alpha, &image, 0, 0, 2, 1, 0, 0, 0), 0);
    EXPECT_EQ(Pixel32(image, 0, 0), 0x99302010u);
    EXPECT_EQ(Pixel32(image, 1, 0), 0x00605040u);
    EXPECT_EQ(SpanRow(image), (std::vector<uint8_t>{0x80, 0x00, 0xC0}));
    // Key to alpha: the key colour becomes transparent.
    MEMIMG keyed{};
    ASSERT_EQ(CreateMemImg(&keyed, 2, 1, -1, 0x605040, 1, 0, 1, 1, nullptr), 0);
    // The last argument turns the key into alpha: the matching pixel gets alpha 0, the other one
    // 0xFF.
    EXPECT_EQ(StoreImageInMemImg(&colour, nullptr, &keyed, 0, 0, 2, 1, 0, 0, 1), 0);
    EXPECT_EQ(Pixel32(keyed, 0, 0), 0xFF302010u);
    EXPECT_EQ(Pixel32(keyed, 1, 0), 0x00605040u);
    // Rectangles reaching outside either image are cut; nothing inside fails.
    EXPECT_EQ(StoreImageInMemImg(&colour, nullptr, &keyed, 1, 0, 5, 5, 0, 0, 0), 0);
    // The source rectangle began at x = 1, so source pixel 1 is now at 0. Without key conversion
    // even the key colour gets full alpha.
    EXPECT_EQ(Pixel32(keyed, 0, 0), 0xFF605040u);
    EXPECT_EQ(StoreImageInMemImg(&colour, nullptr, &keyed, 0, 0, 2, 1, 2, 0, 0), -1);
    RasterImage tooSmall{};
    ASSERT_EQ(CreateImageLike(1, 1, &grey, &tooSmall), 0);
    // The alpha image must cover the stored area; at 1 x 1 it can't serve two pixels, and the
    // store fails.
    EXPECT_EQ(StoreImageInMemImg(&colour, &tooSmall, &image, 0, 0, 2, 1, 0, 0, 0), -1);
    ReleaseImage(&tooSmall);
    ReleaseMemImg(&image);
    ReleaseMemImg(&keyed);
    ReleaseImage(&colour);
    ReleaseImage(&alpha);
}

TEST(MemImg, FormatRecords) {
    struct Case {
        int format, alpha, palette;
        int depth;
        uint32_t red, green, blue, alphaMask;
    };
    // Palette records have depth 8 but keep the colour and alpha masks of their entries. Formats 2
    // and 3 ignore both flags and use one mask for each channel.
    const Case cases[] = {
        {0, 0, 0, 16, 0xF800, 0x7E0, 0x1F, 0},    {0, 1, 0, 32, 0xF800, 0x7E0, 0x1F, 0xFF0000},
        {0, 0, 1, 8, 0xF800, 0x7E0, 0x1F, 0},     {0, 1, 1, 8, 0xF800, 0x7E0, 0x1F, 0xFF0000},
        {1, 0, 0, 32, 0xFF0000, 0xFF00, 0xFF, 0}, {1, 1, 0, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000},
        {1, 0, 1, 8, 0xFF0000, 0xFF00, 0xFF, 0},  {1, 1, 1, 8, 0xFF0000, 0xFF00, 0xFF, 0xFF000000},
        {2, 0, 0, 8, 0xFF, 0xFF, 0xFF, 0xFF},     {3, 1, 1, 16, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF},
    };
    for (const Case& c : cases) {
        const PixelLayout* l = MemImgPixelLayout(c.format, c.alpha, c.palette);
        ASSERT_NE(l, nullptr);
        EXPECT_EQ(l->depth, c.depth);
        EXPECT_EQ(l->redMask, c.red);
        EXPECT_EQ(l->greenMask, c.green);
        EXPECT_EQ(l->blueMask, c.blue);
        EXPECT_EQ(l->alphaMask, c.alphaMask);
        // Repeated calls return the same record, so a pointer can be kept and compared.
        EXPECT_EQ(MemImgPixelLayout(c.format, c.alpha, c.palette), l);
    }
    const PixelLayout* single = MemImgPixelLayout(2, 0, 0);
    EXPECT_EQ(single->spareMask, 0u);
    EXPECT_EQ(single->alphaWidth, 8);
    EXPECT_EQ(single->alphaShift, 0);
    EXPECT_EQ(MemImgPixelLayout(3, 0, 0)->redWidth, 16);
    EXPECT_EQ(MemImgPixelLayout(4, 0, 0), nullptr);
    EXPECT_EQ(MemImgPixelLayout(-1, 0, 0), nullptr);
}

TEST(MemImg, ScreenImagesFollowTheScreenDepth) {
    struct Case {
        int use32;
        int (*depth)();
        int format;
    };
    // use32 of 1 or 0 decides the format directly; -1 asks the hook, where depth 16 gives format 0
    // and 32 gives format 1. Without a hook -1 falls back to format 1.
    const Case cases[] = {
        {1, nullptr, 1}, {0, nullptr, 0}, {-1, nullptr, 1}, {-1, [] { return 16; }, 0}, {-1, [] { return 32; }, 1},
    };
    for (const Case& c : cases) {
        // Only the depth is asked for by the image code.
        GraphicsHooks graphics{};
        graphics.screenColorDepth = c.depth;
        g_hooks.graphics = c.depth ? &graphics : nullptr;
        // Unlike CreateMemImg, which refuses a live record, the screen variant must accept
        // uninitialised memory.
        MEMIMG screen;
        memset(&screen, 0x77, sizeof(screen));  // cleared first, whatever it held
        ASSERT_EQ(CreateMemImgScreen(&screen, 8, 2, c.use32), 0);
        EXPECT_EQ(screen.base->formatIndex, c.format);
        EXPECT_EQ(screen.base->hasAlpha, 0);
        EXPECT_EQ(screen.base->spanTable, nullptr);
        EXPECT_EQ(screen.base->colorKey, 0u);
        ReleaseMemImg(&screen);
    }
    // The hook pointer refers to a loop-local record, so it must be cleared before other tests use
    // the image code.
    g_hooks.graphics = nullptr;
}

TEST(BlendTables, EntriesTruncateTowardZero) {
    // The tables are global and have to be built before an entry is read.
    ASSERT_EQ(BuildBlendTables(), 0);
    // The second index is a difference from -255 to 255, shifted by 255 to start at 0. The entry
    // is alpha * difference / 255: -128 / 255 gives 0, where rounding down would give -1.
    EXPECT_EQ(g_blendDifferenceTable[128][-1 + 255], 0);
    EXPECT_EQ(g_blendDifferenceTable[128][-255 + 255], -128);
    EXPECT_EQ(g_blendDifferenceTable[255][255 + 255], 255);
    EXPECT_EQ(g_blendDifferenceTable[100][-3 + 255], -1);  // -300 / 255
    EXPECT_EQ(g_blendProductTable[128][255], 128);
    EXPECT_EQ(g_blendProductTable[254][254], 253);
    // The first index weighs the second against the third on a scale of 63: 63 gives 17, 0 gives
    // 40, and 32 * 63 / 63 gives 32.
    EXPECT_EQ(g_blendSixBitTable[63][17][40], 17);
    EXPECT_EQ(g_blendSixBitTable[0][17][40], 40);
    EXPECT_EQ(g_blendSixBitTable[32][63][0], 32);
}

TEST(BlendTables, BlendGraphThresholds) {
    BuildBlendGraphTable(0, 255);
    for (int i = 0; i < 256; ++i) EXPECT_EQ(g_blendGraphTable[i], 255) << i;
    // With a zero range the graph is a step at the threshold, and the threshold entry keeps its
    // own value.
    BuildBlendGraphTable(128, 0);
    for (int i = 0; i < 128; ++i) EXPECT_EQ(g_blendGraphTable[i], 0) << i;
    EXPECT_EQ(g_blendGraphTable[128], 128);
    for (int i = 129; i < 256; ++i) EXPECT_EQ(g_blendGraphTable[i], 255) << i;
    BuildBlendGraphTable(64, 127);  // r = 128, shifted = 64 * (512 + 256) / 256 = 192, base = 64
    // The line starts at 64 and rises by 2 an entry: 64 + 2 * 50 = 164, while 64 + 2 * 96 = 256 is
    // clamped to 255.
    EXPECT_EQ(g_blendGraphTable[0], 64);
    EXPECT_EQ(g_blendGraphTable[50], 164);
    EXPECT_EQ(g_blendGraphTable[96], 255);
}

}  // namespace zb
