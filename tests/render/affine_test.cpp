// The affine span walker against the general rasteriser, byte for byte on the
// render target: rotated, scaled, mirrored and sub-pixel-placed quads as
// DrawGraphOnQuad and StretchBlitGraph send them, cut by the target, the
// viewport and the scissor rectangle, in every address mode, point and
// linear, through the blend and texture-stage set-ups sprites use (and some
// they do not), then random quads from a fixed seed; and that the walker,
// not the general rasteriser, drew them.
#include <cmath>
#include <cstring>
#include <random>

#include "tests/render/render_test_support.h"

namespace zb {
using namespace win32;
using namespace d3d9;

namespace {

constexpr uint32_t kTargetWidth = 80, kTargetHeight = 60;

enum class Shading {
    COPY,            // texel colour and alpha
    ALPHA_TEST,      // alpha test GREATER, no blending
    ALPHA_BLEND,     // SRCALPHA / INVSRCALPHA
    ADD,             // SRCALPHA / ONE
    TINTED_BLEND,    // colour and alpha times the vertex colour, alpha-blended
    CONSTANT_ALPHA,  // texel colour, the vertex alpha, alpha-blended
    MULTIPLY,        // ZERO / SRCCOLOR: through the general fragment steps
    TEST_AND_BLEND,  // alpha test and alpha blend together
    REVERSE_SUBTRACT,
};
constexpr int kShadings = 9;

enum class Clip { NONE, VIEWPORT, SCISSOR };

struct QuadCase {
    const char* name;
    double angle;           // degrees, clockwise on the screen
    double scaleX, scaleY;  // screen pixels per texel of the 32 x 32 texture; negative mirrors
    double x, y;            // centre on the screen
    float u0, v0, u1, v1;   // texture coordinates of the top-left and bottom-right corners
    uint32_t filter, address;
    Shading shading;
    D3DFORMAT target;
    Clip clip;
};

constexpr uint32_t P = D3DTEXF_POINT, L = D3DTEXF_LINEAR;
constexpr uint32_t CLAMP = D3DTADDRESS_CLAMP, WRAP = D3DTADDRESS_WRAP, MIRROR = D3DTADDRESS_MIRROR,
                   BORDER = D3DTADDRESS_BORDER, ONCE = D3DTADDRESS_MIRRORONCE;
constexpr D3DFORMAT X8 = D3DFMT_X8R8G8B8, A8 = D3DFMT_A8R8G8B8, R565 = D3DFMT_R5G6B5;

const QuadCase kCases[] = {
    // The benchmark's quad and its relatives.
    {"30 degrees, 1.5 times, linear, blended", 30, 1.5, 1.5, 40, 30, 0, 0, 1, 1, L, CLAMP, Shading::ALPHA_BLEND, X8,
     Clip::NONE},
    {"30 degrees, 1.5 times, point, blended", 30, 1.5, 1.5, 40, 30, 0, 0, 1, 1, P, CLAMP, Shading::ALPHA_BLEND, X8,
     Clip::NONE},
    {"30 degrees into A8R8G8B8", 30, 1.5, 1.5, 40.3, 29.6, 0, 0, 1, 1, L, CLAMP, Shading::ALPHA_BLEND, A8, Clip::NONE},
    {"30 degrees into R5G6B5", 30, 1.5, 1.5, 40.3, 29.6, 0, 0, 1, 1, L, CLAMP, Shading::ALPHA_BLEND, R565, Clip::NONE},
    {"a quarter turn", 90, 1, 1, 40, 30, 0, 0, 1, 1, P, CLAMP, Shading::COPY, X8, Clip::NONE},
    {"half a turn, linear", 180, 1, 1, 40.5, 30.5, 0, 0, 1, 1, L, CLAMP, Shading::COPY, A8, Clip::NONE},
    {"a small angle", 0.5, 1, 1, 40, 30, 0, 0, 1, 1, L, CLAMP, Shading::ALPHA_BLEND, X8, Clip::NONE},
    {"45 degrees, shrunk", 45, 0.6, 0.6, 40, 30, 0, 0, 1, 1, L, CLAMP, Shading::ALPHA_BLEND, X8, Clip::NONE},
    {"200 degrees, stretched unevenly", 200, 2.2, 0.7, 40.25, 30.75, 0, 0, 1, 1, L, CLAMP, Shading::ADD, X8,
     Clip::NONE},
    // Stretches: the texel columns are worked out once per triangle.
    {"stretched twice, point", 0, 2, 2, 40, 30, 0, 0, 1, 1, P, CLAMP, Shading::ALPHA_BLEND, X8, Clip::NONE},
    {"stretched twice, linear", 0, 2, 2, 40, 30, 0, 0, 1, 1, L, CLAMP, Shading::ALPHA_BLEND, X8, Clip::NONE},
    {"stretched 1.5 times, off the grid", 0, 1.5, 1.5, 40.3, 30.1, 0, 0, 1, 1, L, CLAMP, Shading::ALPHA_BLEND, A8,
     Clip::NONE},
    {"stretched 3 by 1.25", 0, 3, 1.25, 39.8, 30.6, 0, 0, 1, 1, P, CLAMP, Shading::COPY, X8, Clip::NONE},
    // Point stretches that blend: inputs made once per texel row, rows blended in pairs, texel columns
    // read by a load and a permutation where eight of them lie close (and gathered where they do not).
    {"stretched twice, point, into A8R8G8B8", 0, 2, 2, 40, 30, 0, 0, 1, 1, P, CLAMP, Shading::ALPHA_BLEND, A8,
     Clip::NONE},
    {"stretched 1.25 by 4, point, blended", 0, 1.25, 4, 40.4, 30.2, 0, 0, 1, 1, P, CLAMP, Shading::ALPHA_BLEND, X8,
     Clip::NONE},
    {"stretched 2.5 by 3, point, blended", 0, 2.5, 3, 39.7, 29.9, 0, 0, 1, 1, P, CLAMP, Shading::ALPHA_BLEND, X8,
     Clip::NONE},
    {"stretched 1.3 by 2, point, blended, a ragged last group", 0, 1.3, 2, 40.2, 30, 0, 0, 1, 1, P, CLAMP,
     Shading::ALPHA_BLEND, X8, Clip::NONE},
    {"stretched 1.7 by 2.2, point, border, blended into A8R8G8B8", 0, 1.7, 2.2, 39.6, 30.3, -0.25, -0.25, 1.25, 1.25, P,
     BORDER, Shading::ALPHA_BLEND, A8, Clip::NONE},
    {"stretched 1.3 by 1.7, linear, blended, a ragged last group", 0, 1.3, 1.7, 40.2, 30.1, 0, 0, 1, 1, L, CLAMP,
     Shading::ALPHA_BLEND, X8, Clip::NONE},
    {"stretched, point, constant alpha", 0, 2, 2, 40, 30, 0, 0, 1, 1, P, CLAMP, Shading::CONSTANT_ALPHA, A8,
     Clip::NONE},
    {"stretched, point, tinted", 0, 2, 2, 40, 30, 0, 0, 1, 1, P, CLAMP, Shading::TINTED_BLEND, X8, Clip::NONE},
    {"stretched, point, mirrored both ways, blended", 0, -2, -2, 40, 30, 0, 0, 1, 1, P, CLAMP, Shading::ALPHA_BLEND, X8,
     Clip::NONE},
    {"stretched, point, wrapped, blended", 0, 1.5, 2, 40, 30, -0.75, -0.5, 1.5, 1.75, P, WRAP, Shading::ALPHA_BLEND, X8,
     Clip::NONE},
    {"stretched, point, border, blended", 0, 1.5, 2, 40, 30, -0.75, -0.5, 1.5, 1.75, P, BORDER, Shading::ALPHA_BLEND,
     A8, Clip::NONE},
    {"stretched, point, blended, cut by the scissor", 0, 2, 2, 40, 30, 0, 0, 1, 1, P, CLAMP, Shading::ALPHA_BLEND, X8,
     Clip::SCISSOR},
    {"stretched, point, blended, over the right edge", 0, 2, 3, 75.5, 30, 0, 0, 1, 1, P, CLAMP, Shading::ALPHA_BLEND,
     X8, Clip::NONE},
    {"stretched, linear, mirrored, blended", 0, -1.75, 2, 40, 30, 0, 0, 1, 1, L, MIRROR, Shading::ALPHA_BLEND, X8,
     Clip::NONE},
    // Shrinking by two with point sampling puts every pixel centre on a texel edge.
    {"shrunk by two on the grid, point", 0, 0.5, 0.5, 40, 30, 0, 0, 1, 1, P, CLAMP, Shading::COPY, X8, Clip::NONE},
    {"shrunk by two on the grid, linear", 0, 0.5, 0.5, 40, 30, 0, 0, 1, 1, L, CLAMP, Shading::COPY, X8, Clip::NONE},
    {"shrunk by four, point", 0, 0.25, 0.25, 40.5, 30.5, 0, 0, 1, 1, P, CLAMP, Shading::COPY, X8, Clip::NONE},
    // Mirrors (a negative scale turns the texture over).
    {"mirrored left to right, stretched", 0, -2, 2, 40, 30, 0, 0, 1, 1, L, CLAMP, Shading::ALPHA_BLEND, X8, Clip::NONE},
    {"mirrored top to bottom, point", 0, 1.5, -1.5, 40, 30, 0, 0, 1, 1, P, CLAMP, Shading::ALPHA_BLEND, X8, Clip::NONE},
    {"mirrored both ways and turned", 30, -1.5, -1.5, 40, 30, 0, 0, 1, 1, L, CLAMP, Shading::ALPHA_BLEND, X8,
     Clip::NONE},
    {"mirrored by texture coordinates", 15, 1.5, 1.5, 40, 30, 1, 0, 0, 1, L, CLAMP, Shading::ALPHA_BLEND, X8,
     Clip::NONE},
    // Sub-pixel placement.
    {"a quarter pixel off", 10, 1.5, 1.5, 40.25, 30.25, 0, 0, 1, 1, L, CLAMP, Shading::ALPHA_BLEND, X8, Clip::NONE},
    {"a 1/256 pixel off", 0, 2, 2, 40 + 1.0 / 256, 30 - 1.0 / 256, 0, 0, 1, 1, P, CLAMP, Shading::COPY, X8, Clip::NONE},
    {"one to one but half a pixel off", 0, 1, 1, 40, 30, 0, 0, 1, 1, L, CLAMP, Shading::COPY, X8, Clip::NONE},
    // Clipping at the target, the viewport and the scissor rectangle.
    {"over the left and top edges", 30, 2, 2, 4, 3, 0, 0, 1, 1, L, CLAMP, Shading::ALPHA_BLEND, X8, Clip::NONE},
    {"over the right and bottom edges", 60, 2, 2, 76, 57, 0, 0, 1, 1, L, CLAMP, Shading::ALPHA_BLEND, X8, Clip::NONE},
    {"stretch over the right edge", 0, 2, 2, 75, 30, 0, 0, 1, 1, P, CLAMP, Shading::COPY, X8, Clip::NONE},
    {"cut by the viewport", 30, 2, 2, 40, 30, 0, 0, 1, 1, L, CLAMP, Shading::ALPHA_BLEND, X8, Clip::VIEWPORT},
    {"cut by the scissor", 30, 2, 2, 40, 30, 0, 0, 1, 1, L, CLAMP, Shading::ALPHA_BLEND, X8, Clip::SCISSOR},
    {"stretch cut by the scissor", 0, 2, 2, 40, 30, 0, 0, 1, 1, L, CLAMP, Shading::ALPHA_BLEND, X8, Clip::SCISSOR},
    // Texture coordinates beyond the texture in every address mode.
    {"wrap, turned", 20, 1.25, 1.25, 40, 30, -0.75, -0.5, 1.5, 1.75, L, WRAP, Shading::COPY, X8, Clip::NONE},
    {"wrap, stretched", 0, 1.5, 1.5, 40, 30, -0.75, -0.5, 1.5, 1.75, P, WRAP, Shading::COPY, X8, Clip::NONE},
    {"mirror, turned", 20, 1.25, 1.25, 40, 30, -0.75, -0.5, 1.5, 1.75, L, MIRROR, Shading::COPY, X8, Clip::NONE},
    {"mirror once, stretched", 0, 1.5, 1.5, 40, 30, -0.75, -0.5, 1.5, 1.75, L, ONCE, Shading::COPY, X8, Clip::NONE},
    {"border, turned", 20, 1.25, 1.25, 40, 30, -0.75, -0.5, 1.5, 1.75, L, BORDER, Shading::ALPHA_BLEND, X8, Clip::NONE},
    {"border, stretched", 0, 1.5, 1.5, 40, 30, -0.75, -0.5, 1.5, 1.75, P, BORDER, Shading::COPY, A8, Clip::NONE},
    {"border, stretched, linear", 0, 2, 2, 40, 30, -0.75, -0.5, 1.5, 1.75, L, BORDER, Shading::ALPHA_BLEND, X8,
     Clip::NONE},
    {"wrap, stretched, linear", 0, 2.5, 1.5, 40.2, 30.7, -0.75, -0.5, 1.5, 1.75, L, WRAP, Shading::COPY, X8,
     Clip::NONE},
    {"clamp, turned", 20, 1.25, 1.25, 40, 30, -0.75, -0.5, 1.5, 1.75, L, CLAMP, Shading::COPY, X8, Clip::NONE},
    // Blend and texture-stage set-ups.
    {"alpha test", 30, 1.5, 1.5, 40, 30, 0, 0, 1, 1, L, CLAMP, Shading::ALPHA_TEST, X8, Clip::NONE},
    {"alpha test, stretched", 0, 2, 2, 40, 30, 0, 0, 1, 1, P, CLAMP, Shading::ALPHA_TEST, A8, Clip::NONE},
    {"additive", 30, 1.5, 1.5, 40, 30, 0, 0, 1, 1, L, CLAMP, Shading::ADD, X8, Clip::NONE},
    {"additive into A8R8G8B8", 0, 2, 2, 40, 30, 0, 0, 1, 1, L, CLAMP, Shading::ADD, A8, Clip::NONE},
    {"tinted", 30, 1.5, 1.5, 40, 30, 0, 0, 1, 1, L, CLAMP, Shading::TINTED_BLEND, X8, Clip::NONE},
    {"constant alpha", 30, 1.5, 1.5, 40, 30, 0, 0, 1, 1, L, CLAMP, Shading::CONSTANT_ALPHA, A8, Clip::NONE},
    {"multiply", 30, 1.5, 1.5, 40, 30, 0, 0, 1, 1, L, CLAMP, Shading::MULTIPLY, X8, Clip::NONE},
    {"alpha test and blend", 30, 1.5, 1.5, 40, 30, 0, 0, 1, 1, L, CLAMP, Shading::TEST_AND_BLEND, X8, Clip::NONE},
    {"reverse subtract", 30, 1.5, 1.5, 40, 30, 0, 0, 1, 1, P, CLAMP, Shading::REVERSE_SUBTRACT, X8, Clip::NONE},
};

class AffineTest : public RenderTest {
protected:
    void SetUp() override {
        RenderTest::SetUp();
        std::mt19937 random(7);
        // Random texels with runs of fully transparent and fully opaque ones, which the blend kernels
        // take shortcuts on.
        std::vector<uint32_t> texels(32 * 32);
        for (size_t i = 0; i < texels.size(); ++i) {
            uint32_t alpha = (i / 64) % 3 == 0 ? 0 : (i / 64) % 3 == 1 ? 255 : random() & 255;
            texels[i] = alpha << 24 | (random() & 0xFFFFFF);
        }
        texture = MakeArgbTexture(32, 32, texels);
        UseTargetSize(kTargetWidth, kTargetHeight);
    }

    // The size of the targets StartTarget makes, and a new random starting picture of that size.
    void UseTargetSize(uint32_t width, uint32_t height) {
        targetWidth = width;
        targetHeight = height;
        std::mt19937 random(width * 7919 + height);
        start.resize(static_cast<size_t>(width) * height);
        for (uint32_t& pixel : start) pixel = random();
    }

    // The quad's six vertices as DrawGraphOnQuad writes a parallelogram: top-left, top-right, bottom-left,
    // bottom-right, bottom-left, top-right, the colour on the first vertex of each triangle.
    static void QuadVertices(const QuadCase& c, uint32_t colour, TexturedVertex out[6]) {
        double radians = c.angle * 3.14159265358979323846 / 180, cosine = std::cos(radians), sine = std::sin(radians);
        auto corner = [&](double ex, double ey, float u, float v, uint32_t diffuse) {
            double lx = ex * 16 * c.scaleX, ly = ey * 16 * c.scaleY;
            return TexturedVertex{static_cast<float>(c.x + lx * cosine - ly * sine),
                                  static_cast<float>(c.y + lx * sine + ly * cosine),
                                  0.5f,
                                  1.0f,
                                  diffuse,
                                  u,
                                  v};
        };
        TexturedVertex tl = corner(-1, -1, c.u0, c.v0, colour), tr = corner(1, -1, c.u1, c.v0, 0x12345678);
        TexturedVertex bl = corner(-1, 1, c.u0, c.v1, 0x9ABCDEF0), br = corner(1, 1, c.u1, c.v1, colour);
        TexturedVertex order[6] = {tl, tr, bl, br, bl, tr};
        std::memcpy(out, order, sizeof order);
    }

    void SetShading(Shading shading, uint32_t filter, uint32_t address) {
        SetTextureCopyStates(texture, filter);
        device->SetSamplerState(0, D3DSAMP_ADDRESSU, address);
        device->SetSamplerState(0, D3DSAMP_ADDRESSV, address);
        device->SetSamplerState(0, D3DSAMP_BORDERCOLOR, 0x80FF2040);
        device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        device->SetRenderState(D3DRS_BLENDOP, D3DBLENDOP_ADD);
        device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
        device->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
        device->SetRenderState(D3DRS_ALPHAREF, 0x60);
        bool blend = shading != Shading::COPY && shading != Shading::ALPHA_TEST;
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, blend);
        device->SetRenderState(D3DRS_ALPHATESTENABLE,
                               shading == Shading::ALPHA_TEST || shading == Shading::TEST_AND_BLEND);
        switch (shading) {
            case Shading::ADD: device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE); break;
            case Shading::REVERSE_SUBTRACT:
                device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
                device->SetRenderState(D3DRS_BLENDOP, D3DBLENDOP_REVSUBTRACT);
                break;
            case Shading::MULTIPLY:
                device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ZERO);
                device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_SRCCOLOR);
                break;
            case Shading::TINTED_BLEND:
                device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
                device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
                device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
                device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
                break;
            case Shading::CONSTANT_ALPHA:
                device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2);
                device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
                break;
            default: break;
        }
    }

    // A target of the format holding the starting picture, with the clip of the case; made current.
    IDirect3DSurface9* StartTarget(D3DFORMAT format, Clip clip) {
        IDirect3DSurface9* target = UseRenderTarget(targetWidth, targetHeight, format);
        D3DLOCKED_RECT locked;
        EXPECT_EQ(target->LockRect(&locked, nullptr, 0), D3D_OK);
        int bytes = format == R565 ? 2 : 4;
        for (uint32_t y = 0; y < targetHeight; ++y)
            std::memcpy(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch, &start[y * targetWidth],
                        targetWidth * bytes);
        target->UnlockRect();
        D3DVIEWPORT9 viewport = {0, 0, targetWidth, targetHeight, 0, 1};
        if (clip == Clip::VIEWPORT) viewport = {13, 9, 41, 37, 0, 1};
        device->SetViewport(&viewport);
        RECT scissor = {21, 17, 59, 44};
        device->SetScissorRect(&scissor);
        device->SetRenderState(D3DRS_SCISSORTESTENABLE, clip == Clip::SCISSOR);
        return target;
    }

    // Draws with every fast-path run and the general rasteriser; every run must leave the same bytes.
    template <class DrawFunction>
    void ExpectSameBytes(D3DFORMAT format, Clip clip, DrawFunction draw, uint64_t* walkerTriangles) {
        std::vector<std::vector<uint32_t>> results;
        RenderStatistics before, after;
        GetRenderStatistics(&before);
        WithAndWithoutFastPaths([&] {
            IDirect3DSurface9* target = StartTarget(format, clip);
            ASSERT_EQ(device->BeginScene(), D3D_OK);
            draw();
            device->EndScene();
            results.push_back(ReadPixels(target));
        });
        GetRenderStatistics(&after);
        if (walkerTriangles) *walkerTriangles = after.affineTriangles - before.affineTriangles;
        ASSERT_EQ(results.size(), 4u);
        for (size_t run = 0; run + 1 < results.size(); ++run)
            ASSERT_EQ(results[run], results.back())
                << "fast run " << run << ": " << FirstDifference(results[run], results.back(), targetWidth);
        EXPECT_NE(results.back(), start) << "the drawing changed nothing";
    }

    IDirect3DTexture9* texture = nullptr;
    uint32_t targetWidth = 0, targetHeight = 0;
    std::vector<uint32_t> start;
};

TEST_F(AffineTest, QuadsOfTheTableMatchTheGeneralRasteriser) {
    for (const QuadCase& c : kCases) {
        SCOPED_TRACE(c.name);
        uint64_t walked = 0;
        ExpectSameBytes(
            c.target, c.clip,
            [&] {
                SetShading(c.shading, c.filter, c.address);
                TexturedVertex quad[6];
                QuadVertices(c, 0xC0A0FF80, quad);
                device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, quad, sizeof(TexturedVertex));
            },
            &walked);
        // Both triangles in each of the three fast runs (a one-to-one copy is the rectangle path's).
        if (std::strcmp(c.name, "one to one but half a pixel off") != 0) {
            EXPECT_EQ(walked, 6u);
        }
    }
}

TEST_F(AffineTest, RandomQuadsMatchTheGeneralRasteriser) {
    std::mt19937 random(2024);
    auto uniform = [&](double low, double high) { return std::uniform_real_distribution<double>(low, high)(random); };
    const uint32_t addresses[] = {CLAMP, WRAP, MIRROR, BORDER, ONCE};
    const D3DFORMAT formats[] = {X8, A8, R565};
    for (int scenario = 0; scenario < 24; ++scenario) {
        SCOPED_TRACE("scenario " + std::to_string(scenario));
        D3DFORMAT format = formats[scenario % 3];
        Clip clip = static_cast<Clip>(scenario / 3 % 3);
        Shading shading = static_cast<Shading>(random() % kShadings);
        uint32_t filter = random() % 2 ? P : L, address = addresses[random() % 5];
        // Ten quads over each other: turned, scaled unevenly, mirrored, some axis-aligned.
        std::vector<TexturedVertex> quads(60);
        for (int q = 0; q < 10; ++q) {
            QuadCase c = {};
            c.angle = q % 3 == 0 ? 90.0 * (random() % 4) : uniform(0, 360);
            c.scaleX = uniform(0.3, 3) * (random() % 4 == 0 ? -1 : 1);
            c.scaleY = uniform(0.3, 3) * (random() % 4 == 0 ? -1 : 1);
            c.x = uniform(-10, kTargetWidth + 10);
            c.y = uniform(-10, kTargetHeight + 10);
            c.u0 = static_cast<float>(uniform(-0.5, 0.5));
            c.v0 = static_cast<float>(uniform(-0.5, 0.5));
            c.u1 = static_cast<float>(uniform(0.5, 1.5));
            c.v1 = static_cast<float>(uniform(0.5, 1.5));
            QuadVertices(c, static_cast<uint32_t>(random()) | 0x10000000u, &quads[q * 6]);
            // Halves of different colours (the second triangle's first vertex) in some quads.
            if (q % 3 == 1) quads[q * 6 + 3].diffuse = static_cast<uint32_t>(random());
        }
        ExpectSameBytes(
            format, clip,
            [&] {
                SetShading(shading, filter, address);
                device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 20, quads.data(), sizeof(TexturedVertex));
            },
            nullptr);
    }
}

// Texture coordinates far from 0 (wrapped back into the texture) leave few bits for the fraction, so the
// rounding of every step along a row shows in the texels read: the walker must make the same steps as
// the general rasteriser, not evaluate the plane afresh at each pixel.
TEST_F(AffineTest, FarTextureCoordinatesRoundAsTheGeneralRasteriserDoes) {
    std::mt19937 random(77);
    auto uniform = [&](double low, double high) { return std::uniform_real_distribution<double>(low, high)(random); };
    for (uint32_t filter : {P, L}) {
        SCOPED_TRACE(filter == P ? "point" : "linear");
        std::vector<TexturedVertex> quads(40 * 6);
        for (int q = 0; q < 40; ++q) {
            QuadCase c = {};
            c.angle = q % 2 ? uniform(0, 360) : 0;  // turned, and stretched
            c.scaleX = uniform(1, 2.5);
            c.scaleY = uniform(1, 2.5);
            c.x = uniform(10, kTargetWidth - 10);
            c.y = uniform(10, kTargetHeight - 10);
            // 2^24 and up: floats two apart, the texture twice over.
            c.u0 = static_cast<float>(16777216.0 + 2.0 * (random() % 8));
            c.v0 = static_cast<float>(16777216.0 + 2.0 * (random() % 8));
            c.u1 = c.u0 + 2.0f;
            c.v1 = c.v0 + 2.0f;
            QuadVertices(c, 0xFFFFFFFF, &quads[q * 6]);
        }
        ExpectSameBytes(
            X8, Clip::NONE,
            [&] {
                SetShading(Shading::COPY, filter, WRAP);
                device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 80, quads.data(), sizeof(TexturedVertex));
            },
            nullptr);
    }
}

// Rows longer than the walker samples at once are taken in pieces.
TEST_F(AffineTest, QuadsWiderThanASampledPieceMatchTheGeneralRasteriser) {
    UseTargetSize(720, 40);
    const QuadCase cases[] = {
        {"stretched 18 times across, point", 0, 18, 1, 330, 20, 0, 0, 1, 1, P, CLAMP, Shading::ALPHA_BLEND, X8,
         Clip::NONE},
        {"stretched 20 times across, linear", 0, 20, 1, 360.5, 20.25, 0, 0, 1, 1, L, CLAMP, Shading::ALPHA_BLEND, X8,
         Clip::NONE},
        {"mirrored and stretched, linear", 0, -20, 1, 361, 19, 0, 0, 1, 1, L, WRAP, Shading::COPY, A8, Clip::NONE},
        {"turned a little and stretched", 2, 21, 1.1, 355, 20, 0, 0, 1, 1, L, CLAMP, Shading::ADD, X8, Clip::NONE},
        {"turned, point, tinted", 1, 20, 1, 350, 21, 0, 0, 1, 1, P, MIRROR, Shading::TINTED_BLEND, X8, Clip::NONE},
    };
    for (const QuadCase& c : cases) {
        SCOPED_TRACE(c.name);
        uint64_t walked = 0;
        ExpectSameBytes(
            c.target, c.clip,
            [&] {
                SetShading(c.shading, c.filter, c.address);
                TexturedVertex quad[6];
                QuadVertices(c, 0xC0A0FF80, quad);
                device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, quad, sizeof(TexturedVertex));
            },
            &walked);
        EXPECT_EQ(walked, 6u);
    }
}

// A quad whose corners do not form a parallelogram, as DrawGraphOnQuad sends it: an 8 x 8 grid drawn as
// one indexed triangle strip joined by degenerate triangles; and a triangle fan.
TEST_F(AffineTest, BentQuadGridsAndFansMatchTheGeneralRasteriser) {
    const double corners[4][2] = {{8.3, 5.1}, {70.6, 12.2}, {61.9, 55.4}, {4.2, 47.7}};  // TL, TR, BR, BL
    std::vector<TexturedVertex> grid;
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 8; ++c) {
            double s = c / 7.0, t = r / 7.0;
            double lx = corners[0][0] + (corners[3][0] - corners[0][0]) * t,
                   ly = corners[0][1] + (corners[3][1] - corners[0][1]) * t;
            double rx = corners[1][0] + (corners[2][0] - corners[1][0]) * t,
                   ry = corners[1][1] + (corners[2][1] - corners[1][1]) * t;
            grid.push_back({static_cast<float>(lx + (rx - lx) * s), static_cast<float>(ly + (ry - ly) * s), 0.5f, 1.0f,
                            0xFFFFFFFF, static_cast<float>(s), static_cast<float>(t)});
        }
    std::vector<uint16_t> indices = GridStripIndices();
    for (uint32_t filter : {P, L}) {
        SCOPED_TRACE(filter == P ? "point" : "linear");
        uint64_t walked = 0;
        ExpectSameBytes(
            X8, Clip::NONE,
            [&] {
                SetShading(Shading::ALPHA_BLEND, filter, CLAMP);
                device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLESTRIP, 0, 64, static_cast<uint32_t>(indices.size() - 2),
                                               indices.data(), D3DFMT_INDEX16, grid.data(), sizeof(TexturedVertex));
                TexturedVertex fan[5] = {{40, 30, 0.5f, 1, 0xFFFFFFFF, 0.5f, 0.5f},
                                         {20, 10, 0.5f, 1, 0xFFFFFFFF, 0, 0},
                                         {65, 18, 0.5f, 1, 0xFFFFFFFF, 1, 0},
                                         {58, 52, 0.5f, 1, 0xFFFFFFFF, 1, 1},
                                         {15, 45, 0.5f, 1, 0xFFFFFFFF, 0, 1}};
                device->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 3, fan, sizeof(TexturedVertex));
            },
            &walked);
        EXPECT_GT(walked, 3u * 98);  // the strip's 98 real triangles in every fast run (and the fan's)
    }
}

// Two triangles in one draw that share an edge but overlap (folded over it, or the same triangle twice):
// blended twice where they overlap, first the first and then the second, as the general rasteriser does.
TEST_F(AffineTest, OverlappingTrianglePairsBlendInOrder) {
    // The small triangle first, inside the large one's rows and to the right of where they start.
    const TexturedVertex folded[6] = {{40, 20, 0.5f, 1, 0x80FFFFFF, 0.3f, 0.9f}, {16, 50, 0.5f, 1, 0x80FFFFFF, 1, 1},
                                      {60, 14, 0.5f, 1, 0x80FFFFFF, 0.2f, 0.1f}, {10, 8, 0.5f, 1, 0xFFFFFFFF, 0, 0},
                                      {60, 14, 0.5f, 1, 0xFFFFFFFF, 1, 0},       {16, 50, 0.5f, 1, 0xFFFFFFFF, 0, 1}};
    TexturedVertex twice[6];
    QuadCase quad = {"", 20, 1.5, 1.5, 40, 30, 0, 0, 1, 1, L, CLAMP, Shading::ALPHA_BLEND, X8, Clip::NONE};
    QuadVertices(quad, 0xFFFFFFFF, twice);
    twice[3] = twice[0];
    twice[4] = twice[1];
    twice[5] = twice[2];
    for (const TexturedVertex* pair : {folded, static_cast<const TexturedVertex*>(twice)}) {
        for (Shading shading : {Shading::ALPHA_BLEND, Shading::TINTED_BLEND}) {
            ExpectSameBytes(
                X8, Clip::NONE,
                [&] {
                    SetShading(shading, L, CLAMP);
                    device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, pair, sizeof(TexturedVertex));
                },
                nullptr);
        }
    }
}

// What the walker must leave to the general rasteriser: perspective, colours that vary over the
// triangle and two mip levels mixed.
TEST_F(AffineTest, TrianglesTheWalkerCannotTakeGoToTheGeneralRasteriser) {
    struct Case {
        const char* name;
        bool perspective, gouraud, trilinear;
    };
    const Case cases[] = {{"perspective", true, false, false},
                          {"gouraud colours", false, true, false},
                          {"two mip levels mixed", false, false, true}};
    // A two-level texture for the mixed levels.
    IDirect3DTexture9* mipmapped = nullptr;
    ASSERT_EQ(device->CreateTexture(32, 32, 2, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &mipmapped, nullptr), D3D_OK);
    owned.push_back(mipmapped);
    for (uint32_t level = 0; level < 2; ++level) {
        D3DLOCKED_RECT locked;
        ASSERT_EQ(mipmapped->LockRect(level, &locked, nullptr, 0), D3D_OK);
        for (uint32_t y = 0; y < (32u >> level); ++y)
            for (uint32_t x = 0; x < (32u >> level); ++x)
                reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch)[x] =
                    level ? 0xFF2080C0 : 0x80FF0000 | x << 3 | y;
        mipmapped->UnlockRect(level);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uint64_t walked = 0;
        ExpectSameBytes(
            X8, Clip::NONE,
            [&] {
                SetShading(Shading::ALPHA_BLEND, L, CLAMP);
                device->SetRenderState(D3DRS_SHADEMODE, c.gouraud ? D3DSHADE_GOURAUD : D3DSHADE_FLAT);
                if (c.trilinear) {
                    device->SetTexture(0, mipmapped);
                    device->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_LINEAR);
                }
                QuadCase quad = {"",
                                 30,
                                 c.trilinear ? 0.7 : 1.5,
                                 c.trilinear ? 0.7 : 1.5,
                                 40,
                                 30,
                                 0,
                                 0,
                                 1,
                                 1,
                                 L,
                                 CLAMP,
                                 Shading::ALPHA_BLEND,
                                 X8,
                                 Clip::NONE};
                TexturedVertex vertices[6];
                QuadVertices(quad, 0xC0FFFFFF, vertices);
                if (c.perspective) vertices[1].rhw = vertices[5].rhw = 0.5f;
                device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, vertices, sizeof(TexturedVertex));
                device->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_NONE);
            },
            &walked);
        EXPECT_EQ(walked, 0u);
    }
}

}  // namespace

}  // namespace zb
