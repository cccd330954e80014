// Presenting: the back buffer into the window through the window layer, the
// display clock's pacing with interval one, and the lost device.
#include "platform/window/window.h"
#include "tests/render/render_test_support.h"

namespace zb {
using namespace win32;
using namespace d3d9;

namespace {

using PresentTest = RenderTest;

// Checks what reaches the window when the device presents, how presents are paced and how a lost
// device behaves. Each test draws with plain clears on the fixture's device, presents, then reads
// the window's pixels back through the window layer or inspects a fake clock's recorded sleeps.
// Tests needing another format or interval call MakeDevice, which replaces the fixture's device on
// the same window. Pixel indices are row-major, y * 64 + x, and comparisons mask off the top byte
// so that only the colour counts.
std::vector<uint32_t> Presented(HWND window, int* width, int* height) {
    const uint32_t* pixels = GetPresentedPixels(window, width, height);
    if (!pixels) return {};
    // The pixels are copied out, so a later present cannot change a picture the test already
    // holds.
    return std::vector<uint32_t>(pixels, pixels + static_cast<size_t>(*width) * *height);
}

TEST_F(PresentTest, PresentCopiesTheBackBufferIntoTheWindow) {
    // The window's client area is 64 x 48, like the back buffer.
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF204060, 1.0f, 0);
    // Right and bottom are exclusive: the red corner ends at pixel (7, 3), and (8, 4) is already
    // background. The checks below probe both sides of that edge.
    D3DRECT corner = {0, 0, 8, 4};
    device->Clear(1, &corner, D3DCLEAR_TARGET, 0xFFFF0000, 1.0f, 0);
    ASSERT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    int width = 0, height = 0;
    std::vector<uint32_t> shown = Presented(window, &width, &height);
    ASSERT_EQ(width, 64);
    ASSERT_EQ(height, 48);
    EXPECT_EQ(shown[0] & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(shown[3 * 64 + 7] & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(shown[4 * 64 + 8] & 0xFFFFFF, 0x204060u);
    // A source rectangle placed at a destination rectangle of the same size, through the swap chain.
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF00FF00, 1.0f, 0);
    IDirect3DSwapChain9* chain = nullptr;
    ASSERT_EQ(device->GetSwapChain(0, &chain), D3D_OK);
    // Both rectangles are 16 x 8, so nothing is stretched. The destination covers x 20 to 35 and y
    // 10 to 17, whose first and last pixels are checked below.
    RECT source = {0, 0, 16, 8}, destination = {20, 10, 36, 18};
    ASSERT_EQ(chain->Present(&source, &destination, window, nullptr, 0), D3D_OK);
    chain->Release();
    shown = Presented(window, &width, &height);
    EXPECT_EQ(shown[10 * 64 + 20] & 0xFFFFFF, 0x00FF00u);
    EXPECT_EQ(shown[17 * 64 + 35] & 0xFFFFFF, 0x00FF00u);
    // The whole back buffer is green by now, so red here can only be left over from the first
    // present.
    EXPECT_EQ(shown[0] & 0xFFFFFF, 0xFF0000u) << "outside the destination the window keeps its picture";
    // Not inside a scene.
    device->BeginScene();
    EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_INVALIDCALL);
    device->EndScene();
}

TEST_F(PresentTest, SixteenBitBackBuffersAreShownConverted) {
    MakeDevice(64, 48, D3DFMT_R5G6B5);
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FF, 1.0f, 0);
    D3DRECT left = {0, 0, 32, 48};
    device->Clear(1, &left, D3DCLEAR_TARGET, 0xFF808080, 1.0f, 0);
    ASSERT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    int width = 0, height = 0;
    std::vector<uint32_t> shown = Presented(window, &width, &height);
    ASSERT_EQ(width, 64);
    // 0x80 becomes 16 (five bits) and 32 (six bits), shown as 0x84 and 0x82.
    EXPECT_EQ(shown[5 * 64 + 5] & 0xFFFFFF, 0x848284u);
    // Blue 0xFF fills its five bits (31) and must come back as full 0xFF, not 0xF8.
    EXPECT_EQ(shown[5 * 64 + 40] & 0xFFFFFF, 0x0000FFu);
}

TEST_F(PresentTest, IntervalOneWaitsForTheNextSixtiethOfASecond) {
    FakeClock clock;
    RenderDisplayClock installed = {FakeClock::Now, FakeClock::SleepUntil, &clock};
    SetRenderDisplayClock(&installed);
    MakeDevice(64, 48, D3DFMT_X8R8G8B8, D3DPRESENT_INTERVAL_ONE);
    ASSERT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    ASSERT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    // Boundaries are multiples of 1000000 / 60 microseconds, rounded up: 16667, 33334, 50000,
    // 66667. From 33334 the clock moves to 53334, past the third, so the next wait ends at the
    // fourth.
    clock.now += 20000;  // a slow frame: the next boundary after it
    ASSERT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    ASSERT_EQ(clock.sleeps.size(), 3u);
    EXPECT_EQ(clock.sleeps[0], 16667u);
    EXPECT_EQ(clock.sleeps[1], 33334u) << "one picture per blank";
    EXPECT_EQ(clock.sleeps[2], 66667u);
    D3DRASTER_STATUS status;
    ASSERT_EQ(device->GetRasterStatus(0, &status), D3D_OK);
    // The clock has not moved since the last wait ended on a boundary, so the raster status must
    // report the blank.
    EXPECT_EQ(status.InVBlank, 1);
    // Immediate presents never wait.
    MakeDevice(64, 48, D3DFMT_X8R8G8B8, D3DPRESENT_INTERVAL_IMMEDIATE);
    ASSERT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    EXPECT_EQ(clock.sleeps.size(), 3u);
}

TEST_F(PresentTest, ALostDeviceRefusesToPresentUntilReset) {
    ASSERT_EQ(device->TestCooperativeLevel(), D3D_OK);
    IDirect3DTexture9* managed = MakeArgbTexture(8, 8, std::vector<uint32_t>(64, 0xFFFFFFFF));
    IDirect3DSurface9* target = nullptr;
    // Created directly, not through UseRenderTarget, so the test holds the reference itself and
    // can release it between the two resets.
    ASSERT_EQ(device->CreateRenderTarget(8, 8, D3DFMT_X8R8G8B8, D3DMULTISAMPLE_NONE, 0, 0, &target, nullptr), D3D_OK);
    device->SimulateDeviceLoss();
    EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
    EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    // Other calls go on working while lost.
    EXPECT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF102030, 1.0f, 0), D3D_OK);
    EXPECT_EQ(PixelAt(ReadBackBuffer(), backWidth, 1, 1), 0xFF102030u);
    // A size other than 64 x 48, so the back buffer's width below shows that the reset took
    // effect.
    D3DPRESENT_PARAMETERS parameters = WindowedPresentParameters(window, 32, 16);
    EXPECT_EQ(device->Reset(&parameters), D3DERR_INVALIDCALL) << "a default-pool render target is still held";
    target->Release();
    ASSERT_EQ(device->Reset(&parameters), D3D_OK) << "managed textures survive a reset";
    EXPECT_EQ(device->TestCooperativeLevel(), D3D_OK);
    EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    IDirect3DSurface9* back = nullptr;
    device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back);
    D3DSURFACE_DESC desc;
    back->GetDesc(&desc);
    EXPECT_EQ(desc.Width, 32u);
    back->Release();
    (void)managed;
    // A new device made after the loss starts out well.
    device->SimulateDeviceLoss();
    // MakeDevice also releases the managed texture, which is in the fixture's owned list; the
    // pointer must not be used after this.
    MakeDevice(64, 48);
    EXPECT_EQ(device->TestCooperativeLevel(), D3D_OK);
    EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
}

}  // namespace

}  // namespace zb
