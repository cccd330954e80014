/*
 * Runs the library for one test at a time and reads back what it drew, along with the platform's
 * own rendering of the same glyphs as the reference. StartLibrary and TearDown bracket each test,
 * and TearDown puts the shared global settings back so that the next test starts alike.
 * FetchPlatformGlyph draws on the record's platform font, bypassing the glyph cache under test.
 * The screen readers convert to 0x00RRGGBB, so results of both device modes can be compared.
 */
#include "tests/font/font_test_support.h"

#include "core/main_window.h"
#include "graphics/graphics_state.h"
#include "image/memimg.h"
#include "platform/window/window.h"
#include "tests/support/test_support.h"
#include "zblib.h"

namespace zb {
using namespace win32;
using namespace d3d9;
using namespace codec;
using namespace gdi;

// The mode settings come before InitializeLibrary so that the library starts in the requested
// mode. A failed assertion ends just this function, skipping the draw target.
void FontLibrary::StartLibrary(int hardware) {
    ChangeWindowMode(1);
    SetWaitForVerticalSync(0);
    SetUseHardwareDrawing(hardware);
    ASSERT_EQ(InitializeLibrary(), 0);
    SelectDrawTarget(-2);
}

// The library ends before the graphics state is replaced. The capacity setting is cleared because
// some tests change it and may stop before restoring it.
void FontLibrary::TearDown() {
    TerminateLibrary();
    SetUseHardwareDrawing(1);
    SetWaitForVerticalSync(1);
    g_graphics = GraphicsState{};
    g_fonts.cacheCapacitySetting = 0;
    ChangeWindowMode(0);
}

PlatformGlyph FetchPlatformGlyph(int fontHandle, uint32_t code, bool gray) {
    PlatformGlyph glyph;
    FontRecord* font = LookUpFont(fontHandle);
    if (!font) return glyph;
    FontContext* context = CreateFontContext();
    SelectObject(context, font->platformFont);
    TEXTMETRICA text{};
    GetTextMetricsA(context, &text);
    glyph.ascent = text.tmAscent;
    uint32_t format = gray ? GGO_GRAY4_BITMAP : GGO_BITMAP;
    // Called without a buffer, the function returns the size needed; the second call fills it.
    uint32_t size = GetGlyphOutlineA(context, code, format, &glyph.metrics, 0, nullptr, &IDENTITY_MAT2);
    std::vector<uint8_t> bits(size);
    GetGlyphOutlineA(context, code, format, &glyph.metrics, size, bits.data(), &IDENTITY_MAT2);
    DeleteDC(context);
    glyph.width = static_cast<int>(glyph.metrics.gmBlackBoxX);
    glyph.height = static_cast<int>(glyph.metrics.gmBlackBoxY);
    // Rows are padded to four bytes, so their length comes from the size, not the width.
    uint32_t rowBytes = size / glyph.metrics.gmBlackBoxY;
    glyph.levels.assign(static_cast<size_t>(glyph.width) * glyph.height, 0);
    for (int y = 0; y < glyph.height; ++y)
        for (int x = 0; x < glyph.width; ++x) {
            const uint8_t* row = bits.data() + y * rowBytes;
            // Gray rows hold one level per byte. In one-bit rows, pixel 10 is bit 5 of byte 1,
            // scaled to 0 or 16.
            glyph.levels[static_cast<size_t>(y) * glyph.width + x] =
                gray ? row[x] : static_cast<uint8_t>((row[x / 8] >> (7 - x % 8) & 1) * 16);
        }
    return glyph;
}

uint32_t SoftwareScreenPixel(int x, int y) {
    const MEMIMG& screen = g_graphics.screenImage;
    const uint8_t* pixel =
        screen.pixels + static_cast<ptrdiff_t>(y) * screen.base->pitch + x * MemImgPixelBytes(screen.base);
    uint32_t value = MemImgPixelBytes(screen.base) == 4 ? *reinterpret_cast<const uint32_t*>(pixel)
                                                        : *reinterpret_cast<const uint16_t*>(pixel);
    int r = 0, g = 0, b = 0;
    UnpackColor(screen.base->colorData, value, &r, &g, &b, nullptr);
    return static_cast<uint32_t>(r) << 16 | static_cast<uint32_t>(g) << 8 | static_cast<uint32_t>(b);
}

int LitSoftwareScreenPixels() {
    int lit = 0;
    for (int y = 0; y < g_graphics.screenImage.height; ++y)
        for (int x = 0; x < g_graphics.screenImage.width; ++x) lit += SoftwareScreenPixel(x, y) != 0;
    return lit;
}

bool FontLogHasLine(const char* line) {
    for (const std::string& logged : ReadLogLines()) {
        size_t start = logged.find_first_not_of('\t');
        if (start != std::string::npos && logged.compare(start, std::string::npos, line) == 0) return true;
    }
    return false;
}

// Positions outside the frame count as lit, since At returns a non-zero value there.
int ShownFrame::Lit(int left, int top, int right, int bottom) const {
    int lit = 0;
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x) lit += At(x, y) != 0;
    return lit;
}

ShownFrame PresentAndRead() {
    ShownFrame frame;
    EXPECT_EQ(PresentScreen(), 0);
    const uint32_t* pixels = GetPresentedPixels(GetMainWindowHandle(), &frame.width, &frame.height);
    if (pixels) frame.pixels.assign(pixels, pixels + static_cast<size_t>(frame.width) * frame.height);
    return frame;
}

}  // namespace zb
