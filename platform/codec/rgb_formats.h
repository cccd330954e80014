// The Direct3D 9 RGB pixel formats by their format code: bits per pixel and
// channel masks. The image side builds its PixelLayout records from this table
// and the software drawing device its surface formats, so both read a pixel of
// one format the same way.
#pragma once

#include <cstdint>

namespace zb::codec {

// The codes of the formats below (and of A8 and G16R16, which have no row).
enum D3dFormatCode : int {
    D3DFMT_CODE_R8G8B8 = 20,
    D3DFMT_CODE_A8R8G8B8 = 21,
    D3DFMT_CODE_X8R8G8B8 = 22,
    D3DFMT_CODE_R5G6B5 = 23,
    D3DFMT_CODE_X1R5G5B5 = 24,
    D3DFMT_CODE_A1R5G5B5 = 25,
    D3DFMT_CODE_A4R4G4B4 = 26,
    D3DFMT_CODE_R3G3B2 = 27,
    D3DFMT_CODE_A8 = 28,
    D3DFMT_CODE_A8R3G3B2 = 29,
    D3DFMT_CODE_X4R4G4B4 = 30,
    D3DFMT_CODE_A2B10G10R10 = 31,
    D3DFMT_CODE_A8B8G8R8 = 32,
    D3DFMT_CODE_X8B8G8R8 = 33,
    D3DFMT_CODE_G16R16 = 34,
    D3DFMT_CODE_A2R10G10B10 = 35,
};

struct RgbFormatMasks {
    int code;
    int depth;
    uint32_t red, green, blue, alpha;
};

inline constexpr RgbFormatMasks kRgbFormatMasks[] = {
    {D3DFMT_CODE_R8G8B8, 24, 0xFF0000, 0xFF00, 0xFF, 0},
    {D3DFMT_CODE_A8R8G8B8, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000},
    {D3DFMT_CODE_X8R8G8B8, 32, 0xFF0000, 0xFF00, 0xFF, 0},
    {D3DFMT_CODE_R5G6B5, 16, 0xF800, 0x7E0, 0x1F, 0},
    {D3DFMT_CODE_X1R5G5B5, 16, 0x7C00, 0x3E0, 0x1F, 0},
    {D3DFMT_CODE_A1R5G5B5, 16, 0x7C00, 0x3E0, 0x1F, 0x8000},
    {D3DFMT_CODE_A4R4G4B4, 16, 0xF00, 0xF0, 0xF, 0xF000},
    {D3DFMT_CODE_R3G3B2, 8, 0xE0, 0x1C, 0x3, 0},
    {D3DFMT_CODE_A8R3G3B2, 16, 0xE0, 0x1C, 0x3, 0xFF00},
    {D3DFMT_CODE_X4R4G4B4, 16, 0xF00, 0xF0, 0xF, 0},
    {D3DFMT_CODE_A2B10G10R10, 32, 0x3FF, 0xFFC00, 0x3FF00000, 0xC0000000},
    {D3DFMT_CODE_A8B8G8R8, 32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000},
    {D3DFMT_CODE_X8B8G8R8, 32, 0xFF, 0xFF00, 0xFF0000, 0},
    {D3DFMT_CODE_A2R10G10B10, 32, 0x3FF00000, 0xFFC00, 0x3FF, 0xC0000000},
};

// The row of a code, or null (A8, G16R16 and codes of no RGB format).
constexpr const RgbFormatMasks* FindRgbFormatMasks(int code) {
    for (const RgbFormatMasks& row : kRgbFormatMasks)
        if (row.code == code) return &row;
    return nullptr;
}

}  // namespace zb::codec
