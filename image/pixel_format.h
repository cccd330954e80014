// Pixel formats: the PixelLayout record, the formats the library builds for
// itself, the Direct3D 9 format table, packing and unpacking of colours, and
// ConvertPixels, the one routine that copies a rectangle of pixels from any
// format into any other (with mirroring, colour keys, alpha sources and
// dithering).
//
// Everything here is plain data manipulation on byte buffers: rows are
// addressed by a start pointer and a pitch in bytes; a pixel value is read as
// a little-endian integer of pixelBytes bytes. Nothing here allocates.
#pragma once

#include <cstdint>

#include "platform/codec/rgb_formats.h"  // the format codes (D3DFMT_CODE_*) and their masks

namespace zb {

// One palette entry as it stands in memory: blue, green, red, fourth byte.
struct PaletteEntry {
    uint8_t blue;
    uint8_t green;
    uint8_t red;
    uint8_t fourth;  // always written as 0 by the library
};

struct PixelLayout {
    uint16_t depth;       // 8, 16, 24, 32; 4 (DXT1) or 8 (DXT2-5) for block data
    uint16_t pixelBytes;  // depth / 8; 1 for palette formats
    uint8_t redWidth, greenWidth, blueWidth, alphaWidth;
    uint8_t redShift, greenShift, blueShift, alphaShift;
    uint32_t redMask, greenMask, blueMask, alphaMask;
    uint32_t spareMask;  // pixel bits that belong to no channel
    PaletteEntry palette[256];
    uint8_t spareShift, spareWidth;
    uint32_t blockFormat;  // 0 ordinary pixels, 1..5 DXT1..DXT5
};

// A rectangle: right and bottom are exclusive.
struct ImageRect {
    int left, top, right, bottom;
};

// ---------------------------------------------------------------- builders (each returns 0)
int MakePixelLayoutFromMasks(PixelLayout* out, int depth, uint32_t redMask, uint32_t greenMask, uint32_t blueMask,
                             uint32_t alphaMask);
int MakePalettePixelLayout(PixelLayout* out);      // 8-bit indices, palette left as it is
int MakeGreyPalettePixelLayout(PixelLayout* out);  // 8-bit indices, palette entry i = (i, i, i, 0)
int MakeRGB8PixelLayout(PixelLayout* out);         // 24-bit bytes blue, green, red
int MakeXRGB8PixelLayout(PixelLayout* out);        // 32-bit, top byte spare
int MakeARGB8PixelLayout(PixelLayout* out);        // 32-bit, top byte alpha

// Recomputes spareMask after channel fields were edited by hand (spareShift and spareWidth stay).
void RefreshSpareMask(PixelLayout* layout);

// The shared read-only record of a Direct3D 9 format code (built from kRgbFormatMasks), or null (A8, G16R16
// and unknown codes).
// The records are built together on the first call and live for the whole run.
const PixelLayout* PixelLayoutForFormat(int code);

// True for 8-bit palette-index formats: one byte per pixel whose channel masks describe
// 32-bit palette entries (R3G3B2 is a direct 8-bit format, not a palette one).
bool IsPaletteLayout(const PixelLayout* layout);

// r, g, b, a are 0..255. Direct formats: each channel's top bits at its shift, spare bits set;
// palette formats: the index of the nearest palette entry (lowest index among equals).
uint32_t PackColor(const PixelLayout* layout, int r, int g, int b, int a);
// Direct formats: each channel scaled to 0..255 (width 0 gives 0). Null outputs are skipped.
void UnpackColor(const PixelLayout* layout, uint32_t pixel, int* r, int* g, int* b, int* a);

// Dither modes of ConvertPixels.
enum DitherMode : int { DITHER_NONE = 0, DITHER_ORDERED = 1, DITHER_CARRIED = 2 };

// Rows of pixels in memory: the first row, the bytes from one row to the next, the format.
struct PixelRows {
    void* pixels;
    int pitch;
    const PixelLayout* layout;
};
struct ConstPixelRows {
    const void* pixels;
    int pitch;
    const PixelLayout* layout;
};

// What ConvertPixels does besides converting the format; everything is off by default, so a call site names only
// what it asks for: ConvertPixels(dest, x, y, source, rect, {.keyToAlpha = true, .keyColor = key}).
struct ConvertOptions {
    // A second image (same coordinates as the source) whose red channel gives alpha; none when pixels is null.
    ConstPixelRows alphaImage = {nullptr, 0, nullptr};
    bool mirror = false;      // rows written right to left
    bool keyToAlpha = false;  // destination alpha 0 where the colour equals keyColor (0xRRGGBB), full elsewhere
    uint32_t keyColor = 0;
    DitherMode dither = DITHER_NONE;
    bool alphaOnly = false;     // red, green and blue of the result are 0
    bool alphaFromRed = false;  // the result's alpha is the source's red channel
    bool skipKey = false;       // source pixels whose raw value equals keyColor are not written
    bool remapPalette = false;  // between palette formats with different palettes, map to the nearest colour
};

// Copies sourceRect of the source to (destX, destY) of the destination, converting the format.
// Returns 0, -1 for an empty rectangle (or block-compressed data), and for a straight copy
// between two palette formats the largest index copied.
// Both buffers must hold the rectangles addressed; ConvertPixels does no clipping.
int ConvertPixels(PixelRows dest, int destX, int destY, ConstPixelRows source, const ImageRect& sourceRect,
                  const ConvertOptions& options = {});

// The same with every option as a positional argument (ints for the flags, in the order of ConvertOptions but
// with the alpha image first); kept for callers written against it.
int ConvertPixels(void* destPixels, int destPitch, const PixelLayout* destLayout, const void* sourcePixels,
                  int sourcePitch, const PixelLayout* sourceLayout, const void* alphaPixels, int alphaPitch,
                  const PixelLayout* alphaLayout, int destX, int destY, const ImageRect* sourceRect, int mirror,
                  int keyToAlpha, uint32_t keyColor, int ditherMode, int alphaOnly, int alphaFromRed, int skipKey,
                  int remapPalette);

}  // namespace zb
