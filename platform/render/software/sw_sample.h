// Reading texels: the four address modes, point sampling and the bilinear
// filter of one mip level. The fragment steps and the affine span walker
// both sample through these, so both read the same texels with the same
// weights.
#pragma once

#include <algorithm>
#include <cstdint>

#include "platform/render/software/sw_pipeline.h"

namespace zb::swr {
using namespace d3d9;

inline int AddressTexel(int64_t t, int size, uint32_t mode, bool* border) {
    switch (mode) {
        case D3DTADDRESS_WRAP: {
            if ((size & (size - 1)) == 0) return static_cast<int>(t & (size - 1));  // powers of two, as textures are
            int64_t m = t % size;
            return static_cast<int>(m < 0 ? m + size : m);
        }
        case D3DTADDRESS_MIRROR: {
            int64_t period = 2 * static_cast<int64_t>(size);
            int64_t m = t % period;
            if (m < 0) m += period;
            return static_cast<int>(m < size ? m : period - 1 - m);
        }
        case D3DTADDRESS_MIRRORONCE: {
            int64_t m = t < 0 ? -t - 1 : t;
            return static_cast<int>(m >= size ? size - 1 : m);
        }
        case D3DTADDRESS_BORDER:
            if (t < 0 || t >= size) {
                *border = true;
                return 0;
            }
            return static_cast<int>(t);
        default:  // clamp
            return static_cast<int>(t < 0 ? 0 : (t >= size ? size - 1 : t));
    }
}

inline int64_t FloorToInt(double value) {  // value within the range Tame keeps
    int64_t whole = static_cast<int64_t>(value);
    return value < static_cast<double>(whole) ? whole - 1 : whole;
}

inline uint32_t Fetch(const SamplerSetup& s, const TextureLevel& level, int64_t x, int64_t y) {
    bool border = false;
    int tx = AddressTexel(x, level.width, s.addressU, &border);
    int ty = AddressTexel(y, level.height, s.addressV, &border);
    if (border) return s.borderColor;
    return level.pixels[static_cast<int64_t>(ty) * level.pitch + tx] | level.orMask;
}

// Texel coordinates stay inside what 64-bit arithmetic and the address modes handle.
inline double Tame(double value) {
    if (!(value == value)) return 0.0;  // NaN
    return std::clamp(value, -1073741824.0, 1073741824.0);
}

// One channel, then all four: weights in 1/256, rounded once at the end.
template <int Shift>
inline uint32_t BilinearChannel(uint32_t c00, uint32_t c10, uint32_t c01, uint32_t c11, int wx, int wy) {
    int top = static_cast<int>(c00 >> Shift & 255) * (256 - wx) + static_cast<int>(c10 >> Shift & 255) * wx;
    int bottom = static_cast<int>(c01 >> Shift & 255) * (256 - wx) + static_cast<int>(c11 >> Shift & 255) * wx;
    return static_cast<uint32_t>((top * (256 - wy) + bottom * wy + 32768) >> 16) << Shift;
}

inline uint32_t Bilinear(uint32_t c00, uint32_t c10, uint32_t c01, uint32_t c11, int wx, int wy) {
    return BilinearChannel<0>(c00, c10, c01, c11, wx, wy) | BilinearChannel<8>(c00, c10, c01, c11, wx, wy) |
           BilinearChannel<16>(c00, c10, c01, c11, wx, wy) | BilinearChannel<24>(c00, c10, c01, c11, wx, wy);
}

inline uint32_t FilterLevel(const SamplerSetup& s, const TextureLevel& level, double u, double v, uint32_t filter) {
    double x = Tame(u * level.width), y = Tame(v * level.height);
    if (filter == D3DTEXF_POINT || filter == D3DTEXF_NONE) return Fetch(s, level, FloorToInt(x), FloorToInt(y));
    // Linear: texel centres sit at half-texel offsets; the position between them is taken to 1/256.
    x -= 0.5;
    y -= 0.5;
    int64_t x0, y0;
    int wx, wy;
    SplitFilterPosition(x, &x0, &wx);
    SplitFilterPosition(y, &y0, &wy);
    uint32_t c00, c10, c01, c11;
    if (x0 >= 0 && y0 >= 0 && x0 + 1 < level.width && y0 + 1 < level.height) {
        // All four inside: the address modes do not come into it.
        const uint32_t* p = level.pixels + y0 * level.pitch + x0;
        c00 = p[0] | level.orMask;
        if (wx == 0 && wy == 0) return c00;
        c10 = p[1] | level.orMask;
        c01 = p[level.pitch] | level.orMask;
        c11 = p[level.pitch + 1] | level.orMask;
    } else {
        c00 = Fetch(s, level, x0, y0);
        if (wx == 0 && wy == 0) return c00;
        c10 = Fetch(s, level, x0 + 1, y0);
        c01 = Fetch(s, level, x0, y0 + 1);
        c11 = Fetch(s, level, x0 + 1, y0 + 1);
    }
    return Bilinear(c00, c10, c01, c11, wx, wy);
}

}  // namespace zb::swr
