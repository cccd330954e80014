// DXT1-DXT5 (S3 texture compression) block decoding into A8R8G8B8 pixels.
#include <cstring>

#include "core/memory.h"
#include "image/image_ops.h"

namespace {
struct Colour {
    uint32_t r, g, b, a;
};

Colour Expand565(uint16_t v) {
    return Colour{(v >> 11) * 255u / 31u, (v >> 5 & 0x3F) * 255u / 63u, (v & 0x1F) * 255u / 31u, 255};
}

// The four colours of a colour block; fourColours forces the rule without transparency.
void ColourTable(const uint8_t* block, bool fourColours, Colour out[4]) {
    uint16_t v0 = static_cast<uint16_t>(block[0] | block[1] << 8);
    uint16_t v1 = static_cast<uint16_t>(block[2] | block[3] << 8);
    Colour c0 = Expand565(v0), c1 = Expand565(v1);
    out[0] = c0;
    out[1] = c1;
    if (fourColours || v0 > v1) {
        out[2] = Colour{(2 * c0.r + c1.r) / 3, (2 * c0.g + c1.g) / 3, (2 * c0.b + c1.b) / 3, 255};
        out[3] = Colour{(c0.r + 2 * c1.r) / 3, (c0.g + 2 * c1.g) / 3, (c0.b + 2 * c1.b) / 3, 255};
    } else {
        out[2] = Colour{(c0.r + c1.r) / 2, (c0.g + c1.g) / 2, (c0.b + c1.b) / 2, 255};
        out[3] = Colour{0, 0, 0, 0};
    }
}

// The sixteen alpha values of a DXT4/DXT5 interpolated alpha block.
void InterpolatedAlpha(const uint8_t* block, uint8_t out[16]) {
    uint32_t a0 = block[0], a1 = block[1];
    uint32_t table[8] = {a0, a1};
    if (a0 > a1) {
        for (uint32_t k = 1; k <= 6; ++k) table[k + 1] = ((7 - k) * a0 + k * a1) / 7;
    } else {
        for (uint32_t k = 1; k <= 4; ++k) table[k + 1] = ((5 - k) * a0 + k * a1) / 5;
        table[6] = 0;
        table[7] = 255;
    }
    uint64_t bits = 0;
    for (int i = 0; i < 6; ++i) bits |= static_cast<uint64_t>(block[2 + i]) << (8 * i);
    for (int i = 0; i < 16; ++i) out[i] = static_cast<uint8_t>(table[bits >> (3 * i) & 7]);
}

void ExplicitAlpha(const uint8_t* block, uint8_t out[16]) {
    for (int i = 0; i < 16; ++i) out[i] = static_cast<uint8_t>((block[i / 2] >> (4 * (i & 1)) & 0xF) * 17);
}

void DecodeBlock(const uint8_t* block, int format, uint8_t* dest, int pitch) {
    uint8_t alpha[16];
    const uint8_t* colourBlock = block;
    if (format == 2 || format == 3) {
        ExplicitAlpha(block, alpha);
        colourBlock = block + 8;
    } else if (format == 4 || format == 5) {
        InterpolatedAlpha(block, alpha);
        colourBlock = block + 8;
    }
    Colour table[4];
    ColourTable(colourBlock, format != 1, table);
    uint32_t indices = static_cast<uint32_t>(colourBlock[4]) | static_cast<uint32_t>(colourBlock[5]) << 8 |
                       static_cast<uint32_t>(colourBlock[6]) << 16 | static_cast<uint32_t>(colourBlock[7]) << 24;
    bool premultiplied = format == 2 || format == 4;
    for (int i = 0; i < 16; ++i) {
        Colour c = table[indices >> (2 * i) & 3];
        if (format != 1) c.a = alpha[i];
        if (premultiplied && c.a != 0) {
            // Undo the premultiplication; a transparent pixel keeps its colour as stored.
            c.r = c.r * 255 / c.a > 255 ? 255 : c.r * 255 / c.a;
            c.g = c.g * 255 / c.a > 255 ? 255 : c.g * 255 / c.a;
            c.b = c.b * 255 / c.a > 255 ? 255 : c.b * 255 / c.a;
        }
        uint32_t pixel = c.a << 24 | c.r << 16 | c.g << 8 | c.b;
        memcpy(dest + (i / 4) * pitch + (i % 4) * 4, &pixel, 4);
    }
}
}  // namespace

int DecodeBlockImage(RasterImage* image) {
    int format = static_cast<int>(image->colorData.blockFormat);
    if (format == 0) return 0;
    if (format < 1 || format > 5 || !image->pixels) return -1;
    int64_t bytes = ImageBufferBytes(image->width, image->height, 4);
    if (bytes < 0) return -1;
    int pitch = image->width * 4;
    // Whole blocks cover the image: the last block of a row or column may reach past its edge, and
    // only the part inside is kept.
    int blocksWide = (image->width + 3) / 4, blocksHigh = (image->height + 3) / 4;
    auto* out = static_cast<uint8_t*>(AllocMemory(static_cast<size_t>(bytes), "", 0));
    if (!out) return -1;
    int blockBytes = format == 1 ? 8 : 16;
    const uint8_t* block = image->pixels;
    uint8_t tile[4 * 4 * 4];
    for (int by = 0; by < blocksHigh; ++by) {
        int rows = image->height - by * 4 < 4 ? image->height - by * 4 : 4;
        uint8_t* row = out + static_cast<int64_t>(by) * 4 * pitch;
        for (int bx = 0; bx < blocksWide; ++bx, block += blockBytes) {
            int columns = image->width - bx * 4 < 4 ? image->width - bx * 4 : 4;
            if (rows == 4 && columns == 4) {
                DecodeBlock(block, format, row + bx * 16, pitch);
                continue;
            }
            DecodeBlock(block, format, tile, 16);
            for (int y = 0; y < rows; ++y)
                memcpy(row + static_cast<int64_t>(y) * pitch + bx * 16, tile + y * 16, static_cast<size_t>(columns) * 4);
        }
    }
    FreeMemory(image->pixels);
    image->pixels = out;
    image->pitch = pitch;
    image->mipCount = 0;
    MakeARGB8PixelLayout(&image->colorData);
    return 0;
}
