// The fixture of the drawing tests: a software device with a lockable 32 x 32
// A8R8G8B8 target, the background it is cleared to, and an 8 x 8 texture whose
// texels name their own coordinates.
#pragma once

#include <vector>

#include "tests/render/render_test_support.h"

namespace zb {
using namespace win32;
using namespace d3d9;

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

inline std::vector<uint32_t> CoordinateTexels() {
    // Texel (x, y) of an 8 x 8 texture is 0xFF00xxyy-like: red = x, green = y.
    std::vector<uint32_t> texels(64);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) texels[y * 8 + x] = 0xFF000000u | static_cast<uint32_t>(x * 16) << 16 | y * 16 << 8;
    return texels;
}

}  // namespace zb
