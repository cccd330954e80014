// The pictures of the generated movies: a dark background with a gentle colour
// gradient, the frame-number strip, the frame number and time in large digits,
// and a red bar that crosses the picture every two seconds.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "tools/ogvgen/ogv_writer.h"

namespace zb {

namespace {
// Paints one movie frame into three 8-bit planes and reads a frame's number back out of a luma
// plane. DrawOgvFrame sizes the planes to the coded frame, then paints in layers, later ones
// covering earlier ones: background and gradient, number strip, bar, text. Canvas does the
// painting in luma coordinates and clips to the picture, so the coded border keeps its black.
// ReadOgvFrameNumber takes its cell size from the same OgvStripCell as the drawing, so the two
// stay in step.
constexpr uint8_t BLACK = 16, WHITE = 235, BACKGROUND = 48;

// 5 x 7 glyphs, one byte per row, bit 4 the leftmost column.
struct Glyph {
    char character;
    uint8_t rows[7];
};
constexpr Glyph GLYPHS[] = {
    {'0', {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}}, {'1', {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'2', {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}}, {'3', {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E}},
    {'4', {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}}, {'5', {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E}},
    {'6', {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}}, {'7', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08}},
    {'8', {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}}, {'9', {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C}},
    {':', {0x00, 0x0C, 0x0C, 0x00, 0x0C, 0x0C, 0x00}}, {'.', {0x00, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x0C}},
    {'#', {0x0A, 0x0A, 0x1F, 0x0A, 0x1F, 0x0A, 0x0A}},
};

const Glyph* FindGlyph(char c) {
    for (const Glyph& glyph : GLYPHS)
        if (glyph.character == c) return &glyph;
    return nullptr;
}

// Rectangles include x0 and y0 and exclude x1 and y1; one that is empty after clipping paints
// nothing.
struct Canvas {
    OgvPlanes* planes;
    int left, top, right, bottom;  // the picture inside the coded frame
    int hShift, vShift;            // chroma subsampling shifts

    void FillLuma(int x0, int y0, int x1, int y1, uint8_t value) {
        x0 = std::max(x0, left), y0 = std::max(y0, top);
        x1 = std::min(x1, right), y1 = std::min(y1, bottom);
        for (int y = y0; y < y1; y++)
            memset(&planes->plane[0][size_t(y) * planes->width[0] + x0], value, std::max(0, x1 - x0));
    }
    // Takes luma coordinates; the start rounds down and the end rounds up, so a partly covered
    // chroma sample is painted too. With hShift 1, x from 3 to 6 becomes samples 1 and 2.
    void FillChroma(int x0, int y0, int x1, int y1, uint8_t cb, uint8_t cr) {
        x0 = std::max(x0, left) >> hShift, y0 = std::max(y0, top) >> vShift;
        x1 = (std::min(x1, right) + (1 << hShift) - 1) >> hShift;
        y1 = (std::min(y1, bottom) + (1 << vShift) - 1) >> vShift;
        for (int y = y0; y < y1; y++) {
            memset(&planes->plane[1][size_t(y) * planes->width[1] + x0], cb, std::max(0, x1 - x0));
            memset(&planes->plane[2][size_t(y) * planes->width[2] + x0], cr, std::max(0, x1 - x0));
        }
    }
    // Each character advances 6 * scale: five columns and a blank one. A character without a glyph
    // leaves a gap of the same width. Only luma is written, so the letters keep the chroma beneath
    // them.
    void DrawText(int x, int y, int scale, const char* text) {
        for (; *text; text++, x += 6 * scale) {
            const Glyph* glyph = FindGlyph(*text);
            if (!glyph) continue;
            for (int row = 0; row < 7; row++)
                for (int column = 0; column < 5; column++)
                    if (glyph->rows[row] & (0x10 >> column))
                        FillLuma(x + column * scale, y + row * scale, x + (column + 1) * scale, y + (row + 1) * scale,
                                 WHITE);
        }
    }
};
}  // namespace

// Theora codes whole 16-pixel blocks: width 640 at offset 0 stays 640, at offset 2 it becomes 656.
int OgvCodedWidth(const OgvOptions& options) { return (options.pictureX + options.pictureWidth + 15) & ~15; }
int OgvCodedHeight(const OgvOptions& options) { return (options.pictureY + options.pictureHeight + 15) & ~15; }

int OgvStripCell(int pictureWidth) { return std::max(4, pictureWidth / 48); }

// Samples the middle of each cell, away from edges blurred by compression; at width 640 the cells
// are 13 wide and the samples lie at 6, 19, 32 and so on. The gap between 96 and 160 rejects
// doubtful values.
int ReadOgvFrameNumber(const uint8_t* luma, int stride, int pictureX, int pictureY, int pictureWidth) {
    int cell = OgvStripCell(pictureWidth);
    int number = 0;
    for (int bit = 0; bit < OGV_STRIP_BITS; bit++) {
        uint8_t value = luma[size_t(pictureY + cell / 2) * stride + pictureX + bit * cell + cell / 2];
        if (value >= 160)
            number = number * 2 + 1;
        else if (value <= 96)
            number = number * 2;
        else
            return -1;
    }
    return number;
}

void DrawOgvFrame(const OgvOptions& options, int frame, OgvPlanes* out) {
    int hShift = options.chroma == 444 ? 0 : 1;
    int vShift = options.chroma == 420 ? 1 : 0;
    out->width[0] = OgvCodedWidth(options);
    out->height[0] = OgvCodedHeight(options);
    out->width[1] = out->width[2] = out->width[0] >> hShift;
    out->height[1] = out->height[2] = out->height[0] >> vShift;
    for (int plane = 0; plane < 3; plane++)
        out->plane[plane].assign(size_t(out->width[plane]) * out->height[plane], plane == 0 ? BLACK : 128);

    Canvas canvas{out,
                  options.pictureX,
                  options.pictureY,
                  options.pictureX + options.pictureWidth,
                  options.pictureY + options.pictureHeight,
                  hShift,
                  vShift};
    canvas.FillLuma(canvas.left, canvas.top, canvas.right, canvas.bottom, BACKGROUND);
    // A horizontal blue-to-yellow gradient in steps of 16 pixels, so every chroma term matters.
    for (int x = canvas.left; x < canvas.right; x += 16) {
        // At width 640, x = 320 gives step 48, so Cb is 128 and Cr 120.
        int step = (x - canvas.left) * 96 / std::max(1, options.pictureWidth);
        canvas.FillChroma(x, canvas.top, x + 16, canvas.bottom, uint8_t(176 - step), uint8_t(96 + step / 2));
    }

    int cell = OgvStripCell(options.pictureWidth);
    for (int bit = 0; bit < OGV_STRIP_BITS; bit++) {
        // The strip holds the low 14 bits, so frame 16384 reads back as 0.
        int value = (frame >> (OGV_STRIP_BITS - 1 - bit)) & 1;
        int x = canvas.left + bit * cell;
        canvas.FillLuma(x, canvas.top, x + cell, canvas.top + cell, value ? WHITE : BLACK);
        // Neutral chroma removes the gradient's tint from the cells.
        canvas.FillChroma(x, canvas.top, x + cell, canvas.top + cell, 128, 128);
    }

    // The bar crosses the picture once every two seconds.
    int period = std::max(1, 2 * options.fpsNumerator / std::max(1, options.fpsDenominator));
    int barWidth = std::max(4, options.pictureWidth / 32);
    // At 30 fps and width 640 the period is 60 and the bar 20 wide, so frame 30 puts it at 310 of
    // 620.
    int barX = canvas.left + (frame % period) * (options.pictureWidth - barWidth) / period;
    // Starting half a cell below the strip keeps the bar from overwriting the number cells.
    int barTop = canvas.top + cell + cell / 2;
    canvas.FillLuma(barX, barTop, barX + barWidth, canvas.bottom, 82);
    canvas.FillChroma(barX, barTop, barX + barWidth, canvas.bottom, 90, 240);

    int scale = std::max(1, options.pictureHeight / 44);
    // The product is taken in 64 bits before dividing, which keeps fractional rates exact to the
    // millisecond: frame 100 at 30000/1001 gives 3336, shown as 00:03.336.
    int64_t milliseconds = int64_t(frame) * 1000 * options.fpsDenominator / std::max(1, options.fpsNumerator);
    char line[32];
    snprintf(line, sizeof line, "#%05d", frame);
    canvas.DrawText(canvas.left + cell, barTop + cell, scale, line);
    snprintf(line, sizeof line, "%02d:%02d.%03d", int(milliseconds / 60000), int(milliseconds / 1000 % 60),
             int(milliseconds % 1000));
    canvas.DrawText(canvas.left + cell, barTop + cell + 9 * scale, scale, line);
}

}  // namespace zb
