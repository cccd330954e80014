#include "platform/codec/dxt_block.h"

namespace zb::codec {

namespace {
struct Colour {
    uint32_t r, g, b;
};

Colour Expand565(uint16_t v) {
    return Colour{(v >> 11) * 255u / 31u, (v >> 5 & 0x3F) * 255u / 63u, (v & 0x1F) * 255u / 31u};
}

Colour Mix(Colour c0, Colour c1, uint32_t weight0, uint32_t weight1) {
    uint32_t sum = weight0 + weight1;
    return Colour{(weight0 * c0.r + weight1 * c1.r) / sum, (weight0 * c0.g + weight1 * c1.g) / sum,
                  (weight0 * c0.b + weight1 * c1.b) / sum};
}

uint32_t Argb(Colour c, uint32_t alpha) { return alpha << 24 | c.r << 16 | c.g << 8 | c.b; }

// The colour half of every block: two 5-6-5 end points and sixteen 2-bit indices. A DXT1 block whose first end
// point is not above the second has three colours and transparent black; the other formats always have four.
void DecodeColourBlock(const uint8_t* block, bool fourColours, uint32_t out[16]) {
    uint16_t v0 = static_cast<uint16_t>(block[0] | block[1] << 8);
    uint16_t v1 = static_cast<uint16_t>(block[2] | block[3] << 8);
    Colour c0 = Expand565(v0), c1 = Expand565(v1);
    uint32_t palette[4] = {Argb(c0, 255), Argb(c1, 255)};
    if (fourColours || v0 > v1) {
        palette[2] = Argb(Mix(c0, c1, 2, 1), 255);
        palette[3] = Argb(Mix(c0, c1, 1, 2), 255);
    } else {
        palette[2] = Argb(Mix(c0, c1, 1, 1), 255);
        palette[3] = 0;
    }
    uint32_t indices = static_cast<uint32_t>(block[4]) | static_cast<uint32_t>(block[5]) << 8 |
                       static_cast<uint32_t>(block[6]) << 16 | static_cast<uint32_t>(block[7]) << 24;
    for (int i = 0; i < 16; ++i) out[i] = palette[indices >> (2 * i) & 3];
}

// DXT2 and DXT3: sixteen 4-bit alphas.
void ExplicitAlpha(const uint8_t* block, uint32_t alpha[16]) {
    for (int i = 0; i < 16; ++i) alpha[i] = (block[i / 2] >> (4 * (i & 1)) & 0xF) * 17u;
}

// DXT4 and DXT5: two end points and sixteen 3-bit indices into eight values.
void InterpolatedAlpha(const uint8_t* block, uint32_t alpha[16]) {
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
    for (int i = 0; i < 16; ++i) alpha[i] = table[bits >> (3 * i) & 7];
}
}  // namespace

void DecodeDxtBlock(DxtFormat format, const uint8_t* block, uint32_t out[16]) {
    if (format == DXT_FORMAT_DXT1) {
        DecodeColourBlock(block, false, out);
        return;
    }
    DecodeColourBlock(block + 8, true, out);
    uint32_t alpha[16];
    if (format == DXT_FORMAT_DXT2 || format == DXT_FORMAT_DXT3)
        ExplicitAlpha(block, alpha);
    else
        InterpolatedAlpha(block, alpha);
    for (int i = 0; i < 16; ++i) out[i] = (out[i] & 0x00FFFFFFu) | alpha[i] << 24;
}

}  // namespace zb::codec
