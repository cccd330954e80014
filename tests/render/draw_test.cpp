// Drawing on the software device, pixel for pixel against hand-computed
// expectations: one-to-one blits of every texture format, the alpha test, the
// blend operations the library's blend modes use, texture-stage set-ups,
// rectangle coverage, rotated and bent quads, the top-left fill rule on shared
// edges, viewport and scissor clipping, the six primitive types, shading and
// addressing; and the fast paths against the general rasteriser.
#include <algorithm>
#include <cstring>
#include <limits>
#include <random>

#include "platform/codec/dxt_block.h"
#include "tests/render/render_test_support.h"

namespace zb {
using namespace win32;
using namespace d3d9;
using namespace codec;

namespace {

constexpr uint32_t kBackground = 0x11223344;

class DrawTest : public RenderTest {
protected:
    // A lockable A8R8G8B8 target of 32 x 32 filled with kBackground.
    IDirect3DSurface9* ArgbTarget() {
        IDirect3DSurface9* target = UseRenderTarget(32, 32, D3DFMT_A8R8G8B8);
        EXPECT_EQ(device->ColorFill(target, nullptr, kBackground), D3D_OK);
        return target;
    }
    void SetAdditive() {
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
        device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
        device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
        device->SetRenderState(D3DRS_BLENDOP, D3DBLENDOP_ADD);
    }
};

// ---------------------------------------------------------------- one-to-one blits of every format
struct FormatCase {
    const char* name;
    D3DFORMAT format;
    uint32_t raw[4];       // texel (x, y) of the 8 x 8 texture is raw[(x + 2 y) % 4]
    uint32_t expected[4];  // what each reads as
};

const FormatCase kFormatCases[] = {
    // 5 bits v widen to v << 3 | v >> 2 (16 -> 0x84), 6 bits to v << 2 | v >> 4 (32 -> 0x82).
    {"R5G6B5", D3DFMT_R5G6B5, {0xF800, 0x07E0, 0x001F, 0x8410}, {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFF848284}},
    {"X1R5G5B5", D3DFMT_X1R5G5B5, {0x7C00, 0x03E0, 0x001F, 0x4210}, {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFF848484}},
    {"A1R5G5B5", D3DFMT_A1R5G5B5, {0xFC00, 0x03E0, 0x801F, 0x4210}, {0xFFFF0000, 0x0000FF00, 0xFF0000FF, 0x00848484}},
    // 4 bits v widen to v * 17.
    {"A4R4G4B4", D3DFMT_A4R4G4B4, {0xF800, 0x10F0, 0x7ABC, 0x0000}, {0xFF880000, 0x1100FF00, 0x77AABBCC, 0x00000000}},
    // The spare byte of X8R8G8B8 is not alpha.
    {"X8R8G8B8",
     D3DFMT_X8R8G8B8,
     {0x00123456, 0x80FEDCBA, 0xFF000000, 0x7F010203},
     {0xFF123456, 0xFFFEDCBA, 0xFF000000, 0xFF010203}},
    {"A8R8G8B8",
     D3DFMT_A8R8G8B8,
     {0x00123456, 0x80FEDCBA, 0xFF000000, 0x7F010203},
     {0x00123456, 0x80FEDCBA, 0xFF000000, 0x7F010203}},
};

TEST_F(DrawTest, OneToOneBlitsReproduceEveryTextureFormat) {
    for (const FormatCase& c : kFormatCases) {
        SCOPED_TRACE(c.name);
        bool wide = c.format == D3DFMT_A8R8G8B8 || c.format == D3DFMT_X8R8G8B8;
        std::vector<uint8_t> raw(8 * 8 * (wide ? 4 : 2));
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) {
                uint32_t value = c.raw[(x + 2 * y) % 4];
                std::memcpy(&raw[(y * 8 + x) * (wide ? 4 : 2)], &value, wide ? 4 : 2);
            }
        IDirect3DTexture9* texture = MakeTexture(c.format, 8, 8, raw.data());
        for (uint32_t filter : {D3DTEXF_POINT, D3DTEXF_LINEAR}) {
            WithAndWithoutFastPaths([&] {
                IDirect3DSurface9* target = ArgbTarget();
                SetTextureCopyStates(texture, filter);
                DrawSprite(3, 2, 8, 8);
                std::vector<uint32_t> pixels = ReadPixels(target);
                for (int y = 0; y < 32; ++y)
                    for (int x = 0; x < 32; ++x) {
                        bool inside = x >= 3 && x < 11 && y >= 2 && y < 10;
                        uint32_t want = inside ? c.expected[(x - 3 + 2 * (y - 2)) % 4] : kBackground;
                        ASSERT_EQ(PixelAt(pixels, 32, x, y), want) << "at " << x << ", " << y << " filter " << filter;
                    }
            });
        }
    }
}

TEST_F(DrawTest, OneToOneBlitsDecodeDxtBlocks) {
    // Four blocks of one content; a texel shows what the shared block decoder gives for its place in the block
    // (its values are tested with the image operations), whichever of the drawing paths copies it.
    // Colour end points red (0xF800) and blue (0x001F); indices 0, 1, 2, 3 along every row (0xE4).
    const uint8_t colour[8] = {0x00, 0xF8, 0x1F, 0x00, 0xE4, 0xE4, 0xE4, 0xE4};
    // First end point not above the second: three colours and transparent black.
    const uint8_t punchThrough[8] = {0x1F, 0x00, 0x00, 0xF8, 0xE4, 0xE4, 0xE4, 0xE4};
    // Explicit alpha: texel i of the block has alpha nibble i.
    const uint8_t explicitAlpha[8] = {0x10, 0x32, 0x54, 0x76, 0x98, 0xBA, 0xDC, 0xFE};
    // Interpolated alpha: end points 255 and 0, texel i takes index i % 8 (3 bits each).
    const uint8_t interpolatedAlpha[8] = {0xFF, 0x00, 0x88, 0xC6, 0xFA, 0x88, 0xC6, 0xFA};

    struct DxtCase {
        const char* name;
        D3DFORMAT format;
        DxtFormat dxt;
        const uint8_t* alphaBlock;  // null for DXT1
        const uint8_t* colourBlock;
    };
    const DxtCase cases[] = {
        {"DXT1", D3DFMT_DXT1, DXT_FORMAT_DXT1, nullptr, colour},
        {"DXT1 one-bit alpha", D3DFMT_DXT1, DXT_FORMAT_DXT1, nullptr, punchThrough},
        {"DXT2", D3DFMT_DXT2, DXT_FORMAT_DXT2, explicitAlpha, colour},
        {"DXT3", D3DFMT_DXT3, DXT_FORMAT_DXT3, explicitAlpha, colour},
        {"DXT4", D3DFMT_DXT4, DXT_FORMAT_DXT4, interpolatedAlpha, colour},
        {"DXT5", D3DFMT_DXT5, DXT_FORMAT_DXT5, interpolatedAlpha, colour},
    };
    for (const DxtCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> raw;
        for (int block = 0; block < 4; ++block) {
            if (c.alphaBlock) raw.insert(raw.end(), c.alphaBlock, c.alphaBlock + 8);
            raw.insert(raw.end(), c.colourBlock, c.colourBlock + 8);
        }
        uint32_t decoded[16];
        DecodeDxtBlock(c.dxt, raw.data(), decoded);
        IDirect3DTexture9* texture = MakeTexture(c.format, 8, 8, raw.data());
        WithAndWithoutFastPaths([&] {
            IDirect3DSurface9* target = ArgbTarget();
            SetTextureCopyStates(texture);
            DrawSprite(5, 6, 8, 8);
            std::vector<uint32_t> pixels = ReadPixels(target);
            for (int y = 0; y < 8; ++y)
                for (int x = 0; x < 8; ++x) {
                    uint32_t want = decoded[(y % 4) * 4 + x % 4];
                    ASSERT_EQ(PixelAt(pixels, 32, 5 + x, 6 + y), want) << "texel " << x << ", " << y;
                }
            EXPECT_EQ(PixelAt(pixels, 32, 4, 6), kBackground);
            EXPECT_EQ(PixelAt(pixels, 32, 13, 13), kBackground);
        });
    }
}

// ---------------------------------------------------------------- alpha test
TEST_F(DrawTest, AlphaTestAtReferenceSixteenKeepsOnlyHigherAlphas) {
    struct Case {
        const char* name;
        D3DFORMAT format;
        uint32_t raw[6];
        bool drawn[6];
    };
    const Case cases[] = {
        {"A8R8G8B8",
         D3DFMT_A8R8G8B8,
         {0x00FF0000, 0x0FFF0000, 0x10FF0000, 0x11FF0000, 0x80FF0000, 0xFFFF0000},
         {false, false, false, true, true, true}},
        // One-bit alpha: 0 or 255.
        {"A1R5G5B5",
         D3DFMT_A1R5G5B5,
         {0x7C00, 0xFC00, 0x7C00, 0xFC00, 0x7C00, 0xFC00},
         {false, true, false, true, false, true}},
        // Four-bit alpha 1 reads as 17, just above the reference.
        {"A4R4G4B4",
         D3DFMT_A4R4G4B4,
         {0x0F00, 0x1F00, 0x0F00, 0x1F00, 0xFF00, 0x0F00},
         {false, true, false, true, true, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool wide = c.format == D3DFMT_A8R8G8B8;
        std::vector<uint8_t> raw(8 * 8 * (wide ? 4 : 2));
        for (int i = 0; i < 64; ++i) std::memcpy(&raw[i * (wide ? 4 : 2)], &c.raw[(i % 8) % 6], wide ? 4 : 2);
        IDirect3DTexture9* texture = MakeTexture(c.format, 8, 8, raw.data());
        WithAndWithoutFastPaths([&] {
            device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FF, 1.0f, 0);
            SetTextureCopyStates(texture);
            device->SetRenderState(D3DRS_ALPHATESTENABLE, 1);
            device->SetRenderState(D3DRS_ALPHAREF, 16);
            device->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
            DrawSprite(10, 10, 8, 8);
            std::vector<uint32_t> pixels = ReadBackBuffer();
            for (int y = 0; y < 8; ++y)
                for (int x = 0; x < 8; ++x) {
                    bool drawn = x < 6 ? c.drawn[x] : c.drawn[x - 6];
                    ASSERT_EQ(PixelAt(pixels, backWidth, 10 + x, 10 + y), drawn ? 0xFFFF0000u : 0xFF0000FFu)
                        << "texel " << x << ", " << y;
                }
        });
    }
}

// ---------------------------------------------------------------- blending
TEST_F(DrawTest, BlendOperationsOfEveryBlendModeOnKnownColours) {
    // Source 0x80C04020 (alpha 128) over destination 0xFF3060A0; each channel is
    // (s * sf +/- d * df + 127) / 255, clamped, rounded once. Row 1 by hand, red:
    // (192 * 128 + 48 * 127 + 127) / 255 = 30799 / 255 = 120 -> 0x78.
    struct Row {
        const char* modes;
        uint32_t src, dst, op, expected;
    };
    const Row rows[] = {
        {"1 alpha, 10 reverse-alpha, 0/6 with alpha", D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, D3DBLENDOP_ADD,
         0xBF785060},
        {"2 add, 5", D3DBLEND_SRCALPHA, D3DBLEND_ONE, D3DBLENDOP_ADD, 0xFF9080B0},
        {"3 subtract with the operation, 12", D3DBLEND_SRCALPHA, D3DBLEND_ONE, D3DBLENDOP_REVSUBTRACT, 0xBF004090},
        {"3 without the operation, 9 invert", D3DBLEND_INVDESTCOLOR, D3DBLEND_ZERO, D3DBLENDOP_ADD, 0x009C280C},
        {"4 multiply, 11", D3DBLEND_ZERO, D3DBLEND_SRCCOLOR, D3DBLENDOP_ADD, 0x80241814},
        {"8 destination kept", D3DBLEND_ZERO, D3DBLEND_ONE, D3DBLENDOP_ADD, 0xFF3060A0},
        {"subtract", D3DBLEND_SRCALPHA, D3DBLEND_ONE, D3DBLENDOP_SUBTRACT, 0x00300000},
        {"minimum", D3DBLEND_ONE, D3DBLEND_ONE, D3DBLENDOP_MIN, 0x80304020},
        {"maximum", D3DBLEND_ONE, D3DBLEND_ONE, D3DBLENDOP_MAX, 0xFFC060A0},
        {"both colours", D3DBLEND_DESTCOLOR, D3DBLEND_SRCCOLOR, D3DBLENDOP_ADD, 0xFF483028},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.modes);
        WithAndWithoutFastPaths([&] {
            IDirect3DSurface9* target = UseRenderTarget(16, 16, D3DFMT_A8R8G8B8);
            device->ColorFill(target, nullptr, 0xFF3060A0);
            SetColourStates();
            device->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
            device->SetRenderState(D3DRS_SRCBLEND, row.src);
            device->SetRenderState(D3DRS_DESTBLEND, row.dst);
            device->SetRenderState(D3DRS_BLENDOP, row.op);
            DrawRectangle(2, 2, 10, 10, 0x80C04020);
            std::vector<uint32_t> pixels = ReadPixels(target);
            EXPECT_EQ(PixelAt(pixels, 16, 2, 2), row.expected);
            EXPECT_EQ(PixelAt(pixels, 16, 9, 9), row.expected);
            EXPECT_EQ(PixelAt(pixels, 16, 10, 10), 0xFF3060A0u);
        });
    }
}

TEST_F(DrawTest, WhiteInvertingFillUndoesItself) {
    // The library's subtraction without a blend operation: white in INVDESTCOLOR / ZERO inverts the target.
    IDirect3DSurface9* target = UseRenderTarget(16, 16, D3DFMT_X8R8G8B8);
    device->ColorFill(target, nullptr, 0xFF3060A0);
    SetColourStates();
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_INVDESTCOLOR);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ZERO);
    DrawRectangle(0, 0, 16, 16, 0xFFFFFFFF);
    EXPECT_EQ(PixelAt(ReadPixels(target), 16, 5, 5), 0xFFCF9F5Fu);
    DrawRectangle(0, 0, 16, 16, 0xFFFFFFFF);
    EXPECT_EQ(PixelAt(ReadPixels(target), 16, 5, 5), 0xFF3060A0u);
}

TEST_F(DrawTest, SpriteAlphaBlendRoundsLikeTheBlendFormula) {
    // Texel alphas 0, 64, 128, 255 over a grey 0xFF808080 target; colour red.
    std::vector<uint32_t> texels(8 * 8);
    const uint32_t alphas[4] = {0, 64, 128, 255};
    for (int i = 0; i < 64; ++i) texels[i] = alphas[i % 4] << 24 | 0xFF0000;
    IDirect3DTexture9* texture = MakeArgbTexture(8, 8, texels);
    // red: (255 a + 128 (255 - a) + 127) / 255; green and blue: (128 (255 - a) + 127) / 255.
    const uint32_t expected[4] = {0xFF808080, 0xFFA06060, 0xFFC04040, 0xFFFF0000};
    WithAndWithoutFastPaths([&] {
        device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF808080, 1.0f, 0);
        SetTextureCopyStates(texture);
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
        device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
        DrawSprite(4, 4, 8, 8);
        std::vector<uint32_t> pixels = ReadBackBuffer();
        for (int x = 0; x < 8; ++x) EXPECT_EQ(PixelAt(pixels, backWidth, 4 + x, 7), expected[x % 4]) << "texel " << x;
    });
}

// ---------------------------------------------------------------- texture stages
TEST_F(DrawTest, TextureStageOperationsOfTheLibrarysSetUps) {
    struct StageCase {
        const char* name;
        bool textured;
        uint32_t texel, diffuse;
        uint32_t colorOp, colorArg1, colorArg2, alphaOp, alphaArg1, alphaArg2;
        bool secondStage;  // stage 1: BLENDCURRENTALPHA of CURRENT and TFACTOR, alpha CURRENT
        uint32_t expected;
    };
    const StageCase cases[] = {
        // (0x80 * 0xFF + 127) / 255 = 0x80, (0x40 * 0x80 + 127) / 255 = 0x20, (0x20 * 0x40 + 127) / 255 = 0x08.
        {"modulate by the vertex colour", true, 0xFF804020, 0x80FF8040, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE,
         D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE, false, 0x80802008},
        {"complement of the texture", true, 0xFF804020, 0xFFFFFFFF, D3DTOP_SELECTARG1, D3DTA_TEXTURE | D3DTA_COMPLEMENT,
         D3DTA_DIFFUSE, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE, false, 0xFF7FBFDF},
        {"vertex colour over a texture", true, 0xFF804020, 0x40102030, D3DTOP_SELECTARG2, D3DTA_TEXTURE, D3DTA_DIFFUSE,
         D3DTOP_SELECTARG2, D3DTA_TEXTURE, D3DTA_DIFFUSE, false, 0x40102030},
        // Transparent parts of a multiplied graph count as white: (0 * 64 + 255 * 191 + 127) / 255 = 191.
        {"current blended to the factor by its alpha", true, 0x40000000, 0xFFFFFFFF, D3DTOP_SELECTARG1, D3DTA_TEXTURE,
         D3DTA_DIFFUSE, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE, true, 0x40BFBFBF},
        // (0x20 * 64 + 255 * 191 + 127) / 255 = 199 (0xC7), likewise 0xCF and 0xD7.
        {"vertex colour blended to the factor", false, 0, 0x40204060, D3DTOP_BLENDDIFFUSEALPHA, D3DTA_DIFFUSE,
         D3DTA_TFACTOR, D3DTOP_SELECTARG1, D3DTA_DIFFUSE, D3DTA_CURRENT, false, 0x40C7CFD7},
        {"complement of the vertex colour", false, 0, 0x80102030, D3DTOP_SELECTARG1, D3DTA_DIFFUSE | D3DTA_COMPLEMENT,
         D3DTA_CURRENT, D3DTOP_SELECTARG1, D3DTA_DIFFUSE, D3DTA_CURRENT, false, 0x80EFDFCF},
    };
    for (const StageCase& c : cases) {
        SCOPED_TRACE(c.name);
        IDirect3DTexture9* texture = nullptr;
        if (c.textured) texture = MakeArgbTexture(8, 8, std::vector<uint32_t>(64, c.texel));
        WithAndWithoutFastPaths([&] {
            IDirect3DSurface9* target = ArgbTarget();
            if (texture)
                SetTextureCopyStates(texture);
            else
                SetColourStates();
            device->SetRenderState(D3DRS_TEXTUREFACTOR, 0xFFFFFFFF);
            device->SetTextureStageState(0, D3DTSS_COLOROP, c.colorOp);
            device->SetTextureStageState(0, D3DTSS_COLORARG1, c.colorArg1);
            device->SetTextureStageState(0, D3DTSS_COLORARG2, c.colorArg2);
            device->SetTextureStageState(0, D3DTSS_ALPHAOP, c.alphaOp);
            device->SetTextureStageState(0, D3DTSS_ALPHAARG1, c.alphaArg1);
            device->SetTextureStageState(0, D3DTSS_ALPHAARG2, c.alphaArg2);
            if (c.secondStage) {
                device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_BLENDCURRENTALPHA);
                device->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_CURRENT);
                device->SetTextureStageState(1, D3DTSS_COLORARG2, D3DTA_TFACTOR);
                device->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
                device->SetTextureStageState(1, D3DTSS_ALPHAARG1, D3DTA_CURRENT);
                device->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, 1);
                device->SetTextureStageState(2, D3DTSS_COLOROP, D3DTOP_DISABLE);
            }
            if (texture)
                DrawSprite(4, 4, 8, 8, c.diffuse);
            else
                DrawRectangle(4, 4, 12, 12, c.diffuse);
            std::vector<uint32_t> pixels = ReadPixels(target);
            EXPECT_EQ(PixelAt(pixels, 32, 4, 4), c.expected);
            EXPECT_EQ(PixelAt(pixels, 32, 11, 11), c.expected);
            device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
        });
    }
}

// ---------------------------------------------------------------- rectangles
TEST_F(DrawTest, RectangleOutlineAndFillCoverExactlyTheirPixels) {
    WithAndWithoutFastPaths([&] {
        // Additive blending shows a pixel drawn twice as 0x20.
        for (int fill = 0; fill < 2; ++fill) {
            SCOPED_TRACE(fill ? "filled" : "outline");
            device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
            SetColourStates();
            SetAdditive();
            if (fill) {
                DrawRectangle(10, 10, 20, 20, 0xFF101010);
            } else {
                // The outline of (10, 10)-(20, 20) as four one-pixel bars.
                DrawRectangle(10, 10, 20, 11, 0xFF101010);
                DrawRectangle(19, 11, 20, 20, 0xFF101010);
                DrawRectangle(10, 11, 11, 20, 0xFF101010);
                DrawRectangle(11, 19, 19, 20, 0xFF101010);
            }
            std::vector<uint32_t> pixels = ReadBackBuffer();
            for (int y = 0; y < static_cast<int>(backHeight); ++y)
                for (int x = 0; x < static_cast<int>(backWidth); ++x) {
                    bool inside = x >= 10 && x <= 19 && y >= 10 && y <= 19;
                    bool border = inside && (x == 10 || x == 19 || y == 10 || y == 19);
                    bool covered = fill ? inside : border;
                    ASSERT_EQ(PixelAt(pixels, backWidth, x, y), covered ? 0xFF101010u : 0xFF000000u) << x << ", " << y;
                }
        }
    });
}

TEST_F(DrawTest, EmptyRectanglesDrawNothing) {
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    SetColourStates();
    DrawRectangle(10, 10, 10, 20, 0xFFFFFFFF);
    DrawRectangle(10, 10, 20, 10, 0xFFFFFFFF);
    std::vector<uint32_t> pixels = ReadBackBuffer();
    for (uint32_t pixel : pixels) ASSERT_EQ(pixel, 0xFF000000u);
}

// ---------------------------------------------------------------- rotated and bent quads
std::vector<uint32_t> CoordinateTexels() {
    // Texel (x, y) of an 8 x 8 texture is 0xFF00xxyy-like: red = x, green = y.
    std::vector<uint32_t> texels(64);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) texels[y * 8 + x] = 0xFF000000u | static_cast<uint32_t>(x * 16) << 16 | y * 16 << 8;
    return texels;
}

TEST_F(DrawTest, QuarterTurnedParallelogramShowsTheTextureTurned) {
    IDirect3DTexture9* texture = MakeArgbTexture(8, 8, CoordinateTexels());
    for (uint32_t filter : {D3DTEXF_POINT, D3DTEXF_LINEAR}) {
        WithAndWithoutFastPaths([&] {
            IDirect3DSurface9* target = ArgbTarget();
            SetTextureCopyStates(texture, filter);
            // Turned a quarter clockwise: the texture's left column becomes the top row.
            float l = 9.5f, t = 4.5f, r = l + 8, b = t + 8;
            TexturedVertex tl = {l, t, 0.2f, 1, 0xFFFFFFFF, 0, 1}, tr = {r, t, 0.2f, 1, 0, 0, 0};
            TexturedVertex bl = {l, b, 0.2f, 1, 0, 1, 1}, br = {r, b, 0.2f, 1, 0xFFFFFFFF, 1, 0};
            TexturedVertex quad[6] = {tl, tr, bl, br, bl, tr};
            Draw(D3DPT_TRIANGLELIST, 2, quad, sizeof(TexturedVertex));
            std::vector<uint32_t> pixels = ReadPixels(target);
            for (int b2 = 0; b2 < 8; ++b2)
                for (int a = 0; a < 8; ++a) {
                    uint32_t want = CoordinateTexels()[(7 - a) * 8 + b2];
                    ASSERT_EQ(PixelAt(pixels, 32, 10 + a, 5 + b2), want) << a << ", " << b2;
                }
            EXPECT_EQ(PixelAt(pixels, 32, 9, 5), kBackground);
            EXPECT_EQ(PixelAt(pixels, 32, 18, 5), kBackground);
        });
    }
}

// The 8 x 8 vertex grid and index list that the library draws for a quad that is not a parallelogram.
void DrawGrid(IDirect3DDevice9* device, const float corner[4][2], const float uv[4][2]) {
    TexturedVertex grid[64];
    for (int r = 0; r < 8; ++r) {
        float sx = corner[0][0] + (corner[2][0] - corner[0][0]) * r / 7,
              sy = corner[0][1] + (corner[2][1] - corner[0][1]) * r / 7;
        float ex = corner[1][0] + (corner[3][0] - corner[1][0]) * r / 7,
              ey = corner[1][1] + (corner[3][1] - corner[1][1]) * r / 7;
        for (int c = 0; c < 8; ++c) {
            TexturedVertex& v = grid[r * 8 + c];
            v = {sx + (ex - sx) * c / 7,
                 sy + (ey - sy) * c / 7,
                 0.2f,
                 1.0f,
                 0xFFFFFFFF,
                 uv[0][0] + (uv[1][0] - uv[0][0]) * c / 7,
                 uv[0][1] + (uv[2][1] - uv[0][1]) * r / 7};
        }
    }
    std::vector<uint16_t> indices = GridStripIndices();
    device->SetFVF(TEXTURED_FVF);
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    EXPECT_EQ(device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLESTRIP, 0, 64, static_cast<uint32_t>(indices.size() - 2),
                                             indices.data(), D3DFMT_INDEX16, grid, sizeof(TexturedVertex)),
              D3D_OK);
    device->EndScene();
}

TEST_F(DrawTest, BentQuadGridCoversTheQuadOnceAndAGridOfARectangleIsTheBlit) {
    // A trapezoid: its right side runs from (70, 0) to (35, 70) (from the corner at pixel edges),
    // so row y holds the pixels x < 69.25 - y / 2.
    MakeDevice(80, 80);
    const float trapezoid[4][2] = {{-0.5f, -0.5f}, {69.5f, -0.5f}, {-0.5f, 69.5f}, {34.5f, 69.5f}};
    const float uv[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    IDirect3DTexture9* white = MakeArgbTexture(8, 8, std::vector<uint32_t>(64, 0xFF101010));
    for (int asTriangles = 0; asTriangles < 2; ++asTriangles) {
        SCOPED_TRACE(asTriangles ? "as two triangles" : "as the grid");
        device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        SetTextureCopyStates(white);
        SetAdditive();
        if (asTriangles) {
            TexturedVertex v[4];
            for (int i = 0; i < 4; ++i)
                v[i] = {trapezoid[i][0], trapezoid[i][1], 0.2f, 1, 0xFFFFFFFF, uv[i][0], uv[i][1]};
            TexturedVertex list[6] = {v[0], v[1], v[2], v[3], v[2], v[1]};
            Draw(D3DPT_TRIANGLELIST, 2, list, sizeof(TexturedVertex));
        } else {
            DrawGrid(device, trapezoid, uv);
        }
        std::vector<uint32_t> pixels = ReadBackBuffer();
        for (int y = 0; y < 80; ++y)
            for (int x = 0; x < 80; ++x) {
                bool inside = y < 70 && x + 0.5 < 69.75 - y / 2.0;
                ASSERT_EQ(PixelAt(pixels, 80, x, y), inside ? 0xFF101010u : 0xFF000000u) << x << ", " << y;
            }
    }
    // An undistorted quad through the grid gives the one-to-one blit.
    IDirect3DTexture9* texture = MakeArgbTexture(8, 8, CoordinateTexels());
    IDirect3DSurface9* target = ArgbTarget();
    SetTextureCopyStates(texture);
    const float square[4][2] = {{2.5f, 3.5f}, {10.5f, 3.5f}, {2.5f, 11.5f}, {10.5f, 11.5f}};
    DrawGrid(device, square, uv);
    std::vector<uint32_t> pixels = ReadPixels(target);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) ASSERT_EQ(PixelAt(pixels, 32, 3 + x, 4 + y), CoordinateTexels()[y * 8 + x]);
    EXPECT_EQ(PixelAt(pixels, 32, 2, 4), kBackground);
    EXPECT_EQ(PixelAt(pixels, 32, 11, 4), kBackground);
}

// ---------------------------------------------------------------- the top-left rule
TEST_F(DrawTest, SharedEdgesDrawEveryPixelOnce) {
    SetColourStates();
    SetAdditive();
    auto check = [&](int left, int top, int right, int bottom) {
        std::vector<uint32_t> pixels = ReadBackBuffer();
        for (int y = 0; y < static_cast<int>(backHeight); ++y)
            for (int x = 0; x < static_cast<int>(backWidth); ++x) {
                bool inside = x >= left && x < right && y >= top && y < bottom;
                ASSERT_EQ(PixelAt(pixels, backWidth, x, y), inside ? 0xFF101010u : 0xFF000000u) << x << ", " << y;
            }
    };
    {
        SCOPED_TRACE("fan around a centre, edges through pixel centres");
        device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        const float points[9][2] = {{8, 8}, {4, 4}, {8, 4}, {12, 4}, {12, 8}, {12, 12}, {8, 12}, {4, 12}, {4, 8}};
        ColourVertex fan[10];
        for (int i = 0; i < 10; ++i) {
            const float* p = points[i < 9 ? i : 1];
            fan[i] = {p[0], p[1], 0.2f, 1, 0xFF101010};
        }
        Draw(D3DPT_TRIANGLEFAN, 8, fan, sizeof(ColourVertex));
        check(4, 4, 12, 12);
    }
    {
        SCOPED_TRACE("jittered mesh, both windings");
        device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        std::mt19937 random(7);
        float grid[7][7][2];
        for (int j = 0; j < 7; ++j)
            for (int i = 0; i < 7; ++i) {
                float x = 2.0f + i * 6, y = 3.0f + j * 6;
                // Inner points move by whole 1/256 steps (at most a pixel, so every cell stays convex),
                // some landing on pixel centres.
                if (i > 0 && i < 6) x += static_cast<float>(static_cast<int>(random() % 512) - 256) / 256.0f;
                if (j > 0 && j < 6) y += static_cast<float>(static_cast<int>(random() % 512) - 256) / 256.0f;
                grid[j][i][0] = x;
                grid[j][i][1] = y;
            }
        std::vector<ColourVertex> list;
        for (int j = 0; j < 6; ++j)
            for (int i = 0; i < 6; ++i) {
                const float* a = grid[j][i];
                const float* b = grid[j][i + 1];
                const float* c = grid[j + 1][i];
                const float* d = grid[j + 1][i + 1];
                const float* triangles[2][3] = {{a, b, d}, {a, d, c}};
                if ((i + j) % 2) {
                    triangles[0][2] = c;
                    triangles[1][0] = b;
                }
                for (auto& t : triangles) {
                    if (random() % 2) std::swap(t[1], t[2]);
                    for (const float* p : t) list.push_back({p[0], p[1], 0.2f, 1, 0xFF101010});
                }
            }
        Draw(D3DPT_TRIANGLELIST, static_cast<uint32_t>(list.size() / 3), list.data(), sizeof(ColourVertex));
        check(2, 3, 38, 39);
    }
}

// ---------------------------------------------------------------- clipping
TEST_F(DrawTest, ViewportAndScissorClipDrawingAndClears) {
    struct ClipCase {
        const char* name;
        D3DVIEWPORT9 viewport;
        bool scissorOn;
        RECT scissor;
        int left, top, right, bottom;  // what stays drawn
    };
    const ClipCase cases[] = {
        {"viewport", {5, 5, 10, 10, 0, 1}, false, {8, 2, 20, 12}, 5, 5, 15, 15},
        {"viewport and scissor", {5, 5, 10, 10, 0, 1}, true, {8, 2, 20, 12}, 8, 5, 15, 12},
        {"scissor alone", {0, 0, 64, 48, 0, 1}, true, {8, 2, 20, 12}, 8, 2, 20, 12},
    };
    IDirect3DTexture9* texture = MakeArgbTexture(64, 64, std::vector<uint32_t>(64 * 64, 0xFFFFFFFF));
    for (const ClipCase& c : cases) {
        SCOPED_TRACE(c.name);
        for (int what = 0; what < 3; ++what) {
            SCOPED_TRACE(what == 0 ? "rectangle" : what == 1 ? "sprite" : "clear");
            WithAndWithoutFastPaths([&] {
                device->SetRenderState(D3DRS_SCISSORTESTENABLE, 0);
                D3DVIEWPORT9 whole = {0, 0, backWidth, backHeight, 0, 1};
                device->SetViewport(&whole);
                device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
                ASSERT_EQ(device->SetViewport(&c.viewport), D3D_OK);
                device->SetScissorRect(&c.scissor);
                device->SetRenderState(D3DRS_SCISSORTESTENABLE, c.scissorOn);
                if (what == 0) {
                    SetColourStates();
                    device->SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
                    DrawRectangle(-10, -10, 100, 100, 0xFFFFFFFF);
                } else if (what == 1) {
                    SetTextureCopyStates(texture);
                    DrawSprite(-3, -2, 64, 64);
                } else {
                    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFFFFFF, 1.0f, 0);
                }
                std::vector<uint32_t> pixels = ReadBackBuffer();
                for (int y = 0; y < static_cast<int>(backHeight); ++y)
                    for (int x = 0; x < static_cast<int>(backWidth); ++x) {
                        bool inside = x >= c.left && x < c.right && y >= c.top && y < c.bottom;
                        ASSERT_EQ(PixelAt(pixels, backWidth, x, y), inside ? 0xFFFFFFFFu : 0xFF000000u)
                            << x << ", " << y;
                    }
            });
        }
    }
    device->SetRenderState(D3DRS_SCISSORTESTENABLE, 0);
}

TEST_F(DrawTest, SpritesPartlyOutsideKeepTheirVisibleTexelsInPlace) {
    IDirect3DTexture9* texture = MakeArgbTexture(8, 8, CoordinateTexels());
    WithAndWithoutFastPaths([&] {
        IDirect3DSurface9* target = ArgbTarget();
        SetTextureCopyStates(texture);
        DrawSprite(-3, -5, 8, 8);
        DrawSprite(28, 27, 8, 8);
        std::vector<uint32_t> pixels = ReadPixels(target);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 5; ++x) ASSERT_EQ(PixelAt(pixels, 32, x, y), CoordinateTexels()[(y + 5) * 8 + x + 3]);
        for (int y = 27; y < 32; ++y)
            for (int x = 28; x < 32; ++x)
                ASSERT_EQ(PixelAt(pixels, 32, x, y), CoordinateTexels()[(y - 27) * 8 + x - 28]);
    });
}

// ---------------------------------------------------------------- primitive types
TEST_F(DrawTest, EveryPrimitiveTypeCoversItsPixels) {
    struct Case {
        const char* name;
        D3DPRIMITIVETYPE type;
        uint32_t count;
        std::vector<std::pair<float, float>> points;
        bool lastPixel;
        std::vector<std::pair<int, int>> pixels;  // listed pixels, or a rectangle when empty
        RECT area;
    };
    const Case cases[] = {
        // A point covers the pixel whose centre lies in [x - 0.5, x + 0.5) x [y - 0.5, y + 0.5).
        {"points", D3DPT_POINTLIST, 3, {{2, 3}, {4.5f, 4.5f}, {6.4f, 7.6f}}, true, {{2, 3}, {4, 4}, {6, 8}}, {}},
        {"lines without last pixels",
         D3DPT_LINELIST,
         2,
         {{2, 10}, {6, 10}, {0, 20}, {3, 23}},
         false,
         {{2, 10}, {3, 10}, {4, 10}, {5, 10}, {0, 20}, {1, 21}, {2, 22}},
         {}},
        {"lines with last pixels",
         D3DPT_LINELIST,
         1,
         {{2, 10}, {2, 13}},
         true,
         {{2, 10}, {2, 11}, {2, 12}, {2, 13}},
         {}},
        {"line strip",
         D3DPT_LINESTRIP,
         2,
         {{2, 30}, {5, 30}, {5, 32}},
         true,
         {{2, 30}, {3, 30}, {4, 30}, {5, 30}, {5, 31}, {5, 32}},
         {}},
        {"triangle strip",
         D3DPT_TRIANGLESTRIP,
         2,
         {{20, 20}, {28, 20}, {20, 24}, {28, 24}},
         true,
         {},
         {20, 20, 28, 24}},
        {"triangle fan", D3DPT_TRIANGLEFAN, 2, {{30, 2}, {40, 2}, {40, 8}, {30, 8}}, true, {}, {30, 2, 40, 8}},
        {"triangle list",
         D3DPT_TRIANGLELIST,
         2,
         {{1, 40}, {9, 40}, {1, 44}, {9, 40}, {9, 44}, {1, 44}},
         true,
         {},
         {1, 40, 9, 44}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WithAndWithoutFastPaths([&] {
            device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
            SetColourStates();
            SetAdditive();
            device->SetRenderState(D3DRS_LASTPIXEL, c.lastPixel);
            std::vector<ColourVertex> vertices;
            for (auto [x, y] : c.points) vertices.push_back({x, y, 0.2f, 1, 0xFF101010});
            Draw(c.type, c.count, vertices.data(), sizeof(ColourVertex));
            std::vector<uint32_t> pixels = ReadBackBuffer();
            for (int y = 0; y < static_cast<int>(backHeight); ++y)
                for (int x = 0; x < static_cast<int>(backWidth); ++x) {
                    bool covered =
                        c.pixels.empty()
                            ? x >= c.area.left && x < c.area.right && y >= c.area.top && y < c.area.bottom
                            : std::find(c.pixels.begin(), c.pixels.end(), std::make_pair(x, y)) != c.pixels.end();
                    ASSERT_EQ(PixelAt(pixels, backWidth, x, y), covered ? 0xFF101010u : 0xFF000000u) << x << ", " << y;
                }
        });
    }
    device->SetRenderState(D3DRS_LASTPIXEL, 1);
}

TEST_F(DrawTest, IndexedDrawsRefuseIndicesOutsideTheirVertices) {
    SetColourStates();
    ColourVertex vertices[4] = {
        {0, 0, 0, 1, 0xFFFFFFFF}, {8, 0, 0, 1, 0xFFFFFFFF}, {0, 8, 0, 1, 0xFFFFFFFF}, {8, 8, 0, 1, 0xFFFFFFFF}};
    const uint16_t good[6] = {0, 1, 2, 3, 2, 1}, bad[6] = {0, 1, 2, 3, 2, 4};
    const uint32_t wide[6] = {0, 1, 2, 3, 2, 1};
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    EXPECT_EQ(device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 4, 2, good, D3DFMT_INDEX16, vertices,
                                             sizeof(ColourVertex)),
              D3D_OK);
    EXPECT_EQ(device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 4, 2, wide, D3DFMT_INDEX32, vertices,
                                             sizeof(ColourVertex)),
              D3D_OK);
    EXPECT_EQ(device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 4, 2, bad, D3DFMT_INDEX16, vertices,
                                             sizeof(ColourVertex)),
              D3DERR_INVALIDCALL);
    EXPECT_EQ(device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 1, 3, 2, good, D3DFMT_INDEX16, vertices,
                                             sizeof(ColourVertex)),
              D3DERR_INVALIDCALL);
    EXPECT_EQ(device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 4, 2, good, D3DFMT_A8R8G8B8, vertices,
                                             sizeof(ColourVertex)),
              D3DERR_INVALIDCALL);
    // A stride smaller than the vertex format and untransformed vertices are refused too.
    EXPECT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, vertices, 16), D3DERR_INVALIDCALL);
    device->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
    EXPECT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, vertices, sizeof(ColourVertex)), D3DERR_INVALIDCALL);
    device->EndScene();
    // Outside a scene nothing is drawn.
    device->SetFVF(COLOUR_FVF);
    EXPECT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, vertices, sizeof(ColourVertex)), D3DERR_INVALIDCALL);
}

// ---------------------------------------------------------------- shading and addressing
TEST_F(DrawTest, FlatShadingTakesTheFirstVertexAndGouraudInterpolates) {
    ColourVertex triangle[3] = {
        {-0.5f, -0.5f, 0, 1, 0xFFFF0000}, {15.5f, -0.5f, 0, 1, 0xFF00FF00}, {-0.5f, 15.5f, 0, 1, 0xFF0000FF}};
    SetColourStates();
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
    Draw(D3DPT_TRIANGLELIST, 1, triangle, sizeof(ColourVertex));
    EXPECT_EQ(PixelAt(ReadBackBuffer(), backWidth, 4, 4), 0xFFFF0000u);
    device->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_GOURAUD);
    Draw(D3DPT_TRIANGLELIST, 1, triangle, sizeof(ColourVertex));
    // Pixel (4, 4) sits at (4.5, 4.5) from the first corner: weights 0.4375, 0.28125, 0.28125 ->
    // red 111.6 -> 112, green and blue 71.7 -> 72. Pixel (0, 0): 0.9375, 0.03125, 0.03125 -> 239, 8, 8.
    std::vector<uint32_t> pixels = ReadBackBuffer();
    EXPECT_EQ(PixelAt(pixels, backWidth, 4, 4), 0xFF704848u);
    EXPECT_EQ(PixelAt(pixels, backWidth, 0, 0), 0xFFEF0808u);
    // A strip's second triangle is flat-shaded with its own first vertex (the strip's second).
    ColourVertex strip[4] = {
        {20, 0, 0, 1, 0xFFFF0000}, {28, 0, 0, 1, 0xFF00FF00}, {20, 8, 0, 1, 0xFF0000FF}, {28, 8, 0, 1, 0xFFFFFFFF}};
    device->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_FLAT);
    Draw(D3DPT_TRIANGLESTRIP, 2, strip, sizeof(ColourVertex));
    pixels = ReadBackBuffer();
    EXPECT_EQ(PixelAt(pixels, backWidth, 21, 1), 0xFFFF0000u);
    EXPECT_EQ(PixelAt(pixels, backWidth, 27, 7), 0xFF00FF00u);
}

TEST_F(DrawTest, AddressModesRepeatClampMirrorOrBorder) {
    // Two texels A and B stretched one texel a pixel over u from -1 to 3: texel column k - 2 at pixel k.
    const uint32_t A = 0xFF0000AA, B = 0xFF00BB00, border = 0xFFCC0000;
    IDirect3DTexture9* texture = MakeArgbTexture(2, 1, {A, B});
    struct Case {
        uint32_t mode;
        uint32_t expected[8];
    };
    const Case cases[] = {
        {D3DTADDRESS_WRAP, {A, B, A, B, A, B, A, B}},
        {D3DTADDRESS_CLAMP, {A, A, A, B, B, B, B, B}},
        {D3DTADDRESS_MIRROR, {B, A, A, B, B, A, A, B}},
        {D3DTADDRESS_BORDER, {border, border, A, B, border, border, border, border}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        WithAndWithoutFastPaths([&] {
            SetTextureCopyStates(texture);
            device->SetSamplerState(0, D3DSAMP_ADDRESSU, c.mode);
            device->SetSamplerState(0, D3DSAMP_BORDERCOLOR, border);
            TexturedVertex quad[6];
            MakeSpriteVertices(quad, 4, 4, 8, 2, -1.0f, 0.0f, 3.0f, 1.0f, 0xFFFFFFFF);
            Draw(D3DPT_TRIANGLELIST, 2, quad, sizeof(TexturedVertex));
            std::vector<uint32_t> pixels = ReadBackBuffer();
            for (int k = 0; k < 8; ++k) EXPECT_EQ(PixelAt(pixels, backWidth, 4 + k, 5), c.expected[k]) << "pixel " << k;
        });
    }
}

TEST_F(DrawTest, LinearFilteringMixesNeighboursAtHalfTexelOffsets) {
    // Two texels 0 and 255 (in blue) magnified four times: pixel centres at texel positions 0.125, 0.375, ...
    // minus the half texel; weights taken to 1/256 between the clamped neighbours.
    IDirect3DTexture9* texture = MakeArgbTexture(2, 1, {0xFF000000, 0xFF0000FF});
    SetTextureCopyStates(texture, D3DTEXF_LINEAR);
    TexturedVertex quad[6];
    MakeSpriteVertices(quad, 0, 0, 8, 1, 0.0f, 0.0f, 1.0f, 1.0f, 0xFFFFFFFF);
    Draw(D3DPT_TRIANGLELIST, 2, quad, sizeof(TexturedVertex));
    std::vector<uint32_t> pixels = ReadBackBuffer();
    // Positions -0.375, -0.125 (clamped to texel 0), 0.125, 0.375, 0.625, 0.875 (weights 32, 96, 160, 224
    // of 256: 255 w / 256 rounded), then past texel 1.
    const uint32_t blue[8] = {0, 0, 32, 96, 159, 223, 255, 255};
    for (int x = 0; x < 8; ++x) EXPECT_EQ(PixelAt(pixels, backWidth, x, 0), 0xFF000000u | blue[x]) << "pixel " << x;
}

TEST_F(DrawTest, TwoCoordinateSetsAndSpecularOfTheBlendGraphVertex) {
    // x, y, z, rhw, diffuse, specular, u1, v1, u2, v2 (the library's third vertex kind).
    struct Vertex {
        float x, y, z, rhw;
        uint32_t diffuse, specular;
        float u1, v1, u2, v2;
    };
    IDirect3DTexture9* pattern = MakeArgbTexture(8, 8, CoordinateTexels());
    IDirect3DTexture9* grey = MakeArgbTexture(8, 8, std::vector<uint32_t>(64, 0xFF808080));
    IDirect3DSurface9* target = ArgbTarget();
    SetTextureCopyStates(pattern);
    device->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX2);
    device->SetTexture(1, grey);
    device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_MODULATE);
    device->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(1, D3DTSS_COLORARG2, D3DTA_CURRENT);
    device->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(1, D3DTSS_ALPHAARG1, D3DTA_CURRENT);
    device->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, 1);
    device->SetTextureStageState(2, D3DTSS_COLOROP, D3DTOP_DISABLE);
    device->SetRenderState(D3DRS_SPECULARENABLE, 1);
    float l = 1.5f, t = 1.5f, r = l + 8, b = t + 8;
    Vertex tl = {l, t, 0, 1, 0xFFFFFFFF, 0x00101010, 0, 0, 0, 0}, tr = {r, t, 0, 1, 0, 0, 1, 0, 1, 0};
    Vertex bl = {l, b, 0, 1, 0, 0, 0, 1, 0, 1}, br = {r, b, 0, 1, 0xFFFFFFFF, 0x00101010, 1, 1, 1, 1};
    Vertex quad[6] = {tl, tr, bl, br, bl, tr};
    Draw(D3DPT_TRIANGLELIST, 2, quad, sizeof(Vertex));
    // Texel (3, 5) is red 48, green 80: (48 * 128 + 127) / 255 = 24 and 40, plus the specular 16.
    std::vector<uint32_t> pixels = ReadPixels(target);
    EXPECT_EQ(PixelAt(pixels, 32, 2 + 3, 2 + 5), 0xFF283810u);
    EXPECT_EQ(PixelAt(pixels, 32, 2, 2), 0xFF101010u);
    device->SetTexture(1, nullptr);
}

TEST_F(DrawTest, MipLevelsFollowTheMinification) {
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(device->CreateTexture(4, 4, 3, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
    owned.push_back(texture);
    const uint32_t colours[3] = {0xFF0000FF, 0xFF00FF00, 0xFFFF0000};
    for (uint32_t level = 0; level < 3; ++level) {
        D3DLOCKED_RECT locked;
        texture->LockRect(level, &locked, nullptr, 0);
        uint32_t size = 4 >> level;
        for (uint32_t y = 0; y < size; ++y)
            for (uint32_t x = 0; x < size; ++x)
                reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch)[x] = colours[level];
        texture->UnlockRect(level);
    }
    struct Case {
        uint32_t mipFilter, maxMipLevel;
        float size;  // pixels the 4 x 4 texture is drawn on
        uint32_t expected;
    };
    const Case cases[] = {
        {D3DTEXF_NONE, 0, 2, 0xFF0000FF},  {D3DTEXF_POINT, 0, 2, 0xFF00FF00}, {D3DTEXF_LINEAR, 0, 2, 0xFF00FF00},
        {D3DTEXF_POINT, 0, 1, 0xFFFF0000}, {D3DTEXF_POINT, 0, 4, 0xFF0000FF}, {D3DTEXF_POINT, 2, 4, 0xFFFF0000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.mipFilter) + " on " + std::to_string(c.size));
        WithAndWithoutFastPaths([&] {
            device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
            SetTextureCopyStates(texture);
            device->SetSamplerState(0, D3DSAMP_MIPFILTER, c.mipFilter);
            device->SetSamplerState(0, D3DSAMP_MAXMIPLEVEL, c.maxMipLevel);
            TexturedVertex quad[6];
            MakeSpriteVertices(quad, 3, 3, c.size, c.size, 0, 0, 1, 1, 0xFFFFFFFF);
            Draw(D3DPT_TRIANGLELIST, 2, quad, sizeof(TexturedVertex));
            EXPECT_EQ(PixelAt(ReadBackBuffer(), backWidth, 3, 3), c.expected);
        });
    }
}

// ---------------------------------------------------------------- fast paths against the general rasteriser
TEST_F(DrawTest, FastPathsGiveTheGeneralRasterisersPixels) {
    std::mt19937 random(1234);
    const D3DFORMAT targets[] = {D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8, D3DFMT_R5G6B5};
    const D3DFORMAT textures[] = {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_A4R4G4B4, D3DFMT_A1R5G5B5};
    const uint32_t alphaArguments[] = {D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTA_TFACTOR};
    RenderStatistics before;
    GetRenderStatistics(&before);
    for (int scenario = 0; scenario < 60; ++scenario) {
        SCOPED_TRACE("scenario " + std::to_string(scenario));
        D3DFORMAT targetFormat = targets[scenario % 3];
        D3DFORMAT textureFormat = textures[(scenario / 3) % 4];
        int blend = scenario % 5;  // 0 copy, 1 alpha test, 2 alpha blend, 3 additive, 4 test and blend
        uint32_t diffuse = scenario % 2 ? 0xFFFFFFFF : (random() | 0x01000000);
        uint32_t alphaArgument = alphaArguments[scenario % 3];
        bool modulate = scenario % 4 == 1;
        uint32_t alphaRef = random() % 256;
        uint32_t factor = random() | 0x80000000;
        // A texture of random texels with extreme alphas mixed in, and a random starting picture.
        std::vector<uint8_t> texels(32 * 32 * 4);
        for (size_t i = 0; i < texels.size(); ++i) texels[i] = static_cast<uint8_t>(random());
        for (size_t i = 3; i < texels.size(); i += 16) texels[i] = i % 32 == 3 ? 0 : 255;
        IDirect3DTexture9* texture = MakeTexture(textureFormat, 32, 32, texels.data());
        std::vector<uint8_t> start(48 * 40 * 4);
        for (uint8_t& b : start) b = static_cast<uint8_t>(random());
        IDirect3DSurface9* source = nullptr;
        ASSERT_EQ(device->CreateOffscreenPlainSurface(48, 40, targetFormat, D3DPOOL_SYSTEMMEM, &source, nullptr),
                  D3D_OK);
        owned.push_back(source);
        D3DLOCKED_RECT locked;
        source->LockRect(&locked, nullptr, 0);
        int bytes = targetFormat == D3DFMT_R5G6B5 ? 2 : 4;
        for (int y = 0; y < 40; ++y)
            std::memcpy(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch, &start[y * 48 * 4], 48 * bytes);
        source->UnlockRect();
        struct Sprite {
            float x, y, w, h, u0, v0;
        };
        std::vector<Sprite> sprites;
        for (int i = 0; i < 6; ++i) {
            float x = static_cast<float>(static_cast<int>(random() % 60) - 12),
                  y = static_cast<float>(static_cast<int>(random() % 50) - 10);
            if (i == 5) x += 0.25f;  // not on the pixel grid: the general path either way
            float w = static_cast<float>(1 + random() % 32), h = static_cast<float>(1 + random() % 32);
            sprites.push_back({x, y, w, h, static_cast<float>(random() % (33 - static_cast<int>(w))) / 32.0f,
                               static_cast<float>(random() % (33 - static_cast<int>(h))) / 32.0f});
        }
        std::vector<std::vector<uint32_t>> results;
        WithAndWithoutFastPaths([&] {
            IDirect3DSurface9* target = nullptr;
            ASSERT_EQ(device->CreateRenderTarget(48, 40, targetFormat, D3DMULTISAMPLE_NONE, 0, 1, &target, nullptr),
                      D3D_OK);
            owned.push_back(target);
            ASSERT_EQ(device->UpdateSurface(source, nullptr, target, nullptr), D3D_OK);
            device->SetRenderTarget(0, target);
            SetTextureCopyStates(texture, scenario % 7 == 3 ? D3DTEXF_LINEAR : D3DTEXF_POINT);
            device->SetRenderState(D3DRS_TEXTUREFACTOR, factor);
            if (modulate) {
                device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
                device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
            }
            device->SetTextureStageState(0, D3DTSS_ALPHAOP,
                                         alphaArgument == D3DTA_TEXTURE ? D3DTOP_SELECTARG1 : D3DTOP_MODULATE);
            device->SetTextureStageState(0, D3DTSS_ALPHAARG2, alphaArgument);
            device->SetRenderState(D3DRS_ALPHATESTENABLE, blend == 1 || blend == 4);
            device->SetRenderState(D3DRS_ALPHAREF, alphaRef);
            device->SetRenderState(D3DRS_ALPHAFUNC, scenario % 6 == 2 ? D3DCMP_LESSEQUAL : D3DCMP_GREATER);
            device->SetRenderState(D3DRS_ALPHABLENDENABLE, blend >= 2);
            device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
            device->SetRenderState(D3DRS_DESTBLEND, blend == 3 ? D3DBLEND_ONE : D3DBLEND_INVSRCALPHA);
            ASSERT_EQ(device->BeginScene(), D3D_OK);
            for (const Sprite& s : sprites) {
                TexturedVertex quad[6];
                MakeSpriteVertices(quad, s.x, s.y, s.w, s.h, s.u0, s.v0, s.u0 + s.w / 32, s.v0 + s.h / 32, diffuse);
                device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, quad, sizeof(TexturedVertex));
            }
            // And constant-colour rectangles.
            device->SetTexture(0, nullptr);
            device->SetFVF(COLOUR_FVF);
            ColourVertex rect[6];
            MakeRectangleVertices(rect, 5, 6, 30, 20, diffuse);
            device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, rect, sizeof(ColourVertex));
            device->EndScene();
            results.push_back(ReadPixels(target));
        });
        ASSERT_EQ(results.size(), 4u);
        for (size_t run = 0; run + 1 < results.size(); ++run)
            ASSERT_EQ(results[run], results.back())
                << "fast run " << run << ": " << FirstDifference(results[run], results.back(), 48);
    }
    // Most sprites and every rectangle were drawn by the fast paths when they were on.
    RenderStatistics after;
    GetRenderStatistics(&after);
    EXPECT_GT(after.fastRectangles - before.fastRectangles, 60u * 4 * 3);
}

}  // namespace

namespace {

TEST_F(DrawTest, HostileVerticesAndStatesStayInsideTheViewport) {
    // Numbers of every kind (NaN, infinities, huge, negative rhw) and states out of range: nothing may be
    // written outside the viewport, and nothing may be read outside a texture.
    std::mt19937 random(99);
    const float specials[] = {std::numeric_limits<float>::quiet_NaN(),
                              std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity(),
                              1e30f,
                              -1e30f,
                              0.0f,
                              -0.0f,
                              1e-30f,
                              3e9f,
                              -3e9f};
    auto number = [&](float scale) {
        if (random() % 4 == 0) return specials[random() % 10];
        return (static_cast<float>(random() % 20000) / 10000.0f - 0.5f) * scale;
    };
    IDirect3DTexture9* texture = MakeArgbTexture(8, 8, CoordinateTexels());
    IDirect3DTexture9* small = MakeTexture(D3DFMT_A4R4G4B4, 4, 4, std::vector<uint16_t>(16, 0x8F0F).data());
    for (int round = 0; round < 300; ++round) {
        device->SetRenderState(D3DRS_SCISSORTESTENABLE, 0);
        D3DVIEWPORT9 whole = {0, 0, backWidth, backHeight, 0, 1};
        device->SetViewport(&whole);
        device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        D3DVIEWPORT9 viewport = {10, 8, 30, 20, 0, 1};
        device->SetViewport(&viewport);
        device->SetTexture(0, random() % 3 ? texture : nullptr);
        device->SetTexture(1, random() % 2 ? small : nullptr);
        device->SetTextureStageState(0, D3DTSS_COLOROP, 1 + random() % 17);
        device->SetTextureStageState(0, D3DTSS_COLORARG1, random() % 0x40);
        device->SetTextureStageState(0, D3DTSS_ALPHAOP, 1 + random() % 17);
        device->SetTextureStageState(1, D3DTSS_COLOROP, 1 + random() % 17);
        device->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, random() % 12);
        for (uint32_t stage = 0; stage < 2; ++stage) {
            device->SetSamplerState(stage, D3DSAMP_ADDRESSU, random() % 7);
            device->SetSamplerState(stage, D3DSAMP_ADDRESSV, random() % 7);
            device->SetSamplerState(stage, D3DSAMP_MINFILTER, random() % 8);
            device->SetSamplerState(stage, D3DSAMP_MAGFILTER, random() % 8);
            device->SetSamplerState(stage, D3DSAMP_MIPFILTER, random() % 4);
            float bias = number(40);
            uint32_t bits;
            std::memcpy(&bits, &bias, 4);
            device->SetSamplerState(stage, D3DSAMP_MIPMAPLODBIAS, bits);
            device->SetSamplerState(stage, D3DSAMP_MAXMIPLEVEL, random() % 20);
        }
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, random() % 2);
        device->SetRenderState(D3DRS_SRCBLEND, random() % 17);
        device->SetRenderState(D3DRS_DESTBLEND, random() % 17);
        device->SetRenderState(D3DRS_BLENDOP, random() % 7);
        device->SetRenderState(D3DRS_ALPHATESTENABLE, random() % 2);
        device->SetRenderState(D3DRS_ALPHAFUNC, random() % 10);
        device->SetRenderState(D3DRS_SHADEMODE, 1 + random() % 2);
        device->SetRenderState(D3DRS_CULLMODE, 1 + random() % 3);
        device->SetRenderState(D3DRS_FOGENABLE, random() % 2);
        device->SetRenderState(D3DRS_SPECULARENABLE, random() % 2);
        device->SetRenderState(D3DRS_SCISSORTESTENABLE, random() % 2);
        RECT scissor = {static_cast<int32_t>(random() % 64), 0, 64, static_cast<int32_t>(random() % 48)};
        device->SetScissorRect(&scissor);
        device->SetFVF(TEXTURED_FVF);
        std::vector<TexturedVertex> vertices(24);
        for (TexturedVertex& v : vertices) {
            float scale = random() % 2 ? 80.0f : 1e7f;
            v = {number(scale) + 20,
                 number(scale) + 15,
                 number(2),
                 random() % 3 ? 1.0f : number(4),
                 static_cast<uint32_t>(random()),
                 number(16),
                 number(16)};
        }
        D3DPRIMITIVETYPE type = static_cast<D3DPRIMITIVETYPE>(1 + random() % 6);
        uint32_t count = type == D3DPT_TRIANGLELIST ? 8
                         : type == D3DPT_LINELIST   ? 12
                         : type == D3DPT_POINTLIST  ? 24
                                                    : 20;
        Draw(type, count, vertices.data(), sizeof(TexturedVertex));
        std::vector<uint32_t> pixels = ReadBackBuffer();
        for (int y = 0; y < static_cast<int>(backHeight); ++y)
            for (int x = 0; x < static_cast<int>(backWidth); ++x) {
                if (x >= 10 && x < 40 && y >= 8 && y < 28) continue;
                ASSERT_EQ(PixelAt(pixels, backWidth, x, y), 0xFF000000u) << "round " << round;
            }
    }
}

}  // namespace

}  // namespace zb
