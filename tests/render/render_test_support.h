// Helpers of the drawing-device tests: a headless window, a software device on
// it with a small back buffer, textures filled from raw texel values, pixel
// read-back, and the vertex layouts the library's 2D drawing sends.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/render/render_device.h"
#include "tests/render/present_parameters.h"

namespace zb {
using d3d9::D3DFMT_X8R8G8B8;
using d3d9::D3DFORMAT;
using d3d9::D3DFVF_DIFFUSE;
using d3d9::D3DFVF_TEX1;
using d3d9::D3DFVF_XYZRHW;
using d3d9::D3DPOOL;
using d3d9::D3DPOOL_MANAGED;
using d3d9::D3DPRESENT_INTERVAL_IMMEDIATE;
using d3d9::D3DPRIMITIVETYPE;
using d3d9::D3DTEXF_POINT;
using d3d9::GetRenderAdapterSettings;
using d3d9::IDirect3D9;
using d3d9::IDirect3DDevice9;
using d3d9::IDirect3DSurface9;
using d3d9::IDirect3DTexture9;
using d3d9::IUnknown;
using d3d9::RenderAdapterSettings;
using d3d9::RenderDisplayClock;
using d3d9::RenderModule;
using d3d9::SetRenderAdapterSettings;
using win32::HWND;

// x, y, z, rhw, diffuse (D3DFVF_XYZRHW | D3DFVF_DIFFUSE).
struct ColourVertex {
    float x, y, z, rhw;
    uint32_t diffuse;
};
constexpr uint32_t COLOUR_FVF = D3DFVF_XYZRHW | D3DFVF_DIFFUSE;

// ... and one texture coordinate set (D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1, 324).
struct TexturedVertex {
    float x, y, z, rhw;
    uint32_t diffuse;
    float u, v;
};
constexpr uint32_t TEXTURED_FVF = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;

// The six vertices of a sprite as the library's BlitGraph writes them: corners at (x - 0.5, y - 0.5) and
// (x + width - 0.5, y + height - 0.5), order top-left, top-right, bottom-left, bottom-right, bottom-left,
// top-right, texture coordinates over [u0, u1] x [v0, v1], the colour on the first vertex of each triangle.
void MakeSpriteVertices(TexturedVertex out[6], float x, float y, float width, float height, float u0, float v0,
                        float u1, float v1, uint32_t colour);
// The indices of an 8 x 8 vertex grid (row by row) as the library's bent quads send it: one triangle strip
// over each pair of rows, the pairs joined by repeating the last index of one and the first of the next.
std::vector<uint16_t> GridStripIndices();
// A solid quad with corners exactly at (x1, y1) and (x2, y2) (no half-pixel offset), as DrawRectangle sends.
void MakeRectangleVertices(ColourVertex out[6], float x1, float y1, float x2, float y2, uint32_t colour);

// A display clock that only moves when the renderer sleeps on it (SetRenderDisplayClock(clock.Install())).
struct FakeClock {
    uint64_t now = 1000;
    std::vector<uint64_t> sleeps;
    static uint64_t Now(void* self) { return static_cast<FakeClock*>(self)->now; }
    static void SleepUntil(void* self, uint64_t time) {
        auto* clock = static_cast<FakeClock*>(self);
        clock->sleeps.push_back(time);
        if (time > clock->now) clock->now = time;
    }
    RenderDisplayClock Install() { return {Now, SleepUntil, this}; }
};

// Creates and destroys a window and a windowed software device for every test; the adapter settings are
// reset before and after, and every object of the back end must be gone at the end.
class RenderTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A new device (the old one released) with this back buffer; the fixture owns it.
    void MakeDevice(uint32_t width, uint32_t height, D3DFORMAT format = D3DFMT_X8R8G8B8,
                    uint32_t interval = D3DPRESENT_INTERVAL_IMMEDIATE);
    // A texture of one level whose texels are the raw values given row by row (2 or 4 bytes each;
    // for DXT formats the raw block bytes).
    IDirect3DTexture9* MakeTexture(D3DFORMAT format, uint32_t width, uint32_t height, const void* raw,
                                   D3DPOOL pool = D3DPOOL_MANAGED);
    IDirect3DTexture9* MakeArgbTexture(uint32_t width, uint32_t height, const std::vector<uint32_t>& texels);
    // A lockable A8R8G8B8 or X8R8G8B8 render target, made current.
    IDirect3DSurface9* UseRenderTarget(uint32_t width, uint32_t height, D3DFORMAT format);

    // Every pixel of a lockable surface as 0xAARRGGBB (32-bit formats as stored).
    std::vector<uint32_t> ReadPixels(IDirect3DSurface9* surface);
    std::vector<uint32_t> ReadBackBuffer();
    uint32_t PixelAt(const std::vector<uint32_t>& pixels, uint32_t width, int x, int y) const {
        return pixels[static_cast<size_t>(y) * width + x];
    }

    // States of a plain textured draw: texture colour and alpha, no blending, no alpha test, no culling.
    void SetTextureCopyStates(IDirect3DTexture9* texture, uint32_t filter = D3DTEXF_POINT);
    // States of an untextured draw: the vertex colour and alpha.
    void SetColourStates();
    void DrawSprite(float x, float y, float width, float height, uint32_t colour = 0xFFFFFFFF);
    void DrawRectangle(float x1, float y1, float x2, float y2, uint32_t colour);
    void Draw(D3DPRIMITIVETYPE type, uint32_t count, const void* vertices, uint32_t stride);

    RenderModule* module = nullptr;
    IDirect3D9* direct3D = nullptr;
    IDirect3DDevice9* device = nullptr;
    HWND window = nullptr;
    uint32_t backWidth = 0, backHeight = 0;
    uint32_t textureWidth = 0, textureHeight = 0;  // of the texture the last SetTextureCopyStates set
    std::vector<IUnknown*> owned;                  // released at the end, in reverse
};

// Runs a drawing with the fast paths (with AVX2, with SSE2 and with no vector code at all) and then
// through the general rasteriser; the last run is the general one.
template <class Body>
void WithAndWithoutFastPaths(Body body) {
    struct Run {
        const char* name;
        int disableFastPaths, vectorLevel;
    };
    const Run runs[] = {{"fast paths, AVX2", 0, 2},
                        {"fast paths, SSE2", 0, 1},
                        {"fast paths, plain", 0, 0},
                        {"general rasteriser", 1, 2}};
    for (const Run& run : runs) {
        SCOPED_TRACE(run.name);
        RenderAdapterSettings settings;
        GetRenderAdapterSettings(&settings);
        settings.disableFastPaths = run.disableFastPaths;
        settings.vectorLevel = run.vectorLevel;
        SetRenderAdapterSettings(&settings);
        body();
    }
}

// The first pixel where two pictures differ, for failure messages ("" when none).
std::string FirstDifference(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, uint32_t width);

}  // namespace zb
