// The row kernels of ConvertPixels' direct pairs: for a source and destination
// format that have one, a function that converts a row of pixels exactly.
#pragma once

#include <cstdint>

#include "image/pixel_format.h"

namespace zb {

// A palette entry as a 32-bit pixel value: blue in the low byte, then green, red, the fourth byte on top.
inline uint32_t PaletteValue(const PixelLayout& layout, uint8_t index) {
    const PaletteEntry& e = layout.palette[index];
    return static_cast<uint32_t>(e.blue | e.green << 8 | e.red << 16) | static_cast<uint32_t>(e.fourth) << 24;
}

// Each row function converts one row of `width` pixels; `key` is the RGB key colour
// (used only by the key-to-alpha variants) and `palette` the source palette.
using RowFunction = void (*)(uint8_t* d, const uint8_t* s, int width, const PixelLayout& sl, uint32_t key);

// The row function of a direct pair (keyToAlpha: the key-to-alpha variants), or null when the pair has none.
RowFunction FindDirectPair(const PixelLayout& sl, const PixelLayout& dl, bool keyToAlpha);

}  // namespace zb
