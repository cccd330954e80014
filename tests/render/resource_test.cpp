// Resources of the software device: creation rules, locking, reference
// counts, ColorFill and Clear, UpdateSurface, GetRenderTargetData and
// StretchRect with its YUV-to-RGB conversion.
#include <cstring>

#include "tests/render/render_test_support.h"

namespace zb {
using namespace win32;
using namespace d3d9;

namespace {

using ResourceTest = RenderTest;

// Drives the software device through its Direct3D 9 interface and checks the return codes,
// descriptions, reference counts and stored pixels of its resources. Most tests create a surface
// or texture, change it with one device call and compare what ReadPixels or ReadBackBuffer returns
// with values worked out by hand, then try calls that must be refused. Objects are either released
// on the spot or pushed to the fixture's owned list, which is released in reverse at the end.
// Adapter settings act on the device that already exists, so a test sets them before the creation
// calls they are meant to affect.
TEST_F(ResourceTest, TextureCreationFollowsTheCapabilities) {
    struct Case {
        const char* name;
        uint32_t width, height, levels, usage;
        D3DFORMAT format;
        D3DPOOL pool;
        HRESULT expected;
    };
    // The refused rows mostly keep to a valid request except for one property, so the name tells
    // which rule failed. An 8 x 8 texture has the levels 8, 4, 2 and 1, four in all, so asking for
    // five is one too many.
    const Case cases[] = {
        {"plain", 256, 64, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, D3D_OK},
        {"largest", 2048, 2048, 1, 0, D3DFMT_R5G6B5, D3DPOOL_MANAGED, D3D_OK},
        {"too wide", 4096, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, D3DERR_INVALIDCALL},
        {"empty", 0, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, D3DERR_INVALIDCALL},
        {"drawable in the default pool", 64, 64, 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT, D3D_OK},
        {"drawable but managed", 64, 64, 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED,
         D3DERR_INVALIDCALL},
        {"drawable DXT", 64, 64, 1, D3DUSAGE_RENDERTARGET, D3DFMT_DXT1, D3DPOOL_DEFAULT, D3DERR_INVALIDCALL},
        {"DXT off the block grid", 6, 8, 1, 0, D3DFMT_DXT5, D3DPOOL_MANAGED, D3DERR_INVALIDCALL},
        {"YUV texture", 64, 64, 1, 0, D3DFMT_YUY2, D3DPOOL_MANAGED, D3DERR_INVALIDCALL},
        {"depth texture", 64, 64, 1, 0, D3DFMT_D16, D3DPOOL_MANAGED, D3DERR_INVALIDCALL},
        {"too many levels", 8, 8, 5, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, D3DERR_INVALIDCALL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IDirect3DTexture9* texture = nullptr;
        EXPECT_EQ(device->CreateTexture(c.width, c.height, c.levels, c.usage, c.format, c.pool, &texture, nullptr),
                  c.expected);
        // A refused call must leave the pointer null. It is set to null anew for each row, so a
        // texture from an earlier row cannot pass for a result.
        EXPECT_EQ(texture != nullptr, c.expected == D3D_OK);
        if (texture) texture->Release();
    }
    // Levels 0: the whole chain down to 1 x 1, each level halved.
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(device->CreateTexture(64, 16, 0, 0, D3DFMT_A4R4G4B4, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
    // The sizes run 64 x 16, 32 x 8, 16 x 4, 8 x 2, 4 x 1, 2 x 1, 1 x 1: seven levels, because the
    // chain follows the longer side while the shorter one stays at 1. Level 3 is therefore 8 x 2
    // and level 6 the last.
    EXPECT_EQ(texture->GetLevelCount(), 7u);
    D3DSURFACE_DESC desc;
    ASSERT_EQ(texture->GetLevelDesc(3, &desc), D3D_OK);
    EXPECT_EQ(desc.Width, 8u);
    EXPECT_EQ(desc.Height, 2u);
    ASSERT_EQ(texture->GetLevelDesc(6, &desc), D3D_OK);
    EXPECT_EQ(desc.Width, 1u);
    EXPECT_EQ(desc.Height, 1u);
    EXPECT_EQ(desc.Format, D3DFMT_A4R4G4B4);
    EXPECT_EQ(desc.Pool, D3DPOOL_MANAGED);
    texture->Release();
}

TEST_F(ResourceTest, SquareOnlyAndSmallerLimitsAreObeyed) {
    // Starts from the default settings, not from the current ones, so the limits below are the
    // only changes; the square-only bit is added to the default capability bits.
    RenderAdapterSettings settings;
    settings.maxTextureWidth = 256;
    settings.maxTextureHeight = 512;
    settings.textureCaps |= D3DPTEXTURECAPS_SQUAREONLY;
    SetRenderAdapterSettings(&settings);
    D3DCAPS9 caps;
    // The device was made in SetUp, before these settings, so this also shows that capabilities
    // follow the current settings and are not frozen at creation.
    ASSERT_EQ(device->GetDeviceCaps(&caps), D3D_OK);
    EXPECT_EQ(caps.MaxTextureWidth, 256u);
    EXPECT_EQ(caps.MaxTextureHeight, 512u);
    EXPECT_TRUE(caps.TextureCaps & D3DPTEXTURECAPS_SQUAREONLY);
    IDirect3DTexture9* texture = nullptr;
    // 512 is over the width limit of 256. The next request, 128 x 64, is within both limits and
    // fails for not being square; 128 x 128 meets both rules.
    EXPECT_EQ(device->CreateTexture(512, 128, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr),
              D3DERR_INVALIDCALL);
    EXPECT_EQ(device->CreateTexture(128, 64, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr),
              D3DERR_INVALIDCALL);
    ASSERT_EQ(device->CreateTexture(128, 128, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
    texture->Release();
}

TEST_F(ResourceTest, LockingGivesPitchAndRefusesWhatCannotBeLocked) {
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(device->CreateTexture(16, 8, 1, 0, D3DFMT_R5G6B5, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
    owned.push_back(texture);
    D3DLOCKED_RECT whole, part;
    ASSERT_EQ(texture->LockRect(0, &whole, nullptr, 0), D3D_OK);
    // Sixteen texels of two bytes need 32 bytes; the pitch may be larger, so the test only sets a
    // lower bound and uses the real pitch below.
    EXPECT_GE(whole.Pitch, 32);
    EXPECT_EQ(texture->LockRect(0, &part, nullptr, 0), D3DERR_INVALIDCALL) << "locked twice";
    ASSERT_EQ(texture->UnlockRect(0), D3D_OK);
    // The level is no longer locked, so a second unlock has nothing to end and is an error.
    EXPECT_EQ(texture->UnlockRect(0), D3DERR_INVALIDCALL);
    RECT rect = {3, 2, 7, 5};
    ASSERT_EQ(texture->LockRect(0, &part, &rect, 0), D3D_OK);
    // The pointer of a partial lock addresses the rectangle's own top-left texel: two rows down
    // and three 2-byte texels in, which is 70 bytes at a pitch of 32. The address from the earlier
    // lock is only compared, never read, and the test expects the managed texels to stay in place
    // between locks.
    EXPECT_EQ(static_cast<uint8_t*>(part.pBits) - static_cast<uint8_t*>(whole.pBits), 2 * whole.Pitch + 3 * 2);
    texture->UnlockRect(0);
    // The right edge 17 is past the width of 16. The lock is refused, not cut down to fit.
    RECT outside = {10, 2, 17, 5};
    EXPECT_EQ(texture->LockRect(0, &part, &outside, 0), D3DERR_INVALIDCALL);

    IDirect3DTexture9* drawable = nullptr;
    ASSERT_EQ(
        device->CreateTexture(16, 16, 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT, &drawable, nullptr),
        D3D_OK);
    owned.push_back(drawable);
    EXPECT_EQ(drawable->LockRect(0, &part, nullptr, 0), D3DERR_INVALIDCALL)
        << "render-target textures are not lockable";

    IDirect3DTexture9* dxt = nullptr;
    ASSERT_EQ(device->CreateTexture(16, 16, 1, 0, D3DFMT_DXT1, D3DPOOL_MANAGED, &dxt, nullptr), D3D_OK);
    owned.push_back(dxt);
    ASSERT_EQ(dxt->LockRect(0, &whole, nullptr, 0), D3D_OK);
    EXPECT_EQ(whole.Pitch, 4 * 8) << "one row of four 8-byte blocks";
    dxt->UnlockRect(0);
    // A left edge of 2 falls inside a 4 x 4 block, and DXT data can only be addressed by whole
    // blocks.
    RECT offGrid = {2, 0, 8, 4};
    EXPECT_EQ(dxt->LockRect(0, &part, &offGrid, 0), D3DERR_INVALIDCALL);

    IDirect3DSurface9* target = nullptr;
    ASSERT_EQ(device->CreateRenderTarget(8, 8, D3DFMT_X8R8G8B8, D3DMULTISAMPLE_NONE, 0, 0, &target, nullptr), D3D_OK);
    owned.push_back(target);
    EXPECT_EQ(target->LockRect(&part, nullptr, 0), D3DERR_INVALIDCALL) << "made not lockable";
}

TEST_F(ResourceTest, ReferencesKeepBoundObjectsUntilUnbound) {
    // The baseline counts what the fixture already made, so the later comparison concerns this
    // texture and its level surface alone.
    int before = GetRenderLiveObjectCount();
    IDirect3DTexture9* texture = MakeArgbTexture(8, 8, std::vector<uint32_t>(64, 0xFF00FF00));
    // The test gives up the texture's reference itself below, so the fixture must not release it a
    // second time at the end.
    owned.clear();
    IDirect3DSurface9* level = nullptr;
    ASSERT_EQ(texture->GetSurfaceLevel(0, &level), D3D_OK);
    EXPECT_EQ(texture->Release(), 1u) << "the level surface holds its texture";
    // The binding takes its own reference. It has to come before the level surface is released,
    // because that surface is now all that keeps the texture alive.
    device->SetTexture(0, texture);
    // Zero here is the count of the level surface, while the texture lives on through the binding
    // alone. The raw pointer stays usable below for that reason only.
    EXPECT_EQ(level->Release(), 0u);
    // Released by the program but still set: it draws until unbound.
    SetTextureCopyStates(texture);
    DrawSprite(0, 0, 8, 8);
    EXPECT_EQ(PixelAt(ReadBackBuffer(), backWidth, 3, 3), 0xFF00FF00u);
    EXPECT_GT(GetRenderLiveObjectCount(), before);
    device->SetTexture(0, nullptr);
    // Unbinding drops the last reference, so the texture and its level must both be gone and the
    // count back at the baseline.
    EXPECT_EQ(GetRenderLiveObjectCount(), before);
    // The back buffer and swap chain count on the device.
    IDirect3DSurface9* back = nullptr;
    device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back);
    // GetBackBuffer hands out a reference that the caller must give back; the one that remains is
    // held inside the device.
    EXPECT_EQ(back->Release(), 1u);
}

TEST_F(ResourceTest, ColorFillConvertsToTheSurfaceFormat) {
    struct Case {
        D3DFORMAT format;
        D3DCOLOR colour;
        uint32_t raw;
    };
    // Alpha 0x7F and 0x80 stand on either side of the rounding step of a one-bit alpha: (127 +
    // 127) / 255 = 0 and (128 + 127) / 255 = 1. X1R5G5B5 sets its spare top bit whatever the
    // alpha, so full red is 0x7C00 | 0x8000 = 0xFC00.
    const Case cases[] = {
        {D3DFMT_X8R8G8B8, 0x00123456, 0xFF123456},  // spare byte written as ones
        {D3DFMT_A8R8G8B8, 0x00123456, 0x00123456},
        // (128 * 31 + 127) / 255 = 16, (64 * 63 + 127) / 255 = 16, (192 * 31 + 127) / 255 = 23.
        {D3DFMT_R5G6B5, 0xFF8040C0, 0x8217},
        {D3DFMT_X1R5G5B5, 0x00FF0000, 0xFC00},
        {D3DFMT_A1R5G5B5, 0x7FFF0000, 0x7C00},
        {D3DFMT_A1R5G5B5, 0x80FF0000, 0xFC00},
        // (136 * 15 + 127) / 255 = 8, 9, 10, 11.
        {D3DFMT_A4R4G4B4, 0x8899AABB, 0x89AB},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        IDirect3DSurface9* surface = nullptr;
        ASSERT_EQ(device->CreateOffscreenPlainSurface(8, 8, c.format, D3DPOOL_DEFAULT, &surface, nullptr), D3D_OK);
        owned.push_back(surface);
        // Right and bottom are exclusive: columns 2 to 5 and rows 3 to 4 are filled, eight pixels
        // of the 64.
        RECT rect = {2, 3, 6, 5};
        ASSERT_EQ(device->ColorFill(surface, &rect, c.colour), D3D_OK);
        std::vector<uint32_t> pixels = ReadPixels(surface);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) {
                bool inside = x >= 2 && x < 6 && y >= 3 && y < 5;
                // Pixels outside the rectangle must still be zero, so this relies on a new surface
                // starting out cleared. That zero includes the spare bits, which only the fill
                // sets to ones.
                ASSERT_EQ(PixelAt(pixels, 8, x, y), inside ? c.raw : 0u) << x << ", " << y;
            }
    }
    IDirect3DTexture9* managed = nullptr;
    ASSERT_EQ(device->CreateTexture(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &managed, nullptr), D3D_OK);
    owned.push_back(managed);
    IDirect3DSurface9* level = nullptr;
    managed->GetSurfaceLevel(0, &level);
    EXPECT_EQ(device->ColorFill(level, nullptr, 0), D3DERR_INVALIDCALL) << "not in the default pool";
    level->Release();
    IDirect3DTexture9* drawable = nullptr;
    ASSERT_EQ(
        device->CreateTexture(8, 8, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &drawable, nullptr),
        D3D_OK);
    owned.push_back(drawable);
    // The pointer is reused once the managed level has been released. A level of a render-target
    // texture in the default pool is a valid target for ColorFill, unlike the one before.
    drawable->GetSurfaceLevel(0, &level);
    EXPECT_EQ(device->ColorFill(level, nullptr, 0x80FFFFFF), D3D_OK);
    level->Release();
}

TEST_F(ResourceTest, ClearFillsTheViewportTheRectanglesAndTheDepth) {
    // Paints the whole back buffer while the viewport is still the full one; after SetViewport a
    // clear could no longer reach the outer pixels that are compared below.
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    D3DVIEWPORT9 viewport = {4, 4, 20, 20, 0, 1};
    device->SetViewport(&viewport);
    // The viewport covers 4 to 23 in both directions. Clipped to it, the first rectangle keeps 4
    // to 7 and the second 20 to 23, so two 4 x 4 blocks change.
    D3DRECT rects[2] = {{0, 0, 8, 8}, {20, 20, 40, 40}};
    ASSERT_EQ(device->Clear(2, rects, D3DCLEAR_TARGET, 0xFFABCDEF, 1.0f, 0), D3D_OK);
    std::vector<uint32_t> pixels = ReadBackBuffer();
    for (int y = 0; y < static_cast<int>(backHeight); ++y)
        for (int x = 0; x < static_cast<int>(backWidth); ++x) {
            bool first = x >= 4 && x < 8 && y >= 4 && y < 8, second = x >= 20 && x < 24 && y >= 20 && y < 24;
            ASSERT_EQ(PixelAt(pixels, backWidth, x, y), first || second ? 0xFFABCDEFu : 0xFF000000u) << x << ", " << y;
        }
    EXPECT_EQ(device->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0), D3DERR_INVALIDCALL) << "no depth surface";
    IDirect3DSurface9* depth = nullptr;
    // The lockable depth format is needed because ReadPixels has to lock the surface to read the
    // depths back.
    ASSERT_EQ(
        device->CreateDepthStencilSurface(64, 64, D3DFMT_D16_LOCKABLE, D3DMULTISAMPLE_NONE, 0, 1, &depth, nullptr),
        D3D_OK);
    owned.push_back(depth);
    ASSERT_EQ(device->SetDepthStencilSurface(depth), D3D_OK);
    // The viewport set above still applies, so only depths at 4 to 23 are written. The one at (2,
    // 2) keeps the zero it was created with.
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 0.5f, 0), D3D_OK);
    std::vector<uint32_t> depths = ReadPixels(depth);
    EXPECT_EQ(PixelAt(depths, 64, 10, 10), 0x8000u);  // 0.5 of 65535, rounded
    EXPECT_EQ(PixelAt(depths, 64, 2, 2), 0u) << "outside the viewport";
    EXPECT_EQ(device->Clear(0, nullptr, D3DCLEAR_STENCIL, 0, 0.5f, 0), D3DERR_INVALIDCALL) << "no stencil bits";
    // Unbinds the surface so that the device no longer refers to it when the fixture releases its
    // objects.
    device->SetDepthStencilSurface(nullptr);
}

TEST_F(ResourceTest, CopiesBetweenPoolsKeepTheirBytes) {
    IDirect3DSurface9* memory = nullptr;
    ASSERT_EQ(device->CreateOffscreenPlainSurface(8, 8, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &memory, nullptr), D3D_OK);
    owned.push_back(memory);
    D3DLOCKED_RECT locked;
    memory->LockRect(&locked, nullptr, 0);
    // Puts each pixel's running number in the top byte, from 0 to 63, so every texel is unique and
    // a copy shifted by one row or column is noticed. Texel (2, 1) is number 10 and holds
    // 0x0A123456. Rows are stepped by the pitch, which may exceed 32 bytes.
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch)[x] =
                0x01000000u * (y * 8 + x) | 0x123456;
    memory->UnlockRect();
    IDirect3DTexture9* drawable = nullptr;
    ASSERT_EQ(
        device->CreateTexture(16, 16, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &drawable, nullptr),
        D3D_OK);
    owned.push_back(drawable);
    IDirect3DSurface9* level = nullptr;
    drawable->GetSurfaceLevel(0, &level);
    owned.push_back(level);
    // Four columns by three rows, which land at columns 5 to 8 and rows 7 to 9 of the target.
    RECT part = {2, 1, 6, 4};
    POINT at = {5, 7};
    ASSERT_EQ(device->UpdateSurface(memory, &part, level, &at), D3D_OK);
    EXPECT_EQ(device->UpdateSurface(level, nullptr, memory, nullptr), D3DERR_INVALIDCALL)
        << "pools the wrong way round";
    // 14 + 4 = 18 and 14 + 3 = 17 both pass the edge at 16; the copy is refused as a whole, not
    // clipped.
    POINT tooFar = {14, 14};
    EXPECT_EQ(device->UpdateSurface(memory, &part, level, &tooFar), D3DERR_INVALIDCALL);
    // Back through GetRenderTargetData into a system-memory surface of the render target's size.
    IDirect3DSurface9* readBack = nullptr;
    ASSERT_EQ(device->CreateOffscreenPlainSurface(16, 16, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &readBack, nullptr),
              D3D_OK);
    owned.push_back(readBack);
    EXPECT_EQ(device->GetRenderTargetData(level, memory), D3DERR_INVALIDCALL) << "sizes differ";
    ASSERT_EQ(device->GetRenderTargetData(level, readBack), D3D_OK);
    std::vector<uint32_t> pixels = ReadPixels(readBack);
    // Target pixel (5 + x, 7 + y) must hold source texel (2 + x, 1 + y). The last one, x = 3 and y
    // = 2, is number 3 * 8 + 5 = 29, so 0x1D123456.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(PixelAt(pixels, 16, 5 + x, 7 + y), 0x01000000u * ((1 + y) * 8 + 2 + x) | 0x123456);
    // The pixel just left of the copied block was never written.
    EXPECT_EQ(PixelAt(pixels, 16, 4, 7), 0u);
}

TEST_F(ResourceTest, StretchRectTurnsYuvIntoRgbByTheFixedPointFormulas) {
    // Luma rows (16, 235, 81, 145) and (41, 210, 255, 0); chroma (U, V) (128, 128) on the left pair of
    // columns and (90, 240) on the right. R = (19070 (Y - 16) + 26148 (V - 128)) / 16384 and so on, truncated,
    // clamped: for Y 81, U 90, V 240 red is 4168126 / 16384 = 254, green -8862 / 16384 -> 0, blue -> 0.
    const uint8_t luma[2][4] = {{16, 235, 81, 145}, {41, 210, 255, 0}};
    const uint8_t u[2] = {128, 90}, v[2] = {128, 240};
    // Neutral chroma shows the truncation: Y 235 gives 19070 * 219 / 16384 = 254.9, stored as FE.
    // Y 0 in the last column gives red (-305120 + 2928576) / 16384 = 160, or A0, so luma below 16
    // goes into the sum as it is and only the result is clamped.
    const uint32_t expected[2][4] = {{0xFF000000, 0xFFFEFEFE, 0xFFFE0000, 0xFFFF4949},
                                     {0xFF1D1D1D, 0xFFE1E1E1, 0xFFFFC9C9, 0xFFA00000}};
    // The three layouts carry the same picture, so one table of expected colours serves them all.
    for (D3DFORMAT format : {D3DFMT_YV12, D3DFMT_YUY2, D3DFMT_UYVY}) {
        SCOPED_TRACE(format);
        IDirect3DSurface9* yuv = nullptr;
        ASSERT_EQ(device->CreateOffscreenPlainSurface(4, 2, format, D3DPOOL_DEFAULT, &yuv, nullptr), D3D_OK);
        owned.push_back(yuv);
        D3DLOCKED_RECT locked;
        ASSERT_EQ(yuv->LockRect(&locked, nullptr, 0), D3D_OK);
        uint8_t* bits = static_cast<uint8_t*>(locked.pBits);
        if (format == D3DFMT_YV12) {
            // The Y plane, then V and U at half the pitch.
            for (int y = 0; y < 2; ++y) std::memcpy(bits + y * locked.Pitch, luma[y], 4);
            // V comes before U in YV12. Chroma is halved in height too, so two luma rows share one
            // chroma row and U starts just half a pitch after V.
            uint8_t* vPlane = bits + 2 * locked.Pitch;
            uint8_t* uPlane = vPlane + locked.Pitch / 2;
            vPlane[0] = v[0], vPlane[1] = v[1], uPlane[0] = u[0], uPlane[1] = u[1];
        } else {
            for (int y = 0; y < 2; ++y)
                for (int pair = 0; pair < 2; ++pair) {
                    // Each pair of pixels takes four bytes and shares one U and one V. These
                    // layouts keep chroma for every row, so both rows get the same values to match
                    // the YV12 picture.
                    uint8_t* p = bits + y * locked.Pitch + pair * 4;
                    uint8_t y0 = luma[y][pair * 2], y1 = luma[y][pair * 2 + 1];
                    if (format == D3DFMT_YUY2)
                        p[0] = y0, p[1] = u[pair], p[2] = y1, p[3] = v[pair];
                    else
                        p[0] = u[pair], p[1] = y0, p[2] = v[pair], p[3] = y1;
                }
        }
        yuv->UnlockRect();
        IDirect3DSurface9* target = UseRenderTarget(4, 2, D3DFMT_X8R8G8B8);
        // Source and target are both 4 x 2, so each pixel maps to one pixel and the conversion is
        // tested without scaling.
        ASSERT_EQ(device->StretchRect(yuv, nullptr, target, nullptr, D3DTEXF_POINT), D3D_OK);
        std::vector<uint32_t> pixels = ReadPixels(target);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 4; ++x) EXPECT_EQ(PixelAt(pixels, 4, x, y), expected[y][x]) << x << ", " << y;
    }
}

TEST_F(ResourceTest, StretchRectScalesWithPointAndLinearFilters) {
    IDirect3DSurface9* source = UseRenderTarget(2, 1, D3DFMT_X8R8G8B8);
    RECT left = {0, 0, 1, 1}, right = {1, 0, 2, 1};
    device->ColorFill(source, &left, 0xFF000000);
    device->ColorFill(source, &right, 0xFF0000FF);
    IDirect3DSurface9* wide = UseRenderTarget(8, 2, D3DFMT_X8R8G8B8);
    ASSERT_EQ(device->StretchRect(source, nullptr, wide, nullptr, D3DTEXF_POINT), D3D_OK);
    std::vector<uint32_t> pixels = ReadPixels(wide);
    // Each source texel spreads over four columns, so the colour changes between columns 3 and 4.
    for (int x = 0; x < 8; ++x) EXPECT_EQ(PixelAt(pixels, 8, x, 1), x < 4 ? 0xFF000000u : 0xFF0000FFu);
    // Linear: destination centres fall at source positions -0.375, -0.125, 0.125 ... as for texture filtering.
    ASSERT_EQ(device->StretchRect(source, nullptr, wide, nullptr, D3DTEXF_LINEAR), D3D_OK);
    pixels = ReadPixels(wide);
    // The weight of the blue texel is (x + 0.5) / 4 - 0.5, held between 0 and 1. Column 2 gives
    // 0.125 * 255 = 31.9, rounded to 32, and column 4 gives 0.625 * 255 = 159.4, so 159.
    const uint32_t blue[8] = {0, 0, 32, 96, 159, 223, 255, 255};
    for (int x = 0; x < 8; ++x) EXPECT_EQ(PixelAt(pixels, 8, x, 0), 0xFF000000u | blue[x]) << x;
    // Into a 16-bit render target: the formats are converted.
    IDirect3DSurface9* small = UseRenderTarget(2, 1, D3DFMT_R5G6B5);
    ASSERT_EQ(device->StretchRect(source, nullptr, small, nullptr, D3DTEXF_NONE), D3D_OK);
    pixels = ReadPixels(small);
    // Full blue of 255 becomes the five-bit maximum 31, or 0x1F.
    EXPECT_EQ(PixelAt(pixels, 2, 1, 0), 0x001Fu);
    // What Direct3D 9 refuses.
    IDirect3DTexture9* managed = nullptr;
    ASSERT_EQ(device->CreateTexture(2, 1, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &managed, nullptr), D3D_OK);
    owned.push_back(managed);
    IDirect3DSurface9* level = nullptr;
    managed->GetSurfaceLevel(0, &level);
    // A managed surface is refused as the source and, in the next call, as the target.
    EXPECT_EQ(device->StretchRect(level, nullptr, wide, nullptr, D3DTEXF_POINT), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->StretchRect(source, nullptr, level, nullptr, D3DTEXF_POINT), D3DERR_INVALIDCALL);
    level->Release();
    RECT outside = {0, 0, 3, 1};
    EXPECT_EQ(device->StretchRect(source, &outside, wide, nullptr, D3DTEXF_POINT), D3DERR_INVALIDCALL);
}

TEST_F(ResourceTest, YuvSurfacesAreMadeUnlessRefused) {
    IDirect3DSurface9* surface = nullptr;
    // Two neighbouring pixels share one chroma sample, so an odd width leaves the last pixel
    // without a partner.
    EXPECT_EQ(device->CreateOffscreenPlainSurface(33, 16, D3DFMT_YV12, D3DPOOL_DEFAULT, &surface, nullptr),
              D3DERR_INVALIDCALL)
        << "odd width";
    RenderAdapterSettings settings;
    settings.refusedSurfaceFormats = {2, {D3DFMT_YV12, D3DFMT_YUY2}};
    SetRenderAdapterSettings(&settings);
    // The width is even now, so only the settings can cause the refusal, and it has an error code
    // of its own. UYVY is not listed and must still be made.
    EXPECT_EQ(device->CreateOffscreenPlainSurface(32, 16, D3DFMT_YV12, D3DPOOL_DEFAULT, &surface, nullptr),
              D3DERR_NOTAVAILABLE);
    EXPECT_EQ(device->CreateOffscreenPlainSurface(32, 16, D3DFMT_YUY2, D3DPOOL_DEFAULT, &surface, nullptr),
              D3DERR_NOTAVAILABLE);
    ASSERT_EQ(device->CreateOffscreenPlainSurface(32, 16, D3DFMT_UYVY, D3DPOOL_DEFAULT, &surface, nullptr), D3D_OK);
    surface->Release();
}

}  // namespace

}  // namespace zb
