// The DIB-section stand-in and the drawing of one DIB into another.
#include "platform/codec/dib.h"

#include <cstdlib>
#include <cstring>

// Copies pixels between device-independent bitmaps of different depths. Describe checks a header
// and reduces it to a Format; Draw does so for source and target, then turns source pixels into
// 0xRRGGBB and writes them in the target's depth, using the nearest colour for palette targets
// unless both palettes match. Sources may have 1 to 32 bits a pixel, targets 8 or more. A
// DibBitmap comes from CreateDIBSection, owns its pixel buffer and ends in DeleteDibBitmap.
struct DibBitmap {
    zb::codec::DibInfo info;
    int width, height;
    int rowBytes;
    bool topDown;
    uint8_t* bits;
};

namespace zb::codec {

namespace {
// With this limit a row takes at most 262,144 bytes and an image 2^34, so the 64-bit size products
// cannot overflow and a height can be negated.
constexpr int kMaxSide = 65536;

struct Channel {
    uint32_t mask;
    int shift;
    int width;
};

// A DIB's format as the drawing code needs it.
struct Format {
    int width, height;
    bool topDown;
    int bitCount;
    int64_t rowBytes;
    int paletteSize;  // 0 for direct formats
    // Borrowed from the described DibInfo, which must outlive this record.
    const uint32_t* colors;
    Channel red, green, blue;
};

// Mask 0x7C00 gives shift 10 and width 5.
Channel MeasureChannel(uint32_t mask) {
    Channel c{mask, 0, 0};
    // An empty mask has no lowest set bit for the loop below to stop at.
    if (!mask) return c;
    while (!(mask >> c.shift & 1u)) ++c.shift;
    while (c.shift + c.width < 32 && (mask >> (c.shift + c.width) & 1u)) ++c.width;
    // Only the lowest run of ones counts: bits of a second run would widen the value.
    c.mask = static_cast<uint32_t>(mask & (((uint64_t{1} << c.width) - 1) << c.shift));
    return c;
}

bool Describe(const DibInfo* info, Format* f) {
    const DibHeader& h = info->header;
    if (h.width <= 0 || h.width > kMaxSide || h.height == 0 || h.height < -kMaxSide || h.height > kMaxSide)
        return false;
    f->width = h.width;
    f->height = h.height < 0 ? -h.height : h.height;
    f->topDown = h.height < 0;
    f->bitCount = h.bitCount;
    f->rowBytes = DibRowBytes(h.width, h.bitCount);
    f->colors = info->colors;
    f->paletteSize = 0;
    uint32_t r = 0, g = 0, b = 0;
    switch (h.bitCount) {
        case 1:
        case 4:
        case 8:
            if (h.compression != DIB_COMPRESSION_RGB) return false;
            // 2, 16 or 256 entries, from the depth alone, so a raw pixel value is below the
            // palette size.
            f->paletteSize = 1 << h.bitCount;
            break;
        case 16:
            if (h.compression == DIB_COMPRESSION_BITFIELDS) {
                // With bitfields the first three colour entries hold the channel masks, not
                // colours.
                r = info->colors[0];
                g = info->colors[1];
                b = info->colors[2];
            } else if (h.compression == DIB_COMPRESSION_RGB) {
                r = 0x7C00;
                g = 0x3E0;
                b = 0x1F;
            } else {
                return false;
            }
            // A 16-bit pixel has no higher bits; a mask reaching past them would measure too wide
            // a channel.
            r &= 0xFFFF;
            g &= 0xFFFF;
            b &= 0xFFFF;
            break;
        case 24:
            if (h.compression != DIB_COMPRESSION_RGB) return false;
            r = 0xFF0000;
            g = 0xFF00;
            b = 0xFF;
            break;
        case 32:
            if (h.compression == DIB_COMPRESSION_BITFIELDS) {
                r = info->colors[0];
                g = info->colors[1];
                b = info->colors[2];
            } else if (h.compression == DIB_COMPRESSION_RGB) {
                r = 0xFF0000;
                g = 0xFF00;
                b = 0xFF;
            } else {
                return false;
            }
            break;
        default: return false;
    }
    f->red = MeasureChannel(r);
    f->green = MeasureChannel(g);
    f->blue = MeasureChannel(b);
    return true;
}

// A channel's value widened (or cut) to 8 bits by repeating its bits.
uint32_t To8Bits(uint32_t pixel, const Channel& c) {
    // A missing channel reads as 0; with width 0 the loop below would never advance.
    if (c.width == 0) return 0;
    uint32_t v = (pixel & c.mask) >> c.shift;
    if (c.width >= 8) return v >> (c.width - 8) & 0xFF;
    uint32_t result = 0;
    int bits = 0;
    // Repeating the bits maps full scale to full scale: 5-bit 31 becomes 255, and 22 becomes 22 *
    // 32 + 22 = 726, then 726 >> 2 = 181.
    while (bits < 8) {
        result = result << c.width | v;
        bits += c.width;
    }
    return result >> (bits - 8) & 0xFF;
}

uint32_t From8Bits(uint32_t value, const Channel& c) {
    if (c.width == 0) return 0;
    uint32_t v;
    // Narrow channels keep the top bits, so 181 goes back to 22 in 5 bits.
    if (c.width <= 8) {
        v = value >> (8 - c.width);
    } else {
        v = 0;
        int bits = 0;
        // Wider channels repeat the byte: 255 in 10 bits is 65,535 >> 6 = 1,023.
        while (bits < c.width) {
            v = v << 8 | value;
            bits += 8;
        }
        v >>= bits - c.width;
    }
    return v << c.shift & c.mask;
}

const uint8_t* RowOf(const Format& f, const uint8_t* bits, int y) {
    // Bottom-up images store the lowest row first, so y = 0 is the last row in memory.
    int stored = f.topDown ? y : f.height - 1 - y;
    return bits + static_cast<int64_t>(stored) * f.rowBytes;
}

uint32_t ReadRaw(const uint8_t* row, int x, int bitCount) {
    switch (bitCount) {
        // The leftmost pixel sits in the highest bit: x = 10 reads bit 5 of byte 1.
        case 1: return row[x >> 3] >> (7 - (x & 7)) & 1u;
        case 4: return (x & 1) ? row[x >> 1] & 0xFu : row[x >> 1] >> 4;
        case 8: return row[x];
        case 16: return static_cast<uint32_t>(row[2 * x] | row[2 * x + 1] << 8);
        case 24: return static_cast<uint32_t>(row[3 * x] | row[3 * x + 1] << 8 | row[3 * x + 2] << 16);
        default: {
            uint32_t v;
            memcpy(&v, row + 4 * x, 4);
            return v;
        }
    }
}

// 0xRRGGBB of a source pixel.
uint32_t ReadColour(const Format& f, const uint8_t* row, int x) {
    uint32_t raw = ReadRaw(row, x, f.bitCount);
    // The top byte of a palette entry is dropped, leaving 0xRRGGBB.
    if (f.paletteSize) return f.colors[raw] & 0xFFFFFF;
    return To8Bits(raw, f.red) << 16 | To8Bits(raw, f.green) << 8 | To8Bits(raw, f.blue);
}

int NearestColour(const Format& f, uint32_t colour) {
    int r = colour >> 16 & 0xFF, g = colour >> 8 & 0xFF, b = colour & 0xFF;
    int best = 0, bestDistance = 0x7FFFFFFF;
    for (int i = 0; i < f.paletteSize; ++i) {
        uint32_t e = f.colors[i];
        int dr = static_cast<int>(e >> 16 & 0xFF) - r, dg = static_cast<int>(e >> 8 & 0xFF) - g,
            db = static_cast<int>(e & 0xFF) - b;
        int distance = dr * dr + dg * dg + db * db;
        // The strict comparison keeps the lowest index among equal distances.
        if (distance < bestDistance) {
            bestDistance = distance;
            best = i;
        }
    }
    return best;
}

// Draw rejects targets under 8 bits, so only depths 8, 16, 24 and 32 arrive here.
void WriteColour(const Format& f, uint8_t* row, int x, uint32_t colour) {
    switch (f.bitCount) {
        case 8: row[x] = static_cast<uint8_t>(NearestColour(f, colour)); break;
        case 24:
            row[3 * x] = static_cast<uint8_t>(colour);
            row[3 * x + 1] = static_cast<uint8_t>(colour >> 8);
            row[3 * x + 2] = static_cast<uint8_t>(colour >> 16);
            break;
        default: {
            uint32_t v = From8Bits(colour >> 16 & 0xFF, f.red) | From8Bits(colour >> 8 & 0xFF, f.green) |
                         From8Bits(colour & 0xFF, f.blue);
            if (f.bitCount == 16) {
                row[2 * x] = static_cast<uint8_t>(v);
                row[2 * x + 1] = static_cast<uint8_t>(v >> 8);
            } else {
                memcpy(row + 4 * x, &v, 4);
            }
            break;
        }
    }
}

// Returns 0 when the drawing is refused, otherwise the number of rows the two images share.
int Draw(DibBitmap* target, const DibInfo* source, const void* bits, size_t bitsBytes, bool mirror) {
    if (!target || !source || !bits) return 0;
    Format from, to;
    if (!Describe(source, &from) || !Describe(&target->info, &to)) return 0;
    if (to.bitCount < 8) return 0;
    // The buffer must hold the entire source image, even when a smaller target shows only part of
    // it.
    if (static_cast<uint64_t>(from.rowBytes) * static_cast<uint64_t>(from.height) > bitsBytes) return 0;
    // Only the area both images share is considered; nothing is scaled.
    int width = from.width < to.width ? from.width : to.width;
    int height = from.height < to.height ? from.height : to.height;
    const auto* in = static_cast<const uint8_t*>(bits);
    // Same palette both sides: indices go over unchanged, as a nearest-colour search would give
    // another index for a colour that stands twice in the table.
    bool sameTable = from.bitCount == 8 && to.bitCount == 8 && memcmp(from.colors, to.colors, 1024) == 0;
    for (int y = 0; y < height; ++y) {
        const uint8_t* s = RowOf(from, in, y);
        uint8_t* d = target->bits + static_cast<int64_t>(target->topDown ? y : to.height - 1 - y) * to.rowBytes;
        for (int x = 0; x < width; ++x) {
            // Mirroring counts from the source's right edge: with 4 columns, x = 0 lands in column
            // 3.
            int column = mirror ? from.width - 1 - x : x;
            if (column >= to.width) continue;
            if (sameTable)
                d[column] = s[x];
            else
                WriteColour(to, d, column, ReadColour(from, s, x));
        }
    }
    return height;
}
}  // namespace

// Rows are padded to 4 bytes: 5 pixels of 24 bits are 120 bits, and (120 + 31) / 32 * 4 = 16
// bytes.
int64_t DibRowBytes(int64_t width, int bitCount) { return (width * bitCount + 31) / 32 * 4; }

DibBitmap* CreateDIBSection(const DibInfo* info) {
    Format f;
    // Draw refuses a target of fewer than 8 bits, so none is created.
    if (!info || !Describe(info, &f) || f.bitCount < 8) return nullptr;
    uint64_t bytes = static_cast<uint64_t>(f.rowBytes) * static_cast<uint64_t>(f.height);
    if (bytes > (uint64_t{1} << 31)) return nullptr;
    auto* bitmap = static_cast<DibBitmap*>(calloc(1, sizeof(DibBitmap)));
    if (!bitmap) return nullptr;
    // Zeroed, so pixels that no drawing has reached read as 0.
    bitmap->bits = static_cast<uint8_t*>(calloc(1, bytes ? bytes : 1));
    if (!bitmap->bits) {
        free(bitmap);
        return nullptr;
    }
    bitmap->info = *info;
    bitmap->width = f.width;
    bitmap->height = f.height;
    bitmap->rowBytes = static_cast<int>(f.rowBytes);
    bitmap->topDown = f.topDown;
    return bitmap;
}

// The pixel buffer goes first, as its pointer lives in the record. Null is ignored.
void DeleteDibBitmap(DibBitmap* bitmap) {
    if (!bitmap) return;
    free(bitmap->bits);
    free(bitmap);
}

// The bits and info pointers handed out still belong to the bitmap and become invalid with
// DeleteDibBitmap.
int GetDibBitmapInfo(const DibBitmap* bitmap, DibBitmapInfo* out) {
    if (!bitmap || !out) return 0;
    out->width = bitmap->width;
    out->height = bitmap->height;
    out->rowBytes = bitmap->rowBytes;
    out->bitCount = bitmap->info.header.bitCount;
    out->topDown = bitmap->topDown;
    out->bits = bitmap->bits;
    out->info = &bitmap->info;
    return 1;
}

int SetDibBitsToBitmap(DibBitmap* target, const DibInfo* source, const void* bits, size_t bitsBytes) {
    return Draw(target, source, bits, bitsBytes, false);
}

int StretchDibBitsMirrored(DibBitmap* target, const DibInfo* source, const void* bits, size_t bitsBytes) {
    return Draw(target, source, bits, bitsBytes, true);
}

}  // namespace zb::codec
