// The look-up tables a software blitter blends with instead of multiplying:
// built once at graphics start, and the blend-graph threshold table rebuilt
// whenever the blend-graph parameters change.
#include "image/memimg.h"

namespace zb {
using namespace codec;

int32_t g_blendDifferenceTable[256][511];
int32_t g_blendProductTable[256][256];
uint8_t g_blendSixBitTable[64][64][64];
uint8_t g_blendGraphTable[256];

int BuildBlendTables() {
    for (int a = 0; a < 256; ++a) {
        // C++ division truncates toward zero, as the table wants for negative differences.
        for (int d = -255; d <= 255; ++d) g_blendDifferenceTable[a][d + 255] = a * d / 255;
        for (int v = 0; v < 256; ++v) g_blendProductTable[a][v] = a * v / 255;
    }
    for (int a = 0; a < 64; ++a)
        for (int s = 0; s < 64; ++s)
            for (int d = 0; d < 64; ++d)
                g_blendSixBitTable[a][s][d] = static_cast<uint8_t>((s * a + d * (63 - a)) / 63);
    return 0;
}

void BuildBlendGraphTable(int border, int range) {
    int r = range + 1;
    int shifted = border * (65536 / r + 256) / 256;
    int base = 256 - shifted;
    for (int i = 0; i < 256; ++i) {
        int value = i * 256 / r + base;
        if (value > 255) value = 255;
        if (base <= 0 && value < 0) value = 0;
        g_blendGraphTable[i] = static_cast<uint8_t>(value);
    }
}

}  // namespace zb
