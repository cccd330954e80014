// PixelLayout builders, the Direct3D 9 format table, and colour packing.
#include "image/pixel_format.h"

#include <cstring>

namespace zb {
using namespace codec;

namespace {
// Position of the lowest set bit and the length of the run of ones that starts there
// (a second, separate run is not counted).
void MeasureMask(uint32_t mask, uint8_t* shift, uint8_t* width) {
    // An empty mask has no lowest bit, so the search below would shift past bit 31 and never end;
    // such a channel gets shift 0 and width 0.
    if (mask == 0) {
        *shift = 0;
        *width = 0;
        return;
    }
    int position = 0;
    while (!(mask >> position & 1u)) ++position;
    // The limit of 32 stops the count for a mask that reaches the top bit, such as 0xFF000000
    // (shift 24, width 8). For 0x7E0 the result is shift 5, width 6.
    int count = 0;
    while (position + count < 32 && (mask >> (position + count) & 1u)) ++count;
    *shift = static_cast<uint8_t>(position);
    *width = static_cast<uint8_t>(count);
}

uint32_t LowBits(int depth) { return depth >= 32 ? 0xFFFFFFFFu : (1u << depth) - 1u; }

// The channel fields of the 8-8-8 layouts every 24- and 32-bit builder shares.
void SetRGB8Channels(PixelLayout* out) {
    out->redWidth = out->greenWidth = out->blueWidth = 8;
    out->redShift = 16;
    out->greenShift = 8;
    out->blueShift = 0;
    out->redMask = 0xFF0000;
    out->greenMask = 0xFF00;
    out->blueMask = 0xFF;
    out->alphaWidth = 0;
    out->alphaShift = 0;
    out->alphaMask = 0;
    // Cleared here, so a builder with spare bits has to set spareMask after this call. spareShift,
    // spareWidth and the palette stay untouched.
    out->spareMask = 0;
    out->blockFormat = 0;
}

constexpr int kFirstFormatCode = 20;
constexpr int kLastFormatCode = 35;

bool g_formatTableBuilt = false;
PixelLayout g_formatRecords[kLastFormatCode - kFirstFormatCode + 1];
// Static storage starts as false, so a code between the two limits that has no row in
// kRgbFormatMasks stays absent and yields null.
bool g_formatPresent[kLastFormatCode - kFirstFormatCode + 1];

void BuildFormatTable() {
    for (const RgbFormatMasks& row : kRgbFormatMasks) {
        int index = row.code - kFirstFormatCode;
        MakePixelLayoutFromMasks(&g_formatRecords[index], row.depth, row.red, row.green, row.blue, row.alpha);
        g_formatPresent[index] = true;
    }
    g_formatTableBuilt = true;
}

// Channel value 0..255 in a field of the given width: its top bits; wider fields scale up.
uint32_t PackChannel(int value, int width) {
    // Only the low byte counts: 256 becomes 0 and -1 becomes 255, so callers have to clamp
    // beforehand.
    uint32_t v = static_cast<uint32_t>(value) & 0xFF;
    if (width <= 0) return 0;
    if (width <= 8) return v >> (8 - width);
    // The product is formed in 64 bits because 255 times a wide field's maximum overflows 32. With
    // width 10, 255 gives 1023 and 128 gives 513.
    return static_cast<uint32_t>(static_cast<uint64_t>(v) * ((1ull << width) - 1) / 255);
}

int UnpackChannel(uint32_t pixel, uint32_t mask, int shift, int width) {
    // Without this return the scaling below would divide by zero.
    if (width == 0) return 0;
    uint64_t value = ((pixel & mask) >> shift) & ((1ull << width) - 1);  // the counted run only
    // Rounds down: 200 packed into five bits is 25, which comes back as 25 * 255 / 31 = 205. The
    // ends are exact, 0 and 31 giving 0 and 255.
    return static_cast<int>(value * 255 / ((1ull << width) - 1));
}
}  // namespace

int MakePixelLayoutFromMasks(PixelLayout* out, int depth, uint32_t redMask, uint32_t greenMask, uint32_t blueMask,
                             uint32_t alphaMask) {
    out->depth = static_cast<uint16_t>(depth);
    out->pixelBytes = static_cast<uint16_t>(depth / 8);
    out->blockFormat = 0;
    out->redMask = redMask;
    out->greenMask = greenMask;
    out->blueMask = blueMask;
    out->alphaMask = alphaMask;
    // Computed before the last MeasureMask call, which reads it. Masks 0x7C00, 0x3E0 and 0x1F at
    // depth 16 leave 0x8000, so spareShift is 15 and spareWidth 1.
    out->spareMask = LowBits(depth) & ~(redMask | greenMask | blueMask | alphaMask);
    MeasureMask(redMask, &out->redShift, &out->redWidth);
    MeasureMask(greenMask, &out->greenShift, &out->greenWidth);
    MeasureMask(blueMask, &out->blueShift, &out->blueWidth);
    MeasureMask(alphaMask, &out->alphaShift, &out->alphaWidth);
    MeasureMask(out->spareMask, &out->spareShift, &out->spareWidth);
    return 0;
}

int MakePalettePixelLayout(PixelLayout* out) {
    out->depth = 8;
    out->pixelBytes = 1;
    // The masks describe the 32-bit palette entries while depth and pixelBytes describe the index;
    // IsPaletteLayout recognises the format by this mismatch.
    SetRGB8Channels(out);
    out->spareMask = 0xFF000000;
    return 0;
}

int MakeGreyPalettePixelLayout(PixelLayout* out) {
    MakePalettePixelLayout(out);
    for (int i = 0; i < 256; ++i) {
        uint8_t grey = static_cast<uint8_t>(i);
        out->palette[i] = PaletteEntry{grey, grey, grey, 0};
    }
    return 0;
}

int MakeRGB8PixelLayout(PixelLayout* out) {
    out->depth = 24;
    out->pixelBytes = 3;
    SetRGB8Channels(out);
    return 0;
}

int MakeXRGB8PixelLayout(PixelLayout* out) {
    out->depth = 32;
    out->pixelBytes = 4;
    SetRGB8Channels(out);
    out->spareMask = 0xFF000000;
    out->spareShift = 24;
    out->spareWidth = 8;
    return 0;
}

int MakeARGB8PixelLayout(PixelLayout* out) {
    out->depth = 32;
    out->pixelBytes = 4;
    SetRGB8Channels(out);
    out->alphaWidth = 8;
    out->alphaShift = 24;
    out->alphaMask = 0xFF000000;
    return 0;
}

void RefreshSpareMask(PixelLayout* layout) {
    int widths = layout->redWidth + layout->greenWidth + layout->blueWidth + layout->alphaWidth;
    // Widths that add up to the depth mean no bit is left over. The shortcut looks at the widths
    // alone, so they must be edited together with the masks.
    if (widths == layout->depth) {
        layout->spareMask = 0;
        return;
    }
    layout->spareMask =
        LowBits(layout->depth) & ~(layout->redMask | layout->greenMask | layout->blueMask | layout->alphaMask);
}

const PixelLayout* PixelLayoutForFormat(int code) {
    if (!g_formatTableBuilt) BuildFormatTable();
    if (code < kFirstFormatCode || code > kLastFormatCode) return nullptr;
    int index = code - kFirstFormatCode;
    return g_formatPresent[index] ? &g_formatRecords[index] : nullptr;
}

bool IsPaletteLayout(const PixelLayout* layout) {
    // One-byte pixels cannot hold a mask above 0xFF, so such a mask must refer to palette entries;
    // R3G3B2 masks fit in the byte and fail the test.
    return layout->blockFormat == 0 && layout->pixelBytes == 1 &&
           (layout->redMask | layout->greenMask | layout->blueMask | layout->alphaMask) > 0xFFu;
}

uint32_t PackColor(const PixelLayout* layout, int r, int g, int b, int a) {
    if (IsPaletteLayout(layout)) {
        // Channels may come at a source's own precision (wider than 8 bits): 64-bit distances.
        auto clamp = [](int v) { return v < 0 ? 0 : (v > 0xFFFF ? 0xFFFF : v); };
        r = clamp(r);
        g = clamp(g);
        b = clamp(b);
        int best = 0;
        int64_t bestDistance = INT64_MAX;
        for (int i = 0; i < 256; ++i) {
            const PaletteEntry& entry = layout->palette[i];
            int64_t dr = int64_t{entry.red} - r, dg = int64_t{entry.green} - g, db = int64_t{entry.blue} - b;
            int64_t distance = dr * dr + dg * dg + db * db;
            // The strict comparison keeps the lowest index on a tie. Alpha takes no part in the
            // distance.
            if (distance < bestDistance) {
                bestDistance = distance;
                best = i;
            }
        }
        return static_cast<uint32_t>(best);
    }
    uint32_t pixel = PackChannel(r, layout->redWidth) << layout->redShift |
                     PackChannel(g, layout->greenWidth) << layout->greenShift |
                     PackChannel(b, layout->blueWidth) << layout->blueShift;
    if (layout->alphaWidth != 0) pixel |= PackChannel(a, layout->alphaWidth) << layout->alphaShift;
    // White in X1R5G5B5 is 0x7FFF from the channels and 0xFFFF once the spare top bit is set.
    return pixel | layout->spareMask;
}

void UnpackColor(const PixelLayout* layout, uint32_t pixel, int* r, int* g, int* b, int* a) {
    if (r) *r = UnpackChannel(pixel, layout->redMask, layout->redShift, layout->redWidth);
    if (g) *g = UnpackChannel(pixel, layout->greenMask, layout->greenShift, layout->greenWidth);
    if (b) *b = UnpackChannel(pixel, layout->blueMask, layout->blueShift, layout->blueWidth);
    // A format without alpha reports 0 here, not 255.
    if (a) *a = UnpackChannel(pixel, layout->alphaMask, layout->alphaShift, layout->alphaWidth);
}

}  // namespace zb
