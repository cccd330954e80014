// Runs of one-texel-per-pixel quads in one triangle list, as the library's
// batches send sprites and glyphs, against the general rasteriser byte for
// byte: rows of every width from 1 to 17 pixels (every row-kernel tail), both
// sprite and glyph texel conventions, colours that change from quad to quad,
// and quads the run must hand back (mirrored, half a pixel off, turned, in
// another vertex order, reaching outside the texture, cut by the target) in
// the middle of the batch, through each set-up the rectangle path knows.
#include <cstring>
#include <random>

#include "tests/render/render_test_support.h"

namespace zb {
using namespace win32;
using namespace d3d9;

namespace {

constexpr uint32_t kWidth = 72, kHeight = 56, kTexture = 32;

enum class Shading { COPY, ALPHA_TEST, ALPHA_TEST_LESS_EQUAL, ALPHA_BLEND, TINTED_BLEND, ADD, MULTIPLY };

struct RunCase {
    const char* name;
    Shading shading;
    D3DFORMAT target;
    uint32_t shadeMode;
    uint32_t cullMode;
    bool scissor;
    bool expectRuns;  // the run path must have drawn quads
};

constexpr D3DFORMAT X8 = D3DFMT_X8R8G8B8, A8 = D3DFMT_A8R8G8B8, R565 = D3DFMT_R5G6B5;
constexpr uint32_t FLAT = D3DSHADE_FLAT, GOURAUD = D3DSHADE_GOURAUD;

const RunCase kCases[] = {
    {"copy", Shading::COPY, X8, FLAT, D3DCULL_NONE, false, true},
    {"alpha test, the glyphs' set-up", Shading::ALPHA_TEST, X8, FLAT, D3DCULL_NONE, false, true},
    {"alpha test into A8R8G8B8", Shading::ALPHA_TEST, A8, FLAT, D3DCULL_NONE, false, true},
    {"alpha test LESSEQUAL (no vector kernel)", Shading::ALPHA_TEST_LESS_EQUAL, X8, FLAT, D3DCULL_NONE, false, true},
    {"alpha blend", Shading::ALPHA_BLEND, X8, FLAT, D3DCULL_NONE, false, true},
    {"tinted blend, the colour changing per quad", Shading::TINTED_BLEND, A8, FLAT, D3DCULL_NONE, false, true},
    {"additive (general fragment steps)", Shading::ADD, X8, FLAT, D3DCULL_NONE, false, true},
    {"multiply (general fragment steps)", Shading::MULTIPLY, X8, FLAT, D3DCULL_NONE, false, true},
    {"into R5G6B5", Shading::ALPHA_BLEND, R565, FLAT, D3DCULL_NONE, false, true},
    {"cut by the scissor", Shading::ALPHA_TEST, X8, FLAT, D3DCULL_NONE, true, true},
    {"counter-clockwise culling keeps the quads", Shading::ALPHA_TEST, X8, FLAT, D3DCULL_CCW, false, true},
    {"clockwise culling drops them", Shading::ALPHA_TEST, X8, FLAT, D3DCULL_CW, false, false},
    {"Gouraud shading", Shading::TINTED_BLEND, X8, GOURAUD, D3DCULL_NONE, false, false},
};

class QuadRunTest : public RenderTest {
protected:
    void SetUp() override {
        RenderTest::SetUp();
        std::mt19937 random(11);
        // Coverage-like alphas: runs of 0 and 255 with random levels between, as glyph cells hold.
        std::vector<uint32_t> texels(kTexture * kTexture);
        for (size_t i = 0; i < texels.size(); ++i) {
            uint32_t kind = random() % 4;
            uint32_t alpha = kind == 0 ? 0 : kind == 1 ? 255 : random() & 255;
            texels[i] = alpha << 24 | (random() & 0xFFFFFF);
        }
        texture = MakeArgbTexture(kTexture, kTexture, texels);
        start.resize(static_cast<size_t>(kWidth) * kHeight);
        for (uint32_t& pixel : start) pixel = random();
    }

    // A quad of w x h texels from texel (tx, ty), top-left pixel corner at (x, y), as the glyph batch
    // writes it: corners on whole pixels, texture coordinates on texel centres.
    static void GlyphQuad(std::vector<TexturedVertex>& out, float x, float y, int w, int h, int tx, int ty,
                          uint32_t colour) {
        float u0 = (static_cast<float>(tx) + 0.5f) / kTexture, v0 = (static_cast<float>(ty) + 0.5f) / kTexture;
        float u1 = u0 + static_cast<float>(w) / kTexture, v1 = v0 + static_cast<float>(h) / kTexture;
        float r = x + static_cast<float>(w), b = y + static_cast<float>(h);
        TexturedVertex tl = {x, y, 0.2f, 1.0f, colour, u0, v0}, tr = {r, y, 0.2f, 1.0f, 0x13579BDF, u1, v0};
        TexturedVertex bl = {x, b, 0.2f, 1.0f, 0x2468ACE0, u0, v1}, br = {r, b, 0.2f, 1.0f, colour, u1, v1};
        for (const TexturedVertex& v : {tl, tr, bl, br, bl, tr}) out.push_back(v);
    }
    // The same as a sprite writes it (corners half a pixel up and left, coordinates on texel edges).
    static void SpriteQuad(std::vector<TexturedVertex>& out, float x, float y, int w, int h, int tx, int ty,
                           uint32_t colour) {
        TexturedVertex quad[6];
        float u0 = static_cast<float>(tx) / kTexture, v0 = static_cast<float>(ty) / kTexture;
        MakeSpriteVertices(quad, x, y, static_cast<float>(w), static_cast<float>(h), u0, v0,
                           u0 + static_cast<float>(w) / kTexture, v0 + static_cast<float>(h) / kTexture, colour);
        out.insert(out.end(), quad, quad + 6);
    }

    // One batch: widths 1 to 17 in rows, with quads the run cannot take between them.
    static std::vector<TexturedVertex> Batch() {
        std::vector<TexturedVertex> v;
        const uint32_t colours[] = {0xFFFFFFFF, 0xC080FF40, 0x80FFFFFF, 0xFF2040FF};
        for (int w = 1; w <= 17; ++w) {
            int h = 1 + (w * 5) % 11;
            float x = static_cast<float>((w - 1) % 6 * 12), y = static_cast<float>((w - 1) / 6 * 17);
            uint32_t colour = colours[w / 3 % 4];
            int tx = (w * 7) % (kTexture - w + 1), ty = (w * 3) % (kTexture - h + 1);
            if (w % 2)
                GlyphQuad(v, x, y, w, h, tx, ty, colour);
            else
                SpriteQuad(v, x, y, w, h, tx, ty, colour);
            switch (w % 6) {
                case 1: {  // mirrored by its texture coordinates
                    size_t first = v.size();
                    GlyphQuad(v, x + 2, y + 3, 5, 4, 3, 3, colour);
                    for (size_t k = first; k < v.size(); ++k) v[k].u = 0.5f - v[k].u;
                    break;
                }
                case 2: GlyphQuad(v, x + 0.5f, y + 1, 4, 4, 9, 2, colour); break;  // half a pixel off
                case 3: {                                                          // turned a little
                    size_t first = v.size();
                    GlyphQuad(v, x + 1, y + 1, 6, 6, 1, 1, colour);
                    v[first].x += 0.75f;
                    break;
                }
                case 4: {  // the corners in another order: the pair still covers the rectangle
                    size_t first = v.size();
                    GlyphQuad(v, x + 3, y, 4, 5, 20, 20, colour);
                    std::swap(v[first + 1], v[first + 2]);
                    std::swap(v[first + 4], v[first + 5]);
                    break;
                }
                case 5: GlyphQuad(v, x, y + 2, 6, 6, kTexture - 3, 4, colour); break;  // reaches past the texture
                default: break;
            }
        }
        GlyphQuad(v, -3, 20, 9, 7, 2, 2, 0xFFFFFFFF);                      // over the left edge
        GlyphQuad(v, kWidth - 5, kHeight - 4, 11, 9, 14, 14, 0xFFFFFFFF);  // over the right and bottom
        GlyphQuad(v, 30 + 1.0f / 256, 40, 8, 8, 5, 5, 0xFFFFFFFF);         // 1/256 pixel off
        GlyphQuad(v, 40, 40, 8, 8, 5, 5, 0xFFFFFFFF);                      // the last, plain
        return v;
    }

    void SetShading(const RunCase& c) {
        SetTextureCopyStates(texture);
        device->SetRenderState(D3DRS_SHADEMODE, c.shadeMode);
        device->SetRenderState(D3DRS_CULLMODE, c.cullMode);
        device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
        device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
        device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
        device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
        device->SetRenderState(D3DRS_ALPHAFUNC,
                               c.shading == Shading::ALPHA_TEST_LESS_EQUAL ? D3DCMP_LESSEQUAL : D3DCMP_GREATER);
        device->SetRenderState(D3DRS_ALPHAREF, 0x50);
        bool test = c.shading == Shading::ALPHA_TEST || c.shading == Shading::ALPHA_TEST_LESS_EQUAL;
        device->SetRenderState(D3DRS_ALPHATESTENABLE, test);
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, !test && c.shading != Shading::COPY);
        device->SetRenderState(D3DRS_BLENDOP, D3DBLENDOP_ADD);
        device->SetRenderState(D3DRS_SRCBLEND, c.shading == Shading::MULTIPLY ? D3DBLEND_ZERO : D3DBLEND_SRCALPHA);
        device->SetRenderState(D3DRS_DESTBLEND, c.shading == Shading::ADD        ? D3DBLEND_ONE
                                                : c.shading == Shading::MULTIPLY ? D3DBLEND_SRCCOLOR
                                                                                 : D3DBLEND_INVSRCALPHA);
        // Copy and the plain set-ups: the texel as it is (the colours stay on the vertices all the same).
        if (c.shading != Shading::TINTED_BLEND) {
            device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
            device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
        }
    }

    IDirect3DTexture9* texture = nullptr;
    std::vector<uint32_t> start;
};

TEST_F(QuadRunTest, BatchesOfQuadsMatchTheGeneralRasteriser) {
    std::vector<TexturedVertex> batch = Batch();
    uint32_t triangles = static_cast<uint32_t>(batch.size() / 3);
    for (const RunCase& c : kCases) {
        SCOPED_TRACE(c.name);
        std::vector<std::vector<uint32_t>> results;
        RenderStatistics before, after;
        GetRenderStatistics(&before);
        WithAndWithoutFastPaths([&] {
            IDirect3DSurface9* target = UseRenderTarget(kWidth, kHeight, c.target);
            D3DLOCKED_RECT locked;
            ASSERT_EQ(target->LockRect(&locked, nullptr, 0), D3D_OK);
            int bytes = c.target == R565 ? 2 : 4;
            for (uint32_t y = 0; y < kHeight; ++y)
                std::memcpy(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch, &start[y * kWidth], kWidth * bytes);
            target->UnlockRect();
            RECT scissor = {7, 5, 61, 47};
            device->SetScissorRect(&scissor);
            device->SetRenderState(D3DRS_SCISSORTESTENABLE, c.scissor);
            SetShading(c);
            ASSERT_EQ(device->BeginScene(), D3D_OK);
            device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, triangles, batch.data(), sizeof(TexturedVertex));
            device->EndScene();
            results.push_back(ReadPixels(target));
        });
        GetRenderStatistics(&after);
        ASSERT_EQ(results.size(), 4u);
        for (size_t run = 0; run + 1 < results.size(); ++run)
            ASSERT_EQ(results[run], results.back())
                << "fast run " << run << ": " << FirstDifference(results[run], results.back(), kWidth);
        // The 20 plain quads on the texel grid in each of the three fast runs at least.
        if (c.expectRuns) {
            EXPECT_GE(after.fastRectangles - before.fastRectangles, 20u * 3);
        }
        if (c.cullMode != D3DCULL_CW) {
            EXPECT_NE(results.back(), start) << "the drawing changed nothing";
        }
    }
}

}  // namespace

namespace {
// The library's blend-graph vertices: two coordinate sets, the second reading the blend graph's thresholds.
struct MaskedVertex {
    float x, y, z, rhw;
    uint32_t diffuse, specular;
    float u, v, maskU, maskV;
};
constexpr uint32_t MASKED_FVF = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX2;

// A sprite quad of w x h texels from (tx, ty) of the picture and (mx, my) of the mask, at pixel (x, y);
// maskScale 1 reads one mask texel per pixel.
void MaskedQuad(std::vector<MaskedVertex>& out, float x, float y, int w, int h, int tx, int ty, int mx, int my,
                uint32_t colour, float maskScale = 1.0f) {
    float x0 = x - 0.5f, y0 = y - 0.5f, x1 = x0 + static_cast<float>(w), y1 = y0 + static_cast<float>(h);
    float u0 = static_cast<float>(tx) / kTexture, v0 = static_cast<float>(ty) / kTexture;
    float u1 = u0 + static_cast<float>(w) / kTexture, v1 = v0 + static_cast<float>(h) / kTexture;
    float m0 = static_cast<float>(mx) / kTexture, n0 = static_cast<float>(my) / kTexture;
    float m1 = m0 + maskScale * static_cast<float>(w) / kTexture,
          n1 = n0 + maskScale * static_cast<float>(h) / kTexture;
    MaskedVertex tl = {x0, y0, 0.2f, 1.0f, colour, 0xFFFFFFFF, u0, v0, m0, n0};
    MaskedVertex tr = {x1, y0, 0.2f, 1.0f, 0x13579BDF, 0xFFFFFFFF, u1, v0, m1, n0};
    MaskedVertex bl = {x0, y1, 0.2f, 1.0f, 0x2468ACE0, 0xFFFFFFFF, u0, v1, m0, n1};
    MaskedVertex br = {x1, y1, 0.2f, 1.0f, colour, 0xFFFFFFFF, u1, v1, m1, n1};
    for (const MaskedVertex& v : {tl, tr, bl, br, bl, tr}) out.push_back(v);
}
}  // namespace

TEST_F(QuadRunTest, BlendGraphQuadsMatchTheGeneralRasteriser) {
    std::mt19937 random(5);
    std::vector<uint32_t> thresholds(kTexture * kTexture);
    for (uint32_t& t : thresholds) t = (random() & 255) << 24 | 0xFFFFFF;
    IDirect3DTexture9* mask = MakeArgbTexture(kTexture, kTexture, thresholds);
    std::vector<MaskedVertex> batch;
    for (int w = 1; w <= 17; ++w) {
        int h = 1 + (w * 5) % 11;
        float x = static_cast<float>((w - 1) % 6 * 12), y = static_cast<float>((w - 1) / 6 * 17);
        int tx = (w * 7) % (kTexture - w + 1), ty = (w * 3) % (kTexture - h + 1);
        int mx = (w * 5) % (kTexture - w + 1), my = (w * 11) % (kTexture - h + 1);
        MaskedQuad(batch, x, y, w, h, tx, ty, mx, my, w % 3 ? 0xFFFFFFFF : 0xA0FFFFFF);
    }
    MaskedQuad(batch, 40, 40, 8, 8, 2, 2, 2, 2, 0xFFFFFFFF, 0.5f);       // the mask stretched
    MaskedQuad(batch, 50, 40, 8, 8, 2, 2, kTexture - 4, 2, 0xFFFFFFFF);  // the mask read past its edge
    MaskedQuad(batch, -3, 44, 9, 7, 2, 2, 5, 5, 0xFFFFFFFF);             // over the left edge
    MaskedQuad(batch, 60, 44, 8, 8, 5, 5, 5, 5, 0xFFFFFFFF);             // the last, plain
    uint32_t triangles = static_cast<uint32_t>(batch.size() / 3);

    struct Case {
        const char* name;
        uint32_t alphaOp, alphaArg1;  // of the first stage (argument 2 is the diffuse colour)
        uint32_t destBlend;
        D3DFORMAT target;
        bool expectFast;
    };
    const Case cases[] = {
        {"opaque graph, vertex alpha", D3DTOP_SELECTARG2, D3DTA_TEXTURE, D3DBLEND_INVSRCALPHA, X8, true},
        {"transparent graph times the blend parameter", D3DTOP_MODULATE, D3DTA_TEXTURE, D3DBLEND_INVSRCALPHA, A8, true},
        {"the texel's alpha", D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DBLEND_INVSRCALPHA, X8, true},
        {"additive (general fragment steps)", D3DTOP_SELECTARG2, D3DTA_TEXTURE, D3DBLEND_ONE, X8, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::vector<uint32_t>> results;
        RenderStatistics before, after;
        GetRenderStatistics(&before);
        WithAndWithoutFastPaths([&] {
            IDirect3DSurface9* target = UseRenderTarget(kWidth, kHeight, c.target);
            D3DLOCKED_RECT locked;
            ASSERT_EQ(target->LockRect(&locked, nullptr, 0), D3D_OK);
            for (uint32_t y = 0; y < kHeight; ++y)
                std::memcpy(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch, &start[y * kWidth], kWidth * 4);
            target->UnlockRect();
            SetTextureCopyStates(texture);
            device->SetFVF(MASKED_FVF);
            device->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_FLAT);
            device->SetTextureStageState(0, D3DTSS_ALPHAOP, c.alphaOp);
            device->SetTextureStageState(0, D3DTSS_ALPHAARG1, c.alphaArg1);
            device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
            device->SetTexture(1, mask);
            device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
            device->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_CURRENT);
            device->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
            device->SetTextureStageState(1, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
            device->SetTextureStageState(1, D3DTSS_ALPHAARG2, D3DTA_CURRENT);
            device->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, 1);
            device->SetTextureStageState(2, D3DTSS_COLOROP, D3DTOP_DISABLE);
            device->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
            device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
            device->SetRenderState(D3DRS_DESTBLEND, c.destBlend);
            ASSERT_EQ(device->BeginScene(), D3D_OK);
            device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, triangles, batch.data(), sizeof(MaskedVertex));
            device->EndScene();
            device->SetTexture(1, nullptr);
            results.push_back(ReadPixels(target));
        });
        GetRenderStatistics(&after);
        ASSERT_EQ(results.size(), 4u);
        for (size_t run = 0; run + 1 < results.size(); ++run)
            ASSERT_EQ(results[run], results.back())
                << "fast run " << run << ": " << FirstDifference(results[run], results.back(), kWidth);
        if (c.expectFast) {
            EXPECT_GE(after.fastRectangles - before.fastRectangles, 18u * 3);
        }
        EXPECT_NE(results.back(), start);
    }
}
}  // namespace zb
