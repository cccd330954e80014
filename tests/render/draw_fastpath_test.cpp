// The software device's fast paths against its general rasteriser: the same
// draws, with random states, textures and targets, give the same pixels.
#include <cstring>
#include <random>
#include <string>

#include "tests/render/draw_test_fixture.h"

namespace zb {
namespace {

// ---------------------------------------------------------------- fast paths against the general rasteriser
TEST_F(DrawTest, FastPathsGiveTheGeneralRasterisersPixels) {
    // The fixed seed gives the same sequence each time the test runs, so a scenario that fails
    // comes back with the same states, texels and sprites.
    std::mt19937 random(1234);
    const D3DFORMAT targets[] = {D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8, D3DFMT_R5G6B5};
    const D3DFORMAT textures[] = {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_A4R4G4B4, D3DFMT_A1R5G5B5};
    const uint32_t alphaArguments[] = {D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTA_TFACTOR};
    RenderStatistics before;
    GetRenderStatistics(&before);
    // Sixty scenarios meet each combination of the 3 targets, 4 texture formats and 5 blend kinds
    // once: scenario % 12 settles both formats and scenario % 5 the blend. Scenario 17, for
    // example, alpha blends an X8R8G8B8 texture onto R5G6B5.
    for (int scenario = 0; scenario < 60; ++scenario) {
        SCOPED_TRACE("scenario " + std::to_string(scenario));
        D3DFORMAT targetFormat = targets[scenario % 3];
        D3DFORMAT textureFormat = textures[(scenario / 3) % 4];
        int blend = scenario % 5;  // 0 copy, 1 alpha test, 2 alpha blend, 3 additive, 4 test and blend
        // The OR keeps the random vertex colour's alpha at 1 or more.
        uint32_t diffuse = scenario % 2 ? 0xFFFFFFFF : (random() | 0x01000000);
        uint32_t alphaArgument = alphaArguments[scenario % 3];
        bool modulate = scenario % 4 == 1;
        uint32_t alphaRef = random() % 256;
        uint32_t factor = random() | 0x80000000;
        // A texture of random texels with extreme alphas mixed in, and a random starting picture.
        std::vector<uint8_t> texels(32 * 32 * 4);
        for (size_t i = 0; i < texels.size(); ++i) texels[i] = static_cast<uint8_t>(random());
        // Byte 3 of every 16 is the alpha of every fourth 32-bit texel, or the high byte, alpha
        // bits included, of every eighth 16-bit one. Offsets 3, 35, 67 get 0 and 19, 51, 83 get
        // 255.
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
        // Rows go one by one because the surface's pitch may exceed the row's bytes. A 16-bit
        // target takes the first 96 of each row's 192 random bytes.
        for (int y = 0; y < 40; ++y)
            std::memcpy(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch, &start[y * 48 * 4], 48 * bytes);
        source->UnlockRect();
        struct Sprite {
            float x, y, w, h, u0, v0;
        };
        std::vector<Sprite> sprites;
        for (int i = 0; i < 6; ++i) {
            // The casts to int come before the subtraction, since unsigned 5 - 12 would wrap to a
            // huge number. x runs from -12 to 47 and y from -10 to 39, so sprites also hang over
            // the edges of the 48 x 40 target.
            float x = static_cast<float>(static_cast<int>(random() % 60) - 12),
                  y = static_cast<float>(static_cast<int>(random() % 50) - 10);
            if (i == 5) x += 0.25f;  // not on the pixel grid: the general path either way
            float w = static_cast<float>(1 + random() % 32), h = static_cast<float>(1 + random() % 32);
            // The start texel leaves room for the whole sprite: a width of 20 allows starts 0 to
            // 12, so the right edge is at most texel 32. At width 32 the modulus is 1 and the
            // start 0.
            sprites.push_back({x, y, w, h, static_cast<float>(random() % (33 - static_cast<int>(w))) / 32.0f,
                               static_cast<float>(random() % (33 - static_cast<int>(h))) / 32.0f});
        }
        std::vector<std::vector<uint32_t>> results;
        // Each run draws on a target of its own, filled from the same source, because blending
        // makes the result depend on the picture underneath.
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
            // SELECTARG1 ignores the second argument, so D3DTA_TEXTURE set below has no effect on
            // the alpha; the diffuse colour and the factor are multiplied in.
            device->SetTextureStageState(0, D3DTSS_ALPHAOP,
                                         alphaArgument == D3DTA_TEXTURE ? D3DTOP_SELECTARG1 : D3DTOP_MODULATE);
            device->SetTextureStageState(0, D3DTSS_ALPHAARG2, alphaArgument);
            device->SetRenderState(D3DRS_ALPHATESTENABLE, blend == 1 || blend == 4);
            device->SetRenderState(D3DRS_ALPHAREF, alphaRef);
            // Ten scenarios choose LESSEQUAL, and in four of them (14, 26, 44 and 56) the alpha
            // test is on.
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
            // The vertex layout has to change with the vertex type; the blend and alpha test
            // states stay as the sprites had them.
            device->SetFVF(COLOUR_FVF);
            ColourVertex rect[6];
            MakeRectangleVertices(rect, 5, 6, 30, 20, diffuse);
            device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, rect, sizeof(ColourVertex));
            device->EndScene();
            results.push_back(ReadPixels(target));
        });
        // A failed ASSERT inside the lambda leaves only the lambda, so a run cut short shows here
        // as a missing picture. The last picture is the reference for the three before it.
        ASSERT_EQ(results.size(), 4u);
        for (size_t run = 0; run + 1 < results.size(); ++run)
            ASSERT_EQ(results[run], results.back())
                << "fast run " << run << ": " << FirstDifference(results[run], results.back(), 48);
    }
    // Most sprites and every rectangle were drawn by the fast paths when they were on.
    RenderStatistics after;
    GetRenderStatistics(&after);
    // Each run draws six sprites and a rectangle, 1680 shapes in all. The counter has to grow by
    // more than 720, or the comparison could pass with the fast paths hardly used. The difference
    // leaves out whatever was counted before this test.
    EXPECT_GT(after.fastRectangles - before.fastRectangles, 60u * 4 * 3);
}

}  // namespace

}  // namespace zb
