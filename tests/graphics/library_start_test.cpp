// The graphics start and end as the library's own start and end run them:
// the device in a window and at full screen, the software mode on request,
// the display-mode check and the 24-bit refusal that read the graphics
// settings, and nothing of the renderer left once the library has ended.
#include <gtest/gtest.h>

#include "core/main_window.h"
#include "core/system_state.h"
#include "graphics/graphics_state.h"
#include "image/memimg.h"
#include "platform/render/render_device.h"
#include "tests/graphics/graphics_harness.h"
#include "zblib.h"

namespace zb {
using namespace win32;
using namespace d3d9;
using namespace codec;

namespace {
// Runs each test between two resets of the adapter settings. TearDown ends the library itself, so
// a test may leave it running, have ended it already, or have failed to start it. Live objects are
// counted only after that end, when none may remain.
class LibraryStart : public ::testing::Test {
protected:
    void SetUp() override { ResetRenderAdapterSettings(); }
    void TearDown() override {
        TerminateLibrary();
        EXPECT_EQ(GetRenderLiveObjectCount(), 0) << "renderer objects left after the library ended";
        ResetRenderAdapterSettings();
        g_graphics = GraphicsState{};
        // Back to full screen, which the tests that never call ChangeWindowMode rely on.
        ChangeWindowMode(0);
    }

    static DEVMODEA CurrentDisplayMode() {
        DEVMODEA mode{};
        // EnumDisplaySettingsA needs dmSize filled in by the caller before the call.
        mode.dmSize = sizeof(mode);
        EnumDisplaySettingsA(nullptr, ENUM_CURRENT_SETTINGS, &mode);
        return mode;
    }
};
}  // namespace

TEST_F(LibraryStart, WindowModeOpensTheDeviceInTheMainWindow) {
    ChangeWindowMode(1);
    ASSERT_EQ(InitializeLibrary(), 0);
    EXPECT_EQ(g_graphics.initialised, 1);
    EXPECT_EQ(g_graphics.deviceMode, DrawingMode::Direct3D);
    EXPECT_NE(g_graphics.device, nullptr);
    EXPECT_TRUE(LogHasLine("Ｚバッファを作成します.... 成功"));
    EXPECT_TRUE(LogHasLine("プログラマブルシェーダーを使用しません"));
    // A refused change must also leave the old value in place, which the next line reads back.
    EXPECT_EQ(SetUseHardwareDrawing(0), -1) << "the mode is chosen once the library runs";
    EXPECT_EQ(GetUseHardwareDrawing(), 1);
    EXPECT_EQ(TerminateLibrary(), 0);
    EXPECT_EQ(g_graphics.initialised, 0);
    EXPECT_EQ(g_graphics.device, nullptr);
}

TEST_F(LibraryStart, FullScreenTakesTheRequestedModeAndGivesItBack) {
    // Read before the start, because the library changes the display and this is what it must give
    // back.
    DEVMODEA desktop = CurrentDisplayMode();
    ASSERT_EQ(InitializeLibrary(), 0);
    ASSERT_EQ(g_graphics.deviceMode, DrawingMode::Direct3D);
    DEVMODEA mode = CurrentDisplayMode();
    EXPECT_EQ(mode.dmPelsWidth, 640u);
    EXPECT_EQ(mode.dmPelsHeight, 480u);
    // Without any size or depth set, full screen means 640 x 480 at 16 bits, which the log line
    // below names as R5G6B5.
    EXPECT_EQ(mode.dmBitsPerPel, 16u);
    EXPECT_TRUE(LogHasLine("画面のフォーマットは D3DFMT_R5G6B5 です"));
    TerminateLibrary();
    mode = CurrentDisplayMode();
    EXPECT_EQ(mode.dmPelsWidth, desktop.dmPelsWidth);
    EXPECT_EQ(mode.dmBitsPerPel, desktop.dmBitsPerPel);
}

TEST_F(LibraryStart, WithoutHardwareDrawingTheScreenIsASoftwareImage) {
    ChangeWindowMode(1);
    // Has to come before InitializeLibrary, since the choice is refused once the library runs.
    ASSERT_EQ(SetUseHardwareDrawing(0), 0);
    ASSERT_EQ(InitializeLibrary(), 0);
    EXPECT_EQ(g_graphics.deviceMode, DrawingMode::Software);
    EXPECT_EQ(g_graphics.direct3D, nullptr);
    EXPECT_FALSE(LogHasLineStartingWith("IDirect3D9 オブジェクトを取得します"));
    ASSERT_TRUE(IsMemImgValid(&g_graphics.screenImage));
    EXPECT_EQ(g_graphics.screenImage.width, 640);
    EXPECT_EQ(g_graphics.screenImage.base->formatIndex, MEMIMG_FORMAT_16);
    // In a 5-6-5 pixel the six green bits start at bit 5, so full green is 0x3F << 5 = 0x07E0.
    EXPECT_EQ(MakeDisplayColor(0, 255, 0), 0x07E0u);
    TerminateLibrary();
    EXPECT_FALSE(IsMemImgValid(&g_graphics.screenImage));
    // TearDown does not restore this setting, so the test does, and only after TerminateLibrary,
    // when changes are accepted again.
    SetUseHardwareDrawing(1);
}

TEST_F(LibraryStart, AFullScreenDeviceRefusedChangesTheDisplayItself) {
    RenderAdapterSettings adapter;
    GetRenderAdapterSettings(&adapter);
    // With the device refused the start still succeeds: it falls back to software drawing and sets
    // the display mode without Direct3D, as the log line and the mode read below show.
    adapter.refuseDevice = 1;
    SetRenderAdapterSettings(&adapter);
    SetScreenModeSettings(800, 600, 32, -1);
    ASSERT_EQ(InitializeLibrary(), 0);
    EXPECT_EQ(g_graphics.deviceMode, DrawingMode::Software);
    EXPECT_TRUE(LogHasLine("画面モードの変更処理を開始します 800 x 600  32 bit "));
    DEVMODEA mode = CurrentDisplayMode();
    EXPECT_EQ(mode.dmPelsWidth, 800u);
    EXPECT_EQ(mode.dmBitsPerPel, 32u);
    TerminateLibrary();
    EXPECT_NE(CurrentDisplayMode().dmPelsWidth, 800u);
}

TEST_F(LibraryStart, AFullScreenSizeTheDisplayLacksRunsInAWindow) {
    // 700 x 500 is not among the display's modes. The start then switches windowMode to 1 by
    // itself and keeps the requested size for the back buffer instead of failing.
    SetScreenModeSettings(700, 500, -1, -1);
    ASSERT_EQ(InitializeLibrary(), 0);
    EXPECT_EQ(g_system.settings.windowMode, 1);
    EXPECT_EQ(g_graphics.deviceMode, DrawingMode::Direct3D);
    D3DSURFACE_DESC back{};
    ASSERT_NE(g_graphics.backBuffer, nullptr);
    g_graphics.backBuffer->GetDesc(&back);
    EXPECT_EQ(back.Width, 700u);
    EXPECT_EQ(back.Height, 500u);
}

TEST_F(LibraryStart, A24BitScreenIsRefused) {
    ChangeWindowMode(1);
    SetScreenModeSettings(-1, -1, 24, -1);
    // The depth is refused even in a window, and the whole start fails with it, leaving graphics
    // uninitialised.
    EXPECT_EQ(InitializeLibrary(), -1);
    EXPECT_TRUE(LogHasLine("ＺＢライブラリは２４ビットカラーモードに対応していません"));
    EXPECT_EQ(g_graphics.initialised, 0);
}

TEST_F(LibraryStart, TheScreenSizeAndDepthSetBeforeTheStartShapeScreenAndWindow) {
    struct Refused {
        int width, height;
    };
    // One bad side is enough for a refusal: zero, negative, or above 8192.
    for (Refused r : {Refused{0, 480}, Refused{640, -1}, Refused{8193, 480}, Refused{640, 8193}})
        EXPECT_EQ(SetScreenSize(r.width, r.height), -1) << r.width << " x " << r.height;
    for (int depth : {0, 8, 24, 64}) EXPECT_EQ(SetScreenColorDepth(depth), -1) << depth;
    int width = 0, height = 0;
    GetScreenSize(&width, &height);
    EXPECT_EQ(width, 640) << "a refused size leaves the default";
    EXPECT_EQ(GetScreenColorDepth(), 16);

    ChangeWindowMode(1);
    ASSERT_EQ(SetScreenSize(800, 600), 0);
    ASSERT_EQ(SetScreenColorDepth(32), 0);
    ASSERT_EQ(InitializeLibrary(), 0);
    GetScreenSize(&width, &height);
    EXPECT_EQ(width, 800);
    EXPECT_EQ(height, 600);
    EXPECT_EQ(GetScreenColorDepth(), 32);
    // At 32 bits the top byte is set too, unlike a plain 24-bit white of 0x00FFFFFF.
    EXPECT_EQ(MakeDisplayColor(255, 255, 255), 0xFFFFFFFFu) << "a 32-bit screen";
    RECT client{};
    GetClientRect(GetMainWindowHandle(), &client);
    EXPECT_EQ(client.right - client.left, 800) << "the window's client area follows the screen";
    EXPECT_EQ(client.bottom - client.top, 600);
    D3DSURFACE_DESC back{};
    ASSERT_NE(g_graphics.backBuffer, nullptr);
    g_graphics.backBuffer->GetDesc(&back);
    EXPECT_EQ(back.Width, 800u);
    EXPECT_EQ(back.Height, 600u);

    // Both setters now fail, and the getters below must still report the values the library was
    // started with.
    EXPECT_EQ(SetScreenSize(1024, 768), -1) << "only before the start";
    EXPECT_EQ(SetScreenColorDepth(16), -1);
    GetScreenSize(&width, &height);
    EXPECT_EQ(width, 800);
    EXPECT_EQ(GetScreenColorDepth(), 32);
}

TEST_F(LibraryStart, AFullScreenOfTheSetSizeAndDepthTakesThatDisplayMode) {
    ASSERT_EQ(SetScreenSize(800, 600), 0);
    ASSERT_EQ(SetScreenColorDepth(32), 0);
    ASSERT_EQ(InitializeLibrary(), 0);
    DEVMODEA mode = CurrentDisplayMode();
    EXPECT_EQ(mode.dmPelsWidth, 800u);
    EXPECT_EQ(mode.dmPelsHeight, 600u);
    EXPECT_EQ(mode.dmBitsPerPel, 32u);
    // Rules out that the comparison below passes merely because both rates are zero.
    EXPECT_GT(GetDisplayRefreshRate(), 0);
    EXPECT_EQ(GetDisplayRefreshRate(), static_cast<int>(mode.dmDisplayFrequency));
}
}  // namespace zb
