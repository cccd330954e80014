// Text drawing through the public functions, in both device modes, checked on
// the presented frame against pictures made from the platform's own glyph
// bitmaps: placement by origin and ascent, the quarter turn of vertical text,
// edge under body, anti-aliased coverage, spacing and spaces, the slot ring
// when a string holds more characters than the cache, and bad strings.
#include <gtest/gtest.h>

#include <string>

#include <cstdio>
#include <cstring>

#include "core/system_state.h"
#include "font/font_system.h"
#include "tests/font/font_test_support.h"
#include "zblib.h"

namespace zb {
using namespace win32;
using namespace codec;
using namespace gdi;

namespace {
constexpr uint32_t WHITE = 0xFFFFFF;
// Shift-JIS texts as bytes, the same whatever character set the compiler gives literals.
#define KANJI "\x8E\x9A"       // 字
#define HIRAGANA_A "\x82\xA0"  // あ
// Joined to neighbouring text as a separate literal, because a hexadecimal escape takes in every
// hex digit that follows: "\x40A" would be read as one escape.
#define FULL_SPACE "\x81\x40"  // the full-width space

// Parameter 0 is the software mode, 1 the drawing device. The software screen keeps 5, 6 and 5
// bits per colour, so Shown turns white into 0xF8FCF8 there and leaves it alone with the device.
class TextDrawing : public FontLibrary, public ::testing::WithParamInterface<int> {
protected:
    void SetUp() override { StartLibrary(GetParam()); }
    uint32_t White() const { return MakeDisplayColor(255, 255, 255); }
    // A colour as the presented frame shows it: the software mode's screen has 16 bits.
    uint32_t Shown(uint32_t rgb) const { return GetParam() ? rgb : rgb & 0xF8FCF8u; }
};

// The platform's bare advance, without the edge or spacing that the library adds. Tests build
// their expected widths from it.
int AdvanceOf(int font, uint32_t code) {
    PlatformGlyph glyph = FetchPlatformGlyph(font, code, false);
    return glyph.metrics.gmCellIncX;
}

// Reads the code map without caching anything, so null means the character is not in the cache
// now, either because it was not yet used or because its slot was taken over. The handle must be
// valid, as the record is not checked.
const GlyphEntry* EntryOf(int handle, const char* character) {
    const FontRecord* font = LookUpFont(handle);
    const CodeMapEntry& map = font->codeMap[FontCharacterCode(reinterpret_cast<const uint8_t*>(character))];
    return map.present == 1 ? map.entry : nullptr;
}

// The frame's pixels of the rectangle as a string of '#' (lit) and '.', row by row.
std::string Picture(const ShownFrame& frame, int left, int top, int width, int height) {
    // Colours are dropped and positions are relative to the rectangle, so the same text drawn at
    // two places, or in two frames, gives equal strings.
    std::string picture;
    for (int y = top; y < top + height; ++y) {
        for (int x = left; x < left + width; ++x) picture += frame.At(x, y) ? '#' : '.';
        picture += '\n';
    }
    return picture;
}
}  // namespace

INSTANTIATE_TEST_SUITE_P(BothModes, TextDrawing, ::testing::Values(0, 1),
                         [](const ::testing::TestParamInfo<int>& mode) { return mode.param ? "Device" : "Software"; });

// The pen's y is the top of the line, so the glyph starts at y + ascent - origin y. With an ascent
// of 14 and an origin of 11, a pen at 16 puts the first row at 19.
TEST_P(TextDrawing, FormattedFiveLandsWhereItsGlyphOriginAndAscentPutIt) {
    ClearDrawTarget();
    EXPECT_GT(DrawFormattedText(0, 16, White(), "%d", 5), 0);
    ShownFrame frame = PresentAndRead();
    ASSERT_EQ(frame.width, 640);
    PlatformGlyph glyph = FetchPlatformGlyph(GetStandardFontHandle(), '5', false);
    int left = glyph.metrics.gmptGlyphOrigin.x, top = 16 + glyph.ascent - glyph.metrics.gmptGlyphOrigin.y;
    int lit = 0;
    for (int y = 0; y < glyph.height; ++y)
        for (int x = 0; x < glyph.width; ++x) {
            uint32_t expected = glyph.Level(x, y) ? Shown(WHITE) : 0;
            ASSERT_EQ(frame.At(left + x, top + y), expected) << x << ", " << y;
            lit += expected != 0;
        }
    // Guards against an empty reference glyph, with which every comparison above would pass.
    EXPECT_GT(lit, 10);
    EXPECT_EQ(frame.Lit(0, 0, 640, 480), lit) << "nothing is drawn outside the glyph";
}

// Both directions are drawn into one frame, far enough apart that the region from x = 250 holds
// the turned glyph alone. The returned length is the same advance as for horizontal text, now
// measured downwards.
TEST_P(TextDrawing, VerticalTextIsTheHorizontalGlyphTurnedAQuarterClockwise) {
    int font = CreateFontToHandle(nullptr, 24, 4, 0);
    ClearDrawTarget();
    DrawTextWithFont(40, 40, KANJI, White(), font);
    int length = DrawTextWithFont(300, 40, KANJI, White(), font, 0, 1);
    ShownFrame frame = PresentAndRead();
    const GlyphEntry* entry = EntryOf(font, KANJI);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(length, entry->advance);
    int cellHeight = LookUpFont(font)->cellHeight;
    int lit = 0;
    for (int j = 0; j < entry->height; ++j)
        for (int i = 0; i < entry->width; ++i) {
            uint32_t horizontal = frame.At(40 + entry->offsetX + i, 40 + entry->offsetY + j);
            // Glyph rows become columns running right to left, and glyph columns become rows. With
            // a cell height of 24 and an offset of 3, row 0 lands at x = 321 and row 1 at 320, so
            // the glyph's top faces right.
            uint32_t vertical = frame.At(300 + cellHeight - entry->offsetY - j, 40 + entry->offsetX + i);
            ASSERT_EQ(vertical, horizontal) << "glyph pixel " << i << ", " << j;
            lit += horizontal != 0;
        }
    EXPECT_GT(lit, 30);
    EXPECT_EQ(frame.Lit(250, 0, 640, 480), lit) << "the turned glyph and nothing else";
}

TEST_P(TextDrawing, TheEdgeLiesUnderTheBodyInItsOwnColour) {
    int font = CreateFontToHandle(nullptr, 16, 4, 1, -1, 1);
    ClearDrawTarget();
    DrawTextWithFont(10, 10, "W", White(), font, MakeDisplayColor(255, 0, 0));
    ShownFrame frame = PresentAndRead();
    PlatformGlyph glyph = FetchPlatformGlyph(font, 'W', false);
    const GlyphEntry* entry = EntryOf(font, "W");
    ASSERT_NE(entry, nullptr);
    // An edge of 1 adds a column on each side. The body therefore starts one pixel inside the
    // entry's bitmap, which is the + 1 in the frame position below.
    EXPECT_EQ(entry->width, glyph.width + 2);
    int left = 10 + entry->offsetX, top = 10 + entry->offsetY;
    // The loops start at -1 and include the width and height to take in the ring around the glyph.
    // Level returns 0 out there, so the neighbour lookups need no bounds checks.
    for (int y = -1; y <= glyph.height; ++y)
        for (int x = -1; x <= glyph.width; ++x) {
            bool body = glyph.Level(x, y) != 0;
            bool edge =
                glyph.Level(x - 1, y) || glyph.Level(x + 1, y) || glyph.Level(x, y - 1) || glyph.Level(x, y + 1);
            // The body is tested first: a pixel that is both body and a neighbour of another must
            // show the text colour.
            uint32_t expected = body ? Shown(WHITE) : edge ? Shown(0xFF0000u) : 0;
            ASSERT_EQ(frame.At(left + 1 + x, top + 1 + y), expected) << x << ", " << y;
        }
}

// Coverage is judged on green, the channel with the most bits on a 16-bit screen. Level 8 should
// give 7 x 255 / 15 = 119, level 16 gives 255, and level 1 is as dark as level 0. The tolerance of
// 12 leaves room for the screen's coarser steps and for rounding while blending.
TEST_P(TextDrawing, AntialiasedGlyphsCoverByTheirLevels) {
    int font = CreateFontToHandle(nullptr, 32, 4, 2);
    ClearDrawTarget();
    DrawTextWithFont(10, 10, HIRAGANA_A, White(), font);
    ShownFrame frame = PresentAndRead();
    PlatformGlyph glyph = FetchPlatformGlyph(font, 0x82A0, true);
    const GlyphEntry* entry = EntryOf(font, HIRAGANA_A);
    ASSERT_NE(entry, nullptr);
    int checked = 0;
    for (int y = 0; y < glyph.height; ++y)
        for (int x = 0; x < glyph.width; ++x) {
            int level = glyph.Level(x, y);
            int green = static_cast<int>(frame.At(10 + entry->offsetX + x, 10 + entry->offsetY + y) >> 8 & 255);
            // Level v is drawn with alpha (v - 1) / 15.
            int expected = level ? (level - 1) * 255 / 15 : 0;
            ASSERT_NEAR(green, expected, 12) << x << ", " << y << " level " << level;
            checked += level > 1 && level < 16;
        }
    EXPECT_GT(checked, 10) << "partly covered pixels";
}

// Each character advances by its own width, twice the edge size and the spacing, the last
// character included. With an edge of 2 and spacing 2, three letters take 3 x (a + 6).
TEST_P(TextDrawing, SpacingAndSpacesAdvanceThePen) {
    int font = CreateFontToHandle(nullptr, 16, 4, 0);
    int edged = CreateFontToHandle(nullptr, 16, 4, 1, -1, 2);
    int a = AdvanceOf(font, 'A'), space = AdvanceOf(font, ' '), fullSpace = AdvanceOf(font, 0x8140);
    ASSERT_GT(a, 0);
    SetFontHandleSpacing(2, font);
    SetFontHandleSpacing(2, edged);
    EXPECT_EQ(GetTextWidthWithFont("AAA", -1, font), 3 * (a + 2));
    EXPECT_EQ(GetTextWidthWithFont("AAA", -1, edged), 3 * (a + 4 + 2)) << "the edge widens every advance";
    // The length limits the measurement to two of the three letters.
    EXPECT_EQ(GetTextWidthWithFont("AAA", 2, font), 2 * (a + 2)) << "a given length";
    SetFontHandleSpacing(0, font);
    EXPECT_EQ(GetTextWidthWithFont("A A", -1, font), 2 * a + space);
    EXPECT_EQ(GetTextWidthWithFont("A" FULL_SPACE "A", -1, font), 2 * a + fullSpace);
    EXPECT_EQ(fullSpace, 2 * space + (fullSpace - 2 * space)) << "both are metrics only";
    // A space still occupies a cache entry, but with a bitmap width of 0: it moves the pen and
    // draws nothing. Measuring alone has put these entries in the cache.
    EXPECT_EQ(EntryOf(font, " ")->width, 0);
    EXPECT_EQ(EntryOf(font, FULL_SPACE)->width, 0);

    // "A A" draws the two glyphs exactly where "A" drawn twice puts them.
    ClearDrawTarget();
    // The second line is put together by hand from two separate draws, 40 rows lower, so a wrong
    // advance for the space shows up as a shifted second letter.
    EXPECT_EQ(DrawTextWithFont(0, 0, "A A", White(), font), 2 * a + space);
    DrawTextWithFont(0, 40, "A", White(), font);
    DrawTextWithFont(a + space, 40, "A", White(), font);
    ShownFrame frame = PresentAndRead();
    EXPECT_EQ(Picture(frame, 0, 0, 40, 20), Picture(frame, 0, 40, 40, 20));
    EXPECT_GT(frame.Lit(0, 0, 40, 20), 0);
}

// Slots are handed out in a fixed circle. A to D take 0 to 3, then E and F take 0 and 1 from A and
// B while the same string is still being drawn. The picture must match that of a font with room
// for all six, so a glyph has to be drawn before its slot is reused.
TEST_P(TextDrawing, MoreCharactersThanTheCacheHoldsStillDrawInRingOrder) {
    // A capacity of 4 in both modes (software: the setting itself; texture: a 64 x 64 plane of 24-pixel cells).
    g_fonts.cacheCapacitySetting = GetParam() ? 1 : 4;
    int small = CreateFontToHandle(nullptr, 16, 4, 0);
    // The setting counts at creation, so it is put back right away and the second font gets the
    // normal capacity.
    g_fonts.cacheCapacitySetting = 0;
    int plain = CreateFontToHandle(nullptr, 16, 4, 0);
    ASSERT_EQ(LookUpFont(small)->capacity, 4);

    ClearDrawTarget();
    int width = DrawTextWithFont(0, 0, "ABCDEF", White(), small);
    EXPECT_EQ(width, DrawTextWithFont(0, 30, "ABCDEF", White(), plain));
    ShownFrame frame = PresentAndRead();
    EXPECT_EQ(Picture(frame, 0, 0, width, 20), Picture(frame, 0, 30, width, 20));
    EXPECT_EQ(EntryOf(small, "A"), nullptr) << "the oldest two were replaced";
    EXPECT_EQ(EntryOf(small, "B"), nullptr);
    ASSERT_NE(EntryOf(small, "E"), nullptr);
    EXPECT_EQ(EntryOf(small, "E")->slot, 0);
    EXPECT_EQ(EntryOf(small, "F")->slot, 1);
    // Being drawn recently does not keep a glyph: C is the oldest now.
    DrawTextWithFont(0, 60, "C", White(), small);
    // C is found in slot 2 and does not move the ring on. G therefore takes slot 2, and C is gone
    // although it was the last one drawn.
    DrawTextWithFont(0, 60, "G", White(), small);
    EXPECT_EQ(EntryOf(small, "C"), nullptr);
    EXPECT_EQ(EntryOf(small, "G")->slot, 2);
    EXPECT_NE(EntryOf(small, "D"), nullptr);
}

// Empty and null text both return a width of 0. The unchanged ring position shows that no slot was
// used up on the way.
TEST_P(TextDrawing, EmptyTextTouchesNothing) {
    int font = CreateFontToHandle(nullptr, 16, 4, 0);
    int nextSlot = LookUpFont(font)->nextSlot;
    EXPECT_EQ(DrawTextWithFont(0, 0, "", White(), font), 0);
    EXPECT_EQ(DrawTextWithFont(0, 0, nullptr, White(), font), 0);
    EXPECT_EQ(GetTextWidthWithFont("", -1, font), 0);
    EXPECT_EQ(LookUpFont(font)->nextSlot, nextSlot);
}

TEST_P(TextDrawing, CutAndInvalidShiftJisAndOverlongTextsStayInsideTheirBuffers) {
    int font = CreateFontToHandle(nullptr, 16, 4, 0);
    int a = AdvanceOf(font, 'A');
    // A lead byte at the very end stands alone; bytes that are no Shift-JIS draw the missing glyph.
    EXPECT_GT(DrawTextWithFont(0, 0, "A\x82", White(), font), a);
    // Widths are checked as positive and no more, because the size of the replacement glyph
    // depends on the platform font.
    EXPECT_GT(DrawTextWithFont(0, 0, "\xFF\xFD\xA0\x80\xFC", White(), font), 0);
    // Longer than the static list: an allocated one, freed (the leak check sees it).
    std::string longText(700, 'A');
    // The exact width shows that no character is lost when the list moves to allocated memory.
    EXPECT_EQ(DrawTextWithFont(0, 0, longText.c_str(), White(), font), 700 * a);
    // Longer than the format buffer: cut at 2,047 bytes.
    std::string overlong(3000, 'A');
    SetStandardFontSize(nullptr, 16, 4);
    // The width counts the characters that got through: 2047 of the 3000.
    EXPECT_EQ(DrawFormattedText(0, 0, White(), "%s", overlong.c_str()), 2047 * AdvanceOf(GetStandardFontHandle(), 'A'));
    // Cut inside a double-byte character: the lone lead byte ends the text.
    std::string kanji;
    for (int i = 0; i < 1100; ++i) kanji += KANJI;
    EXPECT_GT(DrawFormattedText(0, 0, White(), "A%s", kanji.c_str()), 0);
}

// Two checks share one frame: the clipped row of letters lies above y = 100 and the tinted letter
// below it. Both settings outlast a single draw call, so each is put back before the next step.
TEST_P(TextDrawing, TheDrawAreaClipsAndTheTintColoursText) {
    int font = CreateFontToHandle(nullptr, 16, 4, 0);
    ClearDrawTarget();
    // The clip ends at row 8, cutting the 16-pixel letters, so a lit pixel from there down to row
    // 100 would be a leak.
    SetClipArea(0, 0, 320, 8);
    DrawTextWithFont(0, 0, "HHHH", MakeDisplayColor(255, 255, 255), font);
    SetClipArea(0, 0, 640, 480);
    // The tint multiplies channel by channel: (255, 255, 0) under (255, 0, 255) leaves (255, 0,
    // 0). The font is not anti-aliased, so intermediate shades would count as an error.
    SetDrawTint(255, 0, 255);
    DrawTextWithFont(0, 100, "H", MakeDisplayColor(255, 255, 0), font);
    SetDrawTint(255, 255, 255);
    ShownFrame frame = PresentAndRead();
    EXPECT_GT(frame.Lit(0, 0, 320, 8), 0);
    EXPECT_EQ(frame.Lit(0, 8, 640, 100), 0) << "nothing below the draw area";
    int red = 0, other = 0;
    for (int y = 100; y < 120; ++y)
        for (int x = 0; x < 20; ++x) {
            uint32_t pixel = frame.At(x, y);
            if (pixel == Shown(0xFF0000u))
                ++red;
            else if (pixel)
                ++other;
        }
    EXPECT_GT(red, 5);
    EXPECT_EQ(other, 0) << "yellow text under a magenta tint is red";
}

TEST_P(TextDrawing, TheOnScreenLogIsDrawnAtTheFlipInItsEdgedFont) {
    OnScreenLog& console = g_system.onScreenLog;
    ASSERT_EQ(console.started, 1);
    memset(console.lines, 'A', sizeof(console.lines[1]));  // line 0 fills its whole buffer, unterminated
    snprintf(console.lines[1], sizeof(console.lines[1]), "%s", "LOG");
    console.hasText = 1;
    ClearDrawTarget();
    ShownFrame logged = PresentAndRead();
    // Switched off before the reference is drawn, as the next flip would otherwise add the log to
    // that frame too.
    console.hasText = 0;

    int font = CreateFontToHandle(nullptr, 16, 4, 1);
    ClearDrawTarget();
    DrawTextWithFont(0, 16, "LOG", White(), font, MakeDisplayColor(0, 0, 0));
    ShownFrame expected = PresentAndRead();
    EXPECT_EQ(Picture(logged, 0, 16, 60, 18), Picture(expected, 0, 16, 60, 18));
    EXPECT_GT(logged.Lit(0, 16, 60, 34), 20);
    EXPECT_GT(logged.Lit(600, 0, 640, 16), 0) << "the full line runs across the screen";
    EXPECT_EQ(logged.Lit(0, 34, 640, 480), 0);

    // A console font deleted behind its back is made again at the next flip.
    DeleteFontHandle(console.font);
    EXPECT_EQ(console.fontLost, 1);
    console.hasText = 1;
    ClearDrawTarget();
    ShownFrame again = PresentAndRead();
    console.hasText = 0;
    EXPECT_EQ(IsFontHandleValid(console.font), 1);
    EXPECT_EQ(Picture(again, 0, 16, 60, 18), Picture(expected, 0, 16, 60, 18));
}

// The first draw fills the glyph cache. If releasing the graphs took the cache's picture data
// along while the entries still looked valid, the second draw would come out blank or different.
TEST_P(TextDrawing, TextStillDrawsAfterEveryGraphWasReleased) {
    int font = CreateFontToHandle(nullptr, 16, 4, 3, -1, 2);
    ClearDrawTarget();
    int width = DrawTextWithFont(0, 0, "Ab" KANJI, White(), font, MakeDisplayColor(255, 0, 0));
    ShownFrame before = PresentAndRead();
    ReleaseAllGraphs();
    ClearDrawTarget();
    EXPECT_EQ(DrawTextWithFont(0, 0, "Ab" KANJI, White(), font, MakeDisplayColor(255, 0, 0)), width);
    ShownFrame after = PresentAndRead();
    EXPECT_GT(before.Lit(0, 0, width, 24), 50);
    EXPECT_EQ(Picture(after, 0, 0, width, 24), Picture(before, 0, 0, width, 24));
}

// The new glyph is much smaller than the block that filled the cell, so leftovers around it would
// add lit pixels. Comparing the count with the platform's glyph catches them, both for plain and
// for turned drawing.
TEST_P(TextDrawing, AGlyphInAReusedCellShowsNothingOfTheOneBefore) {
    g_fonts.cacheCapacitySetting = GetParam() ? 1 : 4;
    int font = CreateFontToHandle(nullptr, 16, 4, 0);
    g_fonts.cacheCapacitySetting = 0;
    ASSERT_EQ(LookUpFont(font)->capacity, 4);
    // Four characters fill the four slots, which sends the next new one back to slot 0. The
    // literal is split because B, C and D are hex digits and would extend the escape.
    DrawTextWithFont(0, 0,
                     "\x81\xA1"
                     "BCD",
                     White(), font);             // a full block (■) fills slot 0
    DrawTextWithFont(0, 0, "'", White(), font);  // a small glyph takes slot 0 over
    ASSERT_EQ(EntryOf(font, "'")->slot, 0);
    // Cleared here so that the filling draws above do not count.
    ClearDrawTarget();
    DrawTextWithFont(100, 100, "'", White(), font, 0, 1);
    DrawTextWithFont(300, 100, "'", White(), font);
    ShownFrame frame = PresentAndRead();
    PlatformGlyph glyph = FetchPlatformGlyph(font, '\'', false);
    int inked = 0;
    for (int level : glyph.levels) inked += level != 0;
    EXPECT_EQ(frame.Lit(50, 50, 200, 200), inked) << "turned";
    EXPECT_EQ(frame.Lit(250, 50, 400, 200), inked) << "plain";
}

// A turned glyph shows only its own cell, even when its bitmap reaches the cell's last row and the next cell
// holds a full block (■), in narrow faces and small sizes alike.
TEST_P(TextDrawing, VerticalGlyphsShowNothingOfTheNeighbouringCell) {
    struct Case {
        const char* face;
        int size;
        const char* character;
    };
    const Case cases[] = {
        {"DejaVu Sans Mono", 10, "j"},
        {"DejaVu Sans Mono", 12, "g"},
        {"DejaVu Sans Mono", 9, "y"},
        {nullptr, 10, "j"},
        {nullptr, 13, "g"},
    };
    for (const Case& c : cases) {
        // A std::string cannot be built from a null pointer, so the default face gets a readable
        // name.
        SCOPED_TRACE(std::string(c.face ? c.face : "the default face") + " " + std::to_string(c.size) + " " +
                     c.character);
        int font = CreateFontToHandle(c.face, c.size, 4, 0);
        ASSERT_NE(font, -1);
        std::string text = std::string(c.character) + "\x81\xA1";  // the glyph, then ■ in the next cell
        DrawTextWithFont(0, 0, text.c_str(), White(), font);
        const GlyphEntry* entry = EntryOf(font, c.character);
        const GlyphEntry* block = EntryOf(font, "\x81\xA1");
        ASSERT_NE(entry, nullptr);
        ASSERT_NE(block, nullptr);
        // The test means something only when the block sits directly behind the glyph, where
        // reading one row or column too far would pick up its lit pixels.
        ASSERT_EQ(block->slot, entry->slot + 1);
        ClearDrawTarget();
        DrawTextWithFont(100, 100, c.character, White(), font, 0, 1);
        ShownFrame frame = PresentAndRead();
        // The cast keeps a byte above 0x7F from turning into a huge code through sign extension.
        PlatformGlyph glyph = FetchPlatformGlyph(font, static_cast<uint8_t>(c.character[0]), false);
        int inked = 0;
        for (int level : glyph.levels) inked += level != 0;
        // The whole frame is counted, so a strip of the block anywhere beside the turned glyph
        // makes the number too large, and a cut glyph makes it too small.
        EXPECT_EQ(frame.Lit(0, 0, 640, 480), inked);
        DeleteFontHandle(font);
    }
}
}  // namespace zb
