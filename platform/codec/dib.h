// Device-independent bitmaps: the record layout the Windows standard defines,
// a small DIB-section stand-in (a handle owning a header and its pixels), and
// the platform's drawing of one DIB into another, which converts between the
// DIB variants the way the Windows DIB services do.
//
// Sources may be 1-, 4- and 8-bit palette DIBs, 16-bit (5-5-5 or bit fields),
// 24-bit, and 32-bit (8-8-8 or bit fields), bottom-up or top-down. Targets may
// be 8-bit (nearest colour of the target's table), 16-, 24- or 32-bit. Channels
// are widened to 8 bits by repeating their bits, so a full 5-bit channel gives
// 255. RLE sources are not drawn here (the image readers decode them). Every
// read of the source is bounded by the byte count the caller passes.
// Memory: plain malloc (the platform layer does not use the memory manager).
#pragma once

#include <cstddef>
#include <cstdint>

namespace zb::codec {

// BITMAPINFOHEADER.
struct DibHeader {
    uint32_t size;  // 40
    int32_t width;
    int32_t height;  // negative: top row first
    uint16_t planes;
    uint16_t bitCount;
    uint32_t compression;
    uint32_t sizeImage;
    int32_t xPelsPerMeter;
    int32_t yPelsPerMeter;
    uint32_t colorsUsed;
    uint32_t colorsImportant;
};
static_assert(sizeof(DibHeader) == 40, "the standard's 40-byte header");

constexpr uint32_t DIB_COMPRESSION_RGB = 0;
constexpr uint32_t DIB_COMPRESSION_RLE8 = 1;
constexpr uint32_t DIB_COMPRESSION_RLE4 = 2;
constexpr uint32_t DIB_COMPRESSION_BITFIELDS = 3;

// BITMAPINFO as the library reserves it: the header and room for 256 colour entries
// (blue, green, red, 0 as little-endian words) or three 32-bit masks (red, green, blue).
constexpr int DIB_INFO_BYTES = 1068;
struct DibInfo {
    DibHeader header;
    uint32_t colors[257];
};
static_assert(sizeof(DibInfo) == DIB_INFO_BYTES, "the reserved header block");

// Bytes of one row: bits rounded up to whole 32-bit words.
int64_t DibRowBytes(int64_t width, int bitCount);

}  // namespace zb::codec

// The DIB-section stand-in. Created from a header (width, height, bit count,
// compression RGB or bit fields) and its colour table or masks; owns its pixels,
// which start cleared. Undone by DeleteDibBitmap.
struct DibBitmap;
namespace zb::codec {

DibBitmap* CreateDIBSection(const DibInfo* info);
void DeleteDibBitmap(DibBitmap* bitmap);

// What GetObject tells of a DIB section.
struct DibBitmapInfo {
    int width;
    int height;  // positive
    int rowBytes;
    int bitCount;
    bool topDown;
    uint8_t* bits;
    const DibInfo* info;
};
int GetDibBitmapInfo(const DibBitmap* bitmap, DibBitmapInfo* out);

// SetDIBitsToDevice at (0, 0) with every row: draws the source DIB (header, colour
// table or masks, bits of bitsBytes bytes) into the bitmap, converting the format.
// Returns the rows drawn; 0 when the variant cannot be drawn or the bits are too few.
int SetDibBitsToBitmap(DibBitmap* target, const DibInfo* source, const void* bits, size_t bitsBytes);
// StretchDIBits from source x width - 1 with width -width: the same, mirrored left to right.
int StretchDibBitsMirrored(DibBitmap* target, const DibInfo* source, const void* bits, size_t bitsBytes);

}  // namespace zb::codec
