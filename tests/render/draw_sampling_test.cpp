// Drawing on the software device against hand-computed expectations: shading
// and texture sampling. Flat and Gouraud shading, address modes, linear
// filtering, two coordinate sets with specular, and mip level choice.
#include <string>

#include "tests/render/draw_test_fixture.h"

namespace zb {
namespace {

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

}  // namespace

}  // namespace zb
