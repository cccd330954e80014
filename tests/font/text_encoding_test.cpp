// Text in both string encodings through the public functions: UTF-8 and
// Shift-JIS draw the same glyphs (also through a %s argument), invalid UTF-8
// draws the replacement glyph without reading past the text, and characters
// Shift-JIS lacks are drawn from UTF-8.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/os/os.h"
#include "tests/font/font_test_support.h"
#include "tests/support/test_support.h"
#include "zblib.h"

namespace zb {

namespace {
const char8_t kTimingLine[] = u8"①外部計測の経過時間";

std::string Utf8(const char8_t* text) { return reinterpret_cast<const char*>(text); }

// The Shift-JIS bytes of a UTF-8 text, whatever the compiler does with narrow literals.
std::string ShiftJisOf(const std::string& utf8) {
    std::string out(utf8.size() * 2 + 1, '\0');
    long written = OsConvertShiftJis(OS_UTF8_TO_SHIFT_JIS, utf8.data(), utf8.size(), out.data(), out.size());
    EXPECT_GE(written, 0);
    out.resize(written < 0 ? 0 : static_cast<size_t>(written));
    return out;
}

class TextEncoding : public FontLibrary {
protected:
    void TearDown() override {
        FontLibrary::TearDown();
        SetStringEncoding(ZB_ENCODING_SHIFT_JIS);
    }
    // The frame with text drawn at (4, 4) by DrawFormattedText("%s") in the given encoding, and its width.
    ShownFrame Draw(int encoding, const std::string& text, int* width) {
        EXPECT_EQ(SetStringEncoding(encoding), 0);
        StartLibrary(0);
        ClearDrawTarget();
        EXPECT_GT(DrawFormattedText(4, 4, MakeDisplayColor(255, 255, 255), "%s", text.c_str()), 0);
        *width = GetTextWidthWithFont(text.c_str(), -1, GetStandardFontHandle());
        ShownFrame frame = PresentAndRead();
        TerminateLibrary();
        return frame;
    }
};
}  // namespace

TEST_F(TextEncoding, Utf8AndShiftJisDrawTheSameGlyphs) {
    int shiftJisWidth = 0, utf8Width = 0;
    ShownFrame shiftJis = Draw(ZB_ENCODING_SHIFT_JIS, ShiftJisOf(Utf8(kTimingLine)), &shiftJisWidth);
    ShownFrame utf8 = Draw(ZB_ENCODING_UTF8, Utf8(kTimingLine), &utf8Width);
    ASSERT_FALSE(shiftJis.pixels.empty());
    EXPECT_GT(shiftJis.Lit(0, 0, shiftJis.width, 40), 100) << "ten characters leave ink";
    EXPECT_EQ(utf8.pixels, shiftJis.pixels);
    EXPECT_EQ(utf8Width, shiftJisWidth);
    EXPECT_GT(utf8Width, 9 * 8);

    // Built by clang, whose literals stay UTF-8, the plain literal draws the same.
    if (!LiteralsAreShiftJis()) {
        int plainWidth = 0;
        EXPECT_EQ(Draw(ZB_ENCODING_UTF8, "①外部計測の経過時間", &plainWidth).pixels, shiftJis.pixels);
        EXPECT_EQ(plainWidth, shiftJisWidth);
    }
}

TEST_F(TextEncoding, InvalidUtf8DrawsTheReplacementGlyph) {
    const std::string replacement = Utf8(u8"\uFFFD");
    struct Case {
        const char* name;
        std::string bad;
        int replacements;
    };
    const Case cases[] = {
        {"cut three-byte sequence", "\xE5\xA4", 1}, {"stray continuation", "\x80", 1},
        {"overlong slash", "\xC0\xAF", 2},  // C0 is never a lead byte; AF then stands alone
        {"overlong three-byte", "\xE0\x80\xAF", 1}, {"surrogate", "\xED\xA0\x80", 1},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", 1}, {"F5 lead", "\xF5", 1},
    };
    ASSERT_EQ(SetStringEncoding(ZB_ENCODING_UTF8), 0);
    StartLibrary(0);
    int font = GetStandardFontHandle();
    for (const Case& c : cases) {
        std::string expected = "A";
        for (int i = 0; i < c.replacements; ++i) expected += replacement;
        expected += "B";
        std::string text = "A" + c.bad + "B";
        EXPECT_EQ(GetTextWidthWithFont(text.c_str(), -1, font), GetTextWidthWithFont(expected.c_str(), -1, font))
            << c.name;
        ClearDrawTarget();
        DrawTextWithFont(0, 0, text.c_str(), MakeDisplayColor(255, 255, 255), font);
        ShownFrame drawn = PresentAndRead();
        ClearDrawTarget();
        DrawTextWithFont(0, 0, expected.c_str(), MakeDisplayColor(255, 255, 255), font);
        EXPECT_EQ(drawn.pixels, PresentAndRead().pixels) << c.name;

        // A sequence cut by the length (no zero after it): the bytes past the end are never read.
        std::vector<char> exact(c.bad.begin(), c.bad.end());
        EXPECT_EQ(GetTextWidthWithFont(exact.data(), static_cast<int>(exact.size()), font),
                  GetTextWidthWithFont(replacement.c_str(), -1, font) * c.replacements)
            << c.name;
    }
}

TEST_F(TextEncoding, Utf8DrawsCharactersShiftJisLacks) {
    ASSERT_EQ(SetStringEncoding(ZB_ENCODING_UTF8), 0);
    StartLibrary(0);
    int font = GetStandardFontHandle();
    // "é" is not in Shift-JIS; its own glyph is not the replacement's.
    const std::string accented = Utf8(u8"\u00E9");
    ClearDrawTarget();
    DrawTextWithFont(0, 0, accented.c_str(), MakeDisplayColor(255, 255, 255), font);
    ShownFrame drawn = PresentAndRead();
    ClearDrawTarget();
    DrawTextWithFont(0, 0, Utf8(u8"\uFFFD").c_str(), MakeDisplayColor(255, 255, 255), font);
    EXPECT_GT(drawn.Lit(0, 0, 32, 32), 0);
    EXPECT_NE(drawn.pixels, PresentAndRead().pixels);
    // The full-width space is measured, never drawn.
    ClearDrawTarget();
    EXPECT_GT(DrawTextWithFont(0, 0, Utf8(u8"\u3000").c_str(), MakeDisplayColor(255, 255, 255), font), 0);
    EXPECT_EQ(PresentAndRead().Lit(0, 0, 64, 32), 0);
}

}  // namespace zb
