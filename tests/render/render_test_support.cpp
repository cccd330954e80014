// Helpers of the drawing-device tests.
#include "tests/render/render_test_support.h"

#include <cstdio>
#include <cstring>

#include "platform/window/window.h"

namespace zb {
using namespace win32;
using namespace d3d9;

namespace {

// Builds the window, renderer and device that the drawing tests run on, and supplies their
// vertices, textures, render targets, state set-ups and pixel read-back. SetUp makes the window,
// then the render module, the Direct3D object and a 64 x 48 device; TearDown undoes this and
// checks that no renderer object is left alive. Textures and targets made through the fixture go
// into one owned list, which is emptied before the device is released. A test usually picks a
// state set-up, draws in a scene of its own and compares the pixels read back. The window
// procedure here leaves every message to the default handling.
LRESULT TestWindowProcedure(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(window, message, wParam, lParam);
}

const char* const kClassName = "zblib render test";

}  // namespace

void MakeSpriteVertices(TexturedVertex out[6], float x, float y, float width, float height, float u0, float v0,
                        float u1, float v1, uint32_t colour) {
    // Direct3D 9 puts pixel centres on whole coordinates, so the half-pixel shift lines texels up
    // with pixels. With x = 10 and width = 4 the quad spans 9.5 to 13.5 and covers pixels 10 to
    // 13.
    float left = x - 0.5f, top = y - 0.5f, right = left + width, bottom = top + height;
    TexturedVertex tl = {left, top, 0.2f, 1.0f, colour, u0, v0};
    // Flat shading takes a triangle's colour from its first vertex, here tl and br. The zero
    // colours on tr and bl therefore stay unseen, but would blend in under Gouraud shading.
    TexturedVertex tr = {right, top, 0.2f, 1.0f, 0, u1, v0};
    TexturedVertex bl = {left, bottom, 0.2f, 1.0f, 0, u0, v1};
    TexturedVertex br = {right, bottom, 0.2f, 1.0f, colour, u1, v1};
    out[0] = tl;
    out[1] = tr;
    out[2] = bl;
    // The second triangle runs br, bl, tr, so it starts at a coloured corner and keeps the
    // clockwise winding of the first.
    out[3] = br;
    out[4] = bl;
    out[5] = tr;
}

// Indexes an 8 x 8 vertex grid as one triangle strip of seven rows. Each row gives 16 indices and
// each of the six joins adds two, 124 in all: 98 visible triangles and 24 of zero area.
std::vector<uint16_t> GridStripIndices() {
    std::vector<uint16_t> indices;
    for (int r = 0; r < 7; ++r) {
        // Repeating the first index of a row and the last of the row before makes the joining
        // triangles empty: 15, 7, 7, 16, 16, 8. Two extra indices per join also keep the winding
        // the same in every row.
        if (r > 0) indices.push_back(static_cast<uint16_t>((r + 1) * 8));
        for (int c = 0; c < 8; ++c) {
            indices.push_back(static_cast<uint16_t>((r + 1) * 8 + c));
            indices.push_back(static_cast<uint16_t>(r * 8 + c));
        }
        if (r < 6) indices.push_back(indices.back());
    }
    return indices;
}

// Unlike the sprite quad, the corners are used as given, without a half-pixel shift. From x1 = 2
// to x2 = 6 the top-left rule fills pixels 2 to 5.
void MakeRectangleVertices(ColourVertex out[6], float x1, float y1, float x2, float y2, uint32_t colour) {
    ColourVertex tl = {x1, y1, 0.2f, 1.0f, colour}, tr = {x2, y1, 0.2f, 1.0f, 0};
    ColourVertex bl = {x1, y2, 0.2f, 1.0f, 0}, br = {x2, y2, 0.2f, 1.0f, colour};
    out[0] = tl;
    out[1] = tr;
    out[2] = bl;
    out[3] = br;
    out[4] = bl;
    out[5] = tr;
}

void RenderTest::SetUp() {
    // Adapter settings and the display clock outlive a single test, so they are put back both here
    // and in TearDown.
    ResetRenderAdapterSettings();
    SetRenderDisplayClock(nullptr);
    WNDCLASSEXA windowClass = {};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = TestWindowProcedure;
    windowClass.lpszClassName = kClassName;
    RegisterClassExA(&windowClass);
    // A popup window has no caption or border, so its client area is the full 64 x 48 of the back
    // buffer.
    window = CreateWindowExA(0, kClassName, "render test", WS_POPUP | WS_VISIBLE, 0, 0, 64, 48, nullptr, nullptr,
                             nullptr, nullptr);
    // A failed assertion ends SetUp early, yet TearDown still runs, hence its null checks on the
    // device, the Direct3D object and the window.
    ASSERT_NE(window, nullptr);
    module = LoadRenderModule("d3d9.dll");
    ASSERT_NE(module, nullptr);
    auto create = reinterpret_cast<Direct3DCreate9Function>(GetRenderModuleProc(module, "Direct3DCreate9"));
    ASSERT_NE(create, nullptr);
    direct3D = create(D3D_SDK_VERSION);
    ASSERT_NE(direct3D, nullptr);
    MakeDevice(64, 48);
}

void RenderTest::TearDown() {
    // Newest first, and before the device that made them.
    for (auto it = owned.rbegin(); it != owned.rend(); ++it) (*it)->Release();
    owned.clear();
    if (device) device->Release();
    if (direct3D) direct3D->Release();
    FreeRenderModule(module);
    // Counted only after every reference the fixture holds is gone; a test that forgets to release
    // a surface it asked for fails here.
    EXPECT_EQ(GetRenderLiveObjectCount(), 0) << "objects of the renderer were not released";
    if (window) DestroyWindow(window);
    UnregisterClassA(kClassName, nullptr);
    ResetRenderAdapterSettings();
    SetRenderDisplayClock(nullptr);
}

// May be called again within a test. It releases everything in the owned list along with the old
// device, so earlier texture and target pointers become invalid.
void RenderTest::MakeDevice(uint32_t width, uint32_t height, D3DFORMAT format, uint32_t interval) {
    for (auto it = owned.rbegin(); it != owned.rend(); ++it) (*it)->Release();
    owned.clear();
    if (device) device->Release();
    // Cleared so that a failed CreateDevice does not leave TearDown a pointer that was already
    // released.
    device = nullptr;
    D3DPRESENT_PARAMETERS parameters = WindowedPresentParameters(window, width, height, format, interval);
    ASSERT_EQ(
        direct3D->CreateDevice(0, D3DDEVTYPE_HAL, window, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &parameters, &device),
        D3D_OK);
    backWidth = width;
    backHeight = height;
    // Direct3D 9 starts with counter-clockwise culling and lighting on; tests that want culling
    // switch it on themselves.
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->SetRenderState(D3DRS_LIGHTING, 0);
}

IDirect3DTexture9* RenderTest::MakeTexture(D3DFORMAT format, uint32_t width, uint32_t height, const void* raw,
                                           D3DPOOL pool) {
    IDirect3DTexture9* texture = nullptr;
    EXPECT_EQ(device->CreateTexture(width, height, 1, 0, format, pool, &texture, nullptr), D3D_OK);
    if (!texture) return nullptr;
    // The list takes over the creation reference, so callers must not release the texture
    // themselves.
    owned.push_back(texture);
    D3DLOCKED_RECT locked;
    EXPECT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
    bool dxt = format == D3DFMT_DXT1 || format == D3DFMT_DXT2 || format == D3DFMT_DXT3 || format == D3DFMT_DXT4 ||
               format == D3DFMT_DXT5;
    size_t rowBytes, rows;
    if (dxt) {
        // Compressed rows are rows of 4 x 4 blocks, 8 bytes each for DXT1 and 16 otherwise: an 8 x
        // 8 DXT1 texture has two rows of 16 bytes. Sizes must be multiples of four, since the
        // division drops any remainder.
        rowBytes = (width / 4) * (format == D3DFMT_DXT1 ? 8 : 16);
        rows = height / 4;
    } else {
        // Every format not named here is taken as two bytes per texel.
        rowBytes = width * (format == D3DFMT_A8R8G8B8 || format == D3DFMT_X8R8G8B8 ? 4 : 2);
        rows = height;
    }
    // Copied row by row because the source is tightly packed while the locked pitch may be wider.
    for (size_t row = 0; row < rows; ++row)
        std::memcpy(static_cast<uint8_t*>(locked.pBits) + row * locked.Pitch,
                    static_cast<const uint8_t*>(raw) + row * rowBytes, rowBytes);
    EXPECT_EQ(texture->UnlockRect(0), D3D_OK);
    return texture;
}

IDirect3DTexture9* RenderTest::MakeArgbTexture(uint32_t width, uint32_t height, const std::vector<uint32_t>& texels) {
    return MakeTexture(D3DFMT_A8R8G8B8, width, height, texels.data());
}

IDirect3DSurface9* RenderTest::UseRenderTarget(uint32_t width, uint32_t height, D3DFORMAT format) {
    IDirect3DSurface9* target = nullptr;
    // The 1 asks for a lockable target, which lets tests fill it and ReadPixels read it directly.
    EXPECT_EQ(device->CreateRenderTarget(width, height, format, D3DMULTISAMPLE_NONE, 0, 1, &target, nullptr), D3D_OK);
    if (!target) return nullptr;
    owned.push_back(target);
    EXPECT_EQ(device->SetRenderTarget(0, target), D3D_OK);
    return target;
}

// Returns raw pixel values without converting the format: a red R5G6B5 pixel reads as 0x0000F800.
// If the lock fails, the test is marked failed and the pixels are all zero.
std::vector<uint32_t> RenderTest::ReadPixels(IDirect3DSurface9* surface) {
    D3DSURFACE_DESC desc;
    surface->GetDesc(&desc);
    std::vector<uint32_t> pixels(static_cast<size_t>(desc.Width) * desc.Height);
    D3DLOCKED_RECT locked;
    if (surface->LockRect(&locked, nullptr, D3DLOCK_READONLY) != D3D_OK) {
        ADD_FAILURE() << "surface could not be locked";
        return pixels;
    }
    int bytes = desc.Format == D3DFMT_A8R8G8B8 || desc.Format == D3DFMT_X8R8G8B8 ? 4 : 2;
    for (uint32_t y = 0; y < desc.Height; ++y)
        for (uint32_t x = 0; x < desc.Width; ++x) {
            const uint8_t* p =
                static_cast<const uint8_t*>(locked.pBits) + static_cast<size_t>(y) * locked.Pitch + x * bytes;
            // Zeroed first, because a 16-bit format fills only the low two bytes.
            uint32_t value = 0;
            std::memcpy(&value, p, bytes);
            pixels[static_cast<size_t>(y) * desc.Width + x] = value;
        }
    surface->UnlockRect();
    return pixels;
}

std::vector<uint32_t> RenderTest::ReadBackBuffer() {
    IDirect3DSurface9* back = nullptr;
    EXPECT_EQ(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
    std::vector<uint32_t> pixels = ReadPixels(back);
    back->Release();
    return pixels;
}

void RenderTest::SetTextureCopyStates(IDirect3DTexture9* texture, uint32_t filter) {
    device->SetTexture(0, texture);
    D3DSURFACE_DESC desc;
    texture->GetLevelDesc(0, &desc);
    // DrawSprite divides by this size, so these states must be set before it is called.
    textureWidth = desc.Width;
    textureHeight = desc.Height;
    device->SetFVF(TEXTURED_FVF);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    device->SetSamplerState(0, D3DSAMP_MAGFILTER, filter);
    device->SetSamplerState(0, D3DSAMP_MINFILTER, filter);
    device->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    device->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
    device->SetRenderState(D3DRS_ALPHATESTENABLE, 0);
    device->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_FLAT);
}

// Alpha blending is left as it was, unlike in SetTextureCopyStates, so a test can choose its blend
// before or after this call.
void RenderTest::SetColourStates() {
    device->SetTexture(0, nullptr);
    device->SetFVF(COLOUR_FVF);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
    device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    device->SetRenderState(D3DRS_ALPHATESTENABLE, 0);
    device->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_FLAT);
}

void RenderTest::Draw(D3DPRIMITIVETYPE type, uint32_t count, const void* vertices, uint32_t stride) {
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    EXPECT_EQ(device->DrawPrimitiveUP(type, count, vertices, stride), D3D_OK);
    ASSERT_EQ(device->EndScene(), D3D_OK);
}

void RenderTest::DrawSprite(float x, float y, float width, float height, uint32_t colour) {
    TexturedVertex vertices[6];
    // Texture coordinates start at the top-left texel and advance one texel per pixel: 16 pixels
    // of a 32-texel texture end at 0.5.
    MakeSpriteVertices(vertices, x, y, width, height, 0.0f, 0.0f, width / textureWidth, height / textureHeight, colour);
    device->SetFVF(TEXTURED_FVF);
    Draw(D3DPT_TRIANGLELIST, 2, vertices, sizeof(TexturedVertex));
}

void RenderTest::DrawRectangle(float x1, float y1, float x2, float y2, uint32_t colour) {
    ColourVertex vertices[6];
    MakeRectangleVertices(vertices, x1, y1, x2, y2, colour);
    device->SetFVF(COLOUR_FVF);
    Draw(D3DPT_TRIANGLELIST, 2, vertices, sizeof(ColourVertex));
}

// Turns the first differing index into a position for failure messages: with width 64, index 70 is
// (6, 1). Equal pictures give an empty string.
std::string FirstDifference(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, uint32_t width) {
    if (a.size() != b.size()) return "sizes differ";
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i] == b[i]) continue;
        char text[128];
        std::snprintf(text, sizeof(text), "first difference at (%zu, %zu): %08X vs %08X", i % width, i / width, a[i],
                      b[i]);
        return text;
    }
    return "";
}

}  // namespace zb
