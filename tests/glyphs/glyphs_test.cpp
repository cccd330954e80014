// The glyph services: face lookup, metrics of the cell height, the two bitmap
// formats with their row padding, the metrics-only call, synthetic bold and
// italic, character-set conversion and refused face files.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/glyphs/glyphs.h"

namespace zb {
using namespace gdi;

namespace {
// Shift-JIS names and codes, written as bytes so the test reads the same under any source charset.
const char* const MS_GOTHIC_SJIS = "\x82\x6c\x82\x72\x20\x83\x53\x83\x56\x83\x62\x83\x4e";  // "ＭＳ ゴシック"
// Double-byte codes hold the lead byte in the high half: 0x82A0 is the bytes 0x82 0xA0.
// Single-byte codes are the byte itself.
constexpr uint32_t SJIS_A_HIRAGANA = 0x82A0;                                                // あ
constexpr uint32_t SJIS_KANJI = 0x8E9A;                                                     // 字
constexpr uint32_t SJIS_FULL_SPACE = 0x8140;                                                // the full-width space
constexpr uint32_t SJIS_HALF_KATAKANA = 0xB1;                                               // ｱ
constexpr uint32_t SJIS_UNASSIGNED = 0x85A0;                                                // a code CP932 leaves empty

// Owns a font and a context with that font selected, and releases both at the end of the scope.
// Hand it on by reference, as Fetch does: a copy would release the same pair twice.
struct Font {
    HFONT font = nullptr;
    FontContext* context = nullptr;
    Font(int height, int weight, int italic = 0, const char* face = nullptr, int charSet = SHIFTJIS_CHARSET) {
        font = CreateFontA(height, 0, 0, 0, weight, italic, 0, 0, charSet, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                           NONANTIALIASED_QUALITY, FIXED_PITCH, face);
        context = CreateFontContext();
        SelectObject(context, font);
    }
    ~Font() {
        // The context goes first, so the font is no longer selected anywhere when it is deleted.
        DeleteDC(context);
        DeleteObject(font);
    }
    TEXTMETRICA Metrics() const {
        TEXTMETRICA metrics{};
        // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value. The zeroed structure gives callers defined numbers after a failure.
        EXPECT_EQ(GetTextMetricsA(context, &metrics), 1);
        return metrics;
    }
};

struct Glyph {
    GLYPHMETRICS metrics{};
    std::vector<uint8_t> bits;
    uint32_t rowBytes = 0;
};

// Asks twice, as GDI callers do: a call without a buffer returns the size, and a second one fills
// a buffer of exactly that size. Both must report the same number of bytes.
Glyph Fetch(const Font& font, uint32_t character, uint32_t format) {
    Glyph glyph;
    uint32_t size = GetGlyphOutlineA(font.context, character, format, &glyph.metrics, 0, nullptr, &IDENTITY_MAT2);
    EXPECT_NE(size, GDI_ERROR);
    // GDI_ERROR is the largest 32-bit value, so going on would try to allocate about 4 GB.
    if (size == GDI_ERROR) return glyph;
    // The filler is not zero, so padding bytes that the call leaves unwritten show up as set
    // pixels in the row test.
    glyph.bits.assign(size, 0xEE);
    EXPECT_EQ(
        GetGlyphOutlineA(font.context, character, format, &glyph.metrics, size, glyph.bits.data(), &IDENTITY_MAT2),
        size);
    // The row length is derived from the size, not reported by the call. A box without rows has no
    // length, and the test for 0 avoids the division.
    glyph.rowBytes = glyph.metrics.gmBlackBoxY ? size / glyph.metrics.gmBlackBoxY : 0;
    return glyph;
}

// The leftmost pixel is the highest bit of its byte: x = 10 reads byte 1 shifted right by 5. This
// suits the one-bit format only, since gray bitmaps use a byte per pixel.
bool BitSet(const Glyph& glyph, uint32_t x, uint32_t y) {
    return glyph.bits[y * glyph.rowBytes + x / 8] >> (7 - x % 8) & 1;
}

std::string FileOf(HFONT font) {
    const char* path = GetFontFilePath(font, nullptr);
    // A std::string must not be built from a null pointer, so a font without a path gives an empty
    // name.
    return path ? path : "";
}
}  // namespace

TEST(GlyphFaces, DefaultAndUnknownFacesResolveToTheJapaneseGothicAndReportItOncePerName) {
    Font byNull(16, 400);
    Font msGothic(16, 400, 0, MS_GOTHIC_SJIS);
    Font unknown(16, 400, 0, "NoSuchFaceAnywhere");
    ASSERT_NE(byNull.font, nullptr);
    ASSERT_NE(msGothic.font, nullptr);
    ASSERT_NE(unknown.font, nullptr);
    std::string file = FileOf(byNull.font);
    EXPECT_TRUE(file.find("ipag.ttf") != std::string::npos || file.find("japanese-gothic") != std::string::npos)
        << file;
    EXPECT_EQ(FileOf(msGothic.font), file);
    EXPECT_EQ(FileOf(unknown.font), file);

    // The name was already used by the font above at another height, so a flag of 0 shows that the
    // report goes by name and not by font. Starting at -1 lets a call that writes nothing fail.
    Font again(24, 400, 0, "NoSuchFaceAnywhere");
    int firstUse = -1;
    GetFontFilePath(again.font, &firstUse);
    EXPECT_EQ(firstUse, 0) << "a name is reported once";
    Font fresh(24, 400, 0, "AnotherMissingFace");
    GetFontFilePath(fresh.font, &firstUse);
    EXPECT_EQ(firstUse, 1);
}

TEST(GlyphFaces, AKnownFamilyIsUsedAsItIs) {
    Font proportional(16, 400, 0, "IPAPGothic");
    ASSERT_NE(proportional.font, nullptr);
    EXPECT_NE(FileOf(proportional.font).find("ipagp"), std::string::npos) << FileOf(proportional.font);
}

TEST(GlyphFaces, AFileTheEngineRefusesMakesNoFont) {
    const char* path = "broken.ttf";
    FILE* file = fopen(path, "wb");
    ASSERT_NE(file, nullptr);
    // A TrueType header that promises tables the file does not have.
    const unsigned char bytes[] = {0, 1, 0, 0, 0, 9, 0, 0x80, 0, 3, 0, 0x10, 'c', 'm', 'a', 'p', 0xFF, 0xFF};
    // The header announces nine tables, but the 18 bytes end 6 bytes into the first 16-byte table
    // record.
    fwrite(bytes, 1, sizeof(bytes), file);
    fclose(file);
    EXPECT_EQ(CreateFontFromFile(path, 0, 16, 400, 0, SHIFTJIS_CHARSET), nullptr);
    EXPECT_EQ(CreateFontFromFile("no-such-file.ttf", 0, 16, 400, 0, SHIFTJIS_CHARSET), nullptr);
}

TEST(GlyphMetrics, TheHeightIsTheCellHeight) {
    for (int height : {8, 12, 16, 24, 33, 64}) {
        SCOPED_TRACE(height);
        Font font(height, 400);
        TEXTMETRICA metrics = font.Metrics();
        EXPECT_EQ(metrics.tmHeight, height);
        EXPECT_EQ(metrics.tmAscent + metrics.tmDescent, height);
        EXPECT_GT(metrics.tmAscent, metrics.tmDescent);
        // Integer division rounds the bound down, so height 33 asks for at least 28.
        EXPECT_GE(metrics.tmMaxCharWidth, height * 85 / 100);  // full-width characters
        EXPECT_LE(metrics.tmMaxCharWidth, 2 * height);
        // Every glyph's box stays inside the cell.
        Glyph glyph = Fetch(font, SJIS_KANJI, GGO_BITMAP);
        EXPECT_LE(glyph.metrics.gmptGlyphOrigin.y, metrics.tmAscent);
        // The origin is the distance from the baseline up to the top of the box, so the box height
        // minus the origin is what hangs below. A box of 14 rows with origin 13 reaches 1 row
        // under the baseline.
        EXPECT_LE(static_cast<int>(glyph.metrics.gmBlackBoxY) - glyph.metrics.gmptGlyphOrigin.y, metrics.tmDescent);
    }
    // A height of 0 asks for the default size, which is a cell of 12.
    Font none(0, 400);
    EXPECT_EQ(none.Metrics().tmHeight, 12);
}

TEST(GlyphMetrics, SpacesAndWidthsOfAMonospacedJapaneseFace) {
    Font font(16, 400);
    int full = font.Metrics().tmMaxCharWidth;
    // Returns how far the pen moves for a character. The call gets a real one-byte buffer rather
    // than null, so a write into it would be noticed.
    auto advanceOf = [&](uint32_t character) {
        GLYPHMETRICS metrics{};
        uint8_t untouched = 0x5A;
        EXPECT_EQ(GetGlyphOutlineA(font.context, character, GGO_METRICS, &metrics, 1, &untouched, &IDENTITY_MAT2), 0u);
        EXPECT_EQ(untouched, 0x5A) << "the metrics call leaves the buffer alone";
        return static_cast<int>(metrics.gmCellIncX);
    };
    int half = advanceOf(' ');
    // Half width may be one pixel short of half the full width: with full = 16, values from 7 to
    // 15 pass.
    EXPECT_GE(half, full / 2 - 1);
    EXPECT_LT(half, full);
    for (uint32_t character : {static_cast<uint32_t>('A'), static_cast<uint32_t>('i'), SJIS_HALF_KATAKANA})
        EXPECT_EQ(advanceOf(character), half) << character;
    for (uint32_t character : {SJIS_FULL_SPACE, SJIS_A_HIRAGANA, SJIS_KANJI})
        EXPECT_EQ(advanceOf(character), full) << character;
}

TEST(GlyphBitmaps, RowsArePaddedToFourBytesInBothFormats) {
    Font font(24, 400);
    for (uint32_t format : {GGO_BITMAP, GGO_GRAY4_BITMAP}) {
        SCOPED_TRACE(format);
        Glyph glyph = Fetch(font, SJIS_KANJI, format);
        uint32_t width = glyph.metrics.gmBlackBoxX;
        // One-bit rows round up to 32 pixels and gray rows to 4. A width of 15 gives 4 bytes in
        // the first format and 16 in the second.
        uint32_t expectedRow = format == GGO_BITMAP ? (width + 31) / 32 * 4 : (width + 3) / 4 * 4;
        EXPECT_EQ(glyph.rowBytes, expectedRow);
        EXPECT_EQ(glyph.bits.size(), expectedRow * glyph.metrics.gmBlackBoxY);
        int inked = 0;
        for (uint32_t y = 0; y < glyph.metrics.gmBlackBoxY; ++y) {
            // The walk runs over the whole stored row, past the glyph's width, so the padding is
            // examined as well: a 4-byte one-bit row is 32 steps.
            for (uint32_t x = 0; x < glyph.rowBytes * (format == GGO_BITMAP ? 8 : 1); ++x) {
                bool set = format == GGO_BITMAP ? BitSet(glyph, x, y) : glyph.bits[y * glyph.rowBytes + x] != 0;
                if (x >= width) {
                    EXPECT_FALSE(set) << "padding at " << x << ", " << y;
                } else if (format == GGO_GRAY4_BITMAP) {
                    EXPECT_LE(glyph.bits[y * glyph.rowBytes + x], 16);
                }
                inked += set;
            }
        }
        // An empty bitmap would pass every check above, so some ink is required.
        EXPECT_GT(inked, 20);
    }
    // Gray bitmaps have levels between empty and full at the edges of the strokes.
    Glyph gray = Fetch(font, SJIS_A_HIRAGANA, GGO_GRAY4_BITMAP);
    bool partial = false, full = false;
    for (uint8_t level : gray.bits) {
        partial |= level > 0 && level < 16;
        full |= level == 16;
    }
    EXPECT_TRUE(partial);
    EXPECT_TRUE(full);
}

TEST(GlyphBitmaps, RefusedCalls) {
    Font font(16, 400);
    GLYPHMETRICS metrics{};
    uint32_t size = GetGlyphOutlineA(font.context, 'W', GGO_BITMAP, &metrics, 0, nullptr, &IDENTITY_MAT2);
    ASSERT_NE(size, GDI_ERROR);
    // One byte less than needed must be refused. This relies on 'W' having ink, since a size of 0
    // would wrap round in the subtraction.
    std::vector<uint8_t> small(size - 1);
    EXPECT_EQ(GetGlyphOutlineA(font.context, 'W', GGO_BITMAP, &metrics, size - 1, small.data(), &IDENTITY_MAT2),
              GDI_ERROR);
    EXPECT_EQ(GetGlyphOutlineA(font.context, 'W', 2 /* GGO_NATIVE */, &metrics, 0, nullptr, &IDENTITY_MAT2), GDI_ERROR);
    // Any matrix other than the identity is refused, even for a size query.
    MAT2 doubled = IDENTITY_MAT2;
    doubled.eM11.value = 2;
    EXPECT_EQ(GetGlyphOutlineA(font.context, 'W', GGO_BITMAP, &metrics, 0, nullptr, &doubled), GDI_ERROR);
    // No font is selected into this context, so both the outline and the metrics call must fail.
    // It is made without the Font helper and has to be deleted by hand.
    FontContext* empty = CreateFontContext();
    EXPECT_EQ(GetGlyphOutlineA(empty, 'W', GGO_BITMAP, &metrics, 0, nullptr, &IDENTITY_MAT2), GDI_ERROR);
    TEXTMETRICA textMetrics{};
    EXPECT_EQ(GetTextMetricsA(empty, &textMetrics), 0);
    DeleteDC(empty);
}

TEST(GlyphBitmaps, SyntheticBoldWidensEveryRowByOnePixel) {
    Font regular(16, 400);
    Font bold(16, 700);
    EXPECT_EQ(bold.Metrics().tmMaxCharWidth, regular.Metrics().tmMaxCharWidth + 1);
    Glyph thin = Fetch(regular, SJIS_KANJI, GGO_BITMAP);
    Glyph thick = Fetch(bold, SJIS_KANJI, GGO_BITMAP);
    // Fatal, because the loops below index both bitmaps by these sizes.
    ASSERT_EQ(thick.metrics.gmBlackBoxX, thin.metrics.gmBlackBoxX + 1);
    ASSERT_EQ(thick.metrics.gmBlackBoxY, thin.metrics.gmBlackBoxY);
    EXPECT_EQ(thick.metrics.gmCellIncX, thin.metrics.gmCellIncX + 1);
    EXPECT_EQ(thick.metrics.gmptGlyphOrigin.x, thin.metrics.gmptGlyphOrigin.x);
    for (uint32_t y = 0; y < thin.metrics.gmBlackBoxY; ++y)
        for (uint32_t x = 0; x < thick.metrics.gmBlackBoxX; ++x) {
            // Bold is the glyph drawn over itself one pixel to the right: a row 0110 becomes
            // 01110. The width test keeps the extra last column from reading past the thin glyph's
            // row.
            bool expected = (x < thin.metrics.gmBlackBoxX && BitSet(thin, x, y)) || (x > 0 && BitSet(thin, x - 1, y));
            ASSERT_EQ(BitSet(thick, x, y), expected) << x << ", " << y;
        }
}

TEST(GlyphBitmaps, ItalicSlantsTheGlyph) {
    Font upright(24, 400);
    Font italic(24, 400, 1);
    Glyph straight = Fetch(upright, 'l', GGO_BITMAP);
    Glyph slanted = Fetch(italic, 'l', GGO_BITMAP);
    EXPECT_GT(slanted.metrics.gmBlackBoxX, straight.metrics.gmBlackBoxX);
    // The slant changes the box only; the pen moves as far as for the upright letter.
    EXPECT_EQ(slanted.metrics.gmCellIncX, straight.metrics.gmCellIncX);
}

TEST(GlyphCodes, ShiftJisCodesReachTheirGlyphsAndUnknownCodesTheMissingBox) {
    Font font(16, 400);
    // This glyph is the reference for a code without a character. The second unassigned code must
    // give the same bits, and the real codes below must differ from it.
    Glyph missing = Fetch(font, SJIS_UNASSIGNED, GGO_BITMAP);
    Glyph missingToo = Fetch(font, 0x85A1, GGO_BITMAP);
    EXPECT_EQ(missing.bits, missingToo.bits);
    for (uint32_t code : {SJIS_A_HIRAGANA, SJIS_KANJI, SJIS_HALF_KATAKANA, static_cast<uint32_t>('5')}) {
        SCOPED_TRACE(code);
        Glyph glyph = Fetch(font, code, GGO_BITMAP);
        EXPECT_NE(glyph.bits, missing.bits);
    }
    // Hangul codes are read as CP949: its Hiragana row (0xAA 0xA2, あ) gives the same glyph as Shift-JIS あ.
    Font hangul(16, 400, 0, nullptr, HANGEUL_CHARSET);
    Glyph viaHangul = Fetch(hangul, 0xAAA2, GGO_BITMAP);
    Glyph viaShiftJis = Fetch(font, SJIS_A_HIRAGANA, GGO_BITMAP);
    EXPECT_EQ(viaHangul.bits, viaShiftJis.bits);
}

TEST(GlyphCodes, TheOemCodePageComesFromTheSetting) {
    // Cleared first so that a value in the caller's environment does not decide the result.
    unsetenv("ZBLIB_OEM_CODEPAGE");
    EXPECT_EQ(GetOEMCP(), 932);
    setenv("ZBLIB_OEM_CODEPAGE", "949", 1);
    // The changed value must show at once, so the setting cannot be read once and kept.
    EXPECT_EQ(GetOEMCP(), 949);
    unsetenv("ZBLIB_OEM_CODEPAGE");
}

}  // namespace zb
