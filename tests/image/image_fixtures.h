// Writers of small image files for the image tests and the fuzz seeds: BMP
// (any bit count, RLE data given as bytes), TGA (types 1, 2, 9, 10, any
// orientation, with or without footer), DDS (DXT blocks, format codes, masks),
// the raw BGRA format, and PNG and JPEG through libpng and libjpeg. Plain
// standard containers; nothing here uses the library.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace zb {

using Bytes = std::vector<uint8_t>;

void Put16(Bytes* out, uint32_t v);
void Put32(Bytes* out, uint32_t v);

// ---------------------------------------------------------------- BMP
struct BmpFixture {
    int width = 1;
    int height = 1;  // negative: top-down
    int bitCount = 24;
    uint32_t compression = 0;
    std::vector<uint32_t> table;  // colour entries 0x00RRGGBB, or the three masks
    Bytes pixels;                 // the pixel data as stored in the file
    int64_t pixelOffset = -1;     // -1: right after the table
    int headerSize = 40;          // the info header's own size; the bytes past the first 40 are zero; 12 writes
                                  // the OS/2 1.x header (16-bit sizes, 3-byte colour entries)
};
Bytes MakeBmp(const BmpFixture& fixture);
// Stored rows (padded to 4 bytes, in file order) of pixel values given per image position
// (top row y = 0): indices for 1, 4, 8 bits, the raw value for 16 and 32, 0xRRGGBB for 24.
Bytes PackBmpRows(int width, int height, int bitCount, bool topDown, const std::function<uint32_t(int, int)>& value);

// ---------------------------------------------------------------- TGA
struct TgaFixture {
    int type = 2;
    int width = 1;
    int height = 1;
    int pixelBits = 24;
    int descriptor = 0x20;  // top-down, left to right
    int colorMapType = 0;
    int mapFirst = 0;
    int mapLength = 0;
    int mapEntryBits = 0;
    int xOrigin = 0;
    int yOrigin = 0;
    Bytes id;
    Bytes colorMap;
    Bytes data;  // pixel data as stored (already RLE-packed for types 9 and 10)
    bool footer = false;
};
Bytes MakeTga(const TgaFixture& fixture);
// RLE packets: runs of two or more equal values become run packets, the rest literal packets.
Bytes EncodeTgaRle(const Bytes& values, int valueBytes);

// ---------------------------------------------------------------- DDS
struct DdsFixture {
    int width = 4;
    int height = 4;
    uint32_t flags = 0x1007;
    uint32_t pitch = 0;
    uint32_t mipCount = 0;
    uint32_t pixelFlags = 0x4;
    uint32_t fourCC = 0;
    uint32_t bitCount = 0;
    uint32_t masks[4] = {0, 0, 0, 0};  // red, green, blue, alpha
    uint32_t caps = 0x1000;
    Bytes data;
};
Bytes MakeDds(const DdsFixture& fixture);
uint32_t FourCCCode(const char* text);
// One DXT colour block: endpoints c0, c1 (5-6-5) and sixteen 2-bit indices (pixel 0 first).
Bytes DxtColourBlock(uint16_t c0, uint16_t c1, const std::array<int, 16>& indices);
// DXT4/DXT5 alpha block: endpoints and sixteen 3-bit indices.
Bytes DxtInterpolatedAlphaBlock(uint8_t a0, uint8_t a1, const std::array<int, 16>& indices);
// DXT2/DXT3 alpha block: sixteen 4-bit values.
Bytes DxtExplicitAlphaBlock(const std::array<int, 16>& alphas);

// ---------------------------------------------------------------- BGRA
// channels: 4 values (blue, green, red, alpha) per pixel, each 8 or 16 bits wide.
Bytes MakeBgra(int width, int height, int channelBits, const std::vector<uint16_t>& channels);

// ---------------------------------------------------------------- PNG and JPEG
struct PngFixture {
    int width = 1;
    int height = 1;
    int colourType = 2;  // PNG_COLOR_TYPE_*
    int bitDepth = 8;
    Bytes rows;                                   // packed rows as libpng writes them (big-endian 16-bit samples)
    std::vector<std::array<uint8_t, 3>> palette;  // red, green, blue
    Bytes paletteAlpha;                           // tRNS of a palette image
    int greyKey = -1;                             // tRNS of a grey image
    bool interlaced = false;
};
Bytes MakePng(const PngFixture& fixture);
// components 1 (grey) or 3 (red, green, blue bytes).
Bytes MakeJpeg(int width, int height, int components, const Bytes& pixels, int quality = 95);

// Writes bytes to a file; false on failure.
bool WriteBytesToFile(const std::string& path, const Bytes& bytes);

}  // namespace zb
