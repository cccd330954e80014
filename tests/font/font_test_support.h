// Helpers of the font tests: the library started in a window (headless), in
// the software mode or with the drawing device, and the platform's own glyph
// bitmaps of a font, from which the expected pictures are made.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "font/font_system.h"

namespace zb {
using gdi::GLYPHMETRICS;

class FontLibrary : public ::testing::Test {
protected:
    // hardware 0: the software mode (the screen is a MEMIMG); 1: the drawing device.
    void StartLibrary(int hardware);
    void TearDown() override;
};

// A platform glyph of the font's own platform font.
struct PlatformGlyph {
    GLYPHMETRICS metrics{};
    int ascent = 0;
    int width = 0, height = 0;
    std::vector<uint8_t> levels;  // 0..16 (one-bit bitmaps give 0 or 16), width x height
    int Level(int x, int y) const {
        return x < 0 || y < 0 || x >= width || y >= height ? 0 : levels[static_cast<size_t>(y) * width + x];
    }
};
PlatformGlyph FetchPlatformGlyph(int fontHandle, uint32_t code, bool gray);

// The software screen's pixel as 0x00RRGGBB.
uint32_t SoftwareScreenPixel(int x, int y);
// The number of pixels of the software screen that are not black.
int LitSoftwareScreenPixels();
// The log has this line (without its time stamp and indentation).
bool FontLogHasLine(const char* line);

// PresentScreen, then the window's picture as 0x00RRGGBB pixels.
struct ShownFrame {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;
    uint32_t At(int x, int y) const {
        return x < 0 || y < 0 || x >= width || y >= height ? 0xFF000000u
                                                           : pixels[static_cast<size_t>(y) * width + x] & 0xFFFFFFu;
    }
    // Pixels of the rectangle that are not black.
    int Lit(int left, int top, int right, int bottom) const;
};
ShownFrame PresentAndRead();

}  // namespace zb
