// The device setup on the software renderer: which formats it picks and how
// it logs them for different adapters, the fall-back to the software mode
// for every way the Direct3D path can fail, the start failures that leave
// nothing behind, full screen, and the Z buffer's size.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/log.h"
#include "core/system_state.h"
#include "graphics/drawing_device.h"
#include "graphics/graphics_state.h"
#include "graphics/graphics_system.h"
#include "image/memimg.h"
#include "tests/graphics/graphics_harness.h"
#include "zblib.h"

namespace zb {
using namespace win32;
using namespace d3d9;
using namespace codec;

namespace {
// Appends after whatever the list already holds, so calls on the same list add up. The tests
// therefore start each case from reset adapter settings; a refusal left from an earlier case would
// otherwise still count.
void Refuse(RenderFormatList* list, std::initializer_list<D3DFORMAT> formats) {
    for (D3DFORMAT format : formats) list->formats[list->count++] = format;
}

// The lines from a start that gets its Direct3D device, in the order they are logged. The device
// line ends with the choice of vertex processing, so the success message follows as a line of its
// own.
const std::vector<std::string> DEVICE_OPENING = {
    "DirectDraw オブジェクトの取得を行います....  成功",
    "引き続き初期化処理... 初期化に成功しました",
    "IDirect3D9 オブジェクトを取得します.... 成功",
    "IDirect3DDevice9 オブジェクトを取得します.... ハードウエア頂点演算を使用します",
    "成功",
};

// One adapter and everything the setup should derive from it. The same choices are checked twice,
// as log text and as stored values, because the two can differ: a missing DXT format is logged as
// unusable while its slot holds a substitute.
struct FormatCase {
    const char* name;
    void (*configure)(RenderAdapterSettings* adapter);
    std::vector<std::string> lines;  // from the display format to the shader decision
    // Indexed by graph-format index, in the order of the log lines after the Z-buffer line: plain
    // 16 and 32 bit, alpha 16 and 32, alpha test 16 and 32, DXT1 to 5, then the drawing formats
    // for 16 bit, 32 bit and 32 bit with alpha.
    D3DFORMAT graph[GRAPH_FORMAT_COUNT];
    // The draw target equals the display format in each case here. The alpha-test format is the
    // entry of graph for the screen's depth, index 4 at 16 bit and index 5 at 32 bit.
    D3DFORMAT screenDrawTarget, screenAlphaTest;
    int colorDepth;
};

// The expected strings are the exact log text, whose spelling is not uniform: the drawing line
// writes D3DFMT_X1R5G5B5 as D_D3DFMT_R5G5B5, and D3DFMT_R5G6B5 appears there without the D_
// prefix. Compare with the graph values before changing either side.
const FormatCase FORMAT_CASES[] = {
    {"every format",
     [](RenderAdapterSettings* a) { a->displayFormat = D3DFMT_X8R8G8B8; },
     {
         "画面のフォーマットは D3DFMT_X8R8G8B8 です",
         "Ｚバッファのフォーマットは D3DFMT_D16 です",
         "16bit カラーフォーマットは D_D3DFMT_R5G6B5 です",
         "32bit カラーフォーマットは D_D3DFMT_X8R8G8B8 です",
         "アルファ付き 16bit カラーフォーマットは D_D3DFMT_A4R4G4B4 です",
         "アルファ付き 32bit カラーフォーマットは D_D3DFMT_A8R8G8B8 です",
         "アルファテスト用 16bit カラーフォーマットは D_D3DFMT_A1R5G5B5 です",
         "アルファテスト用 32bit カラーフォーマットは D_D3DFMT_A8R8G8B8 です",
         "ＤＸＴ１テクスチャフォーマットは D_D3DFMT_DXT1 です",
         "ＤＸＴ２テクスチャフォーマットは D_D3DFMT_DXT2 です",
         "ＤＸＴ３テクスチャフォーマットは D_D3DFMT_DXT3 です",
         "ＤＸＴ４テクスチャフォーマットは D_D3DFMT_DXT4 です",
         "ＤＸＴ５テクスチャフォーマットは D_D3DFMT_DXT5 です",
         "描画用 16bit カラーフォーマットは D_D3DFMT_R5G5B5 です",
         "描画用 32bit カラーフォーマットは D_D3DFMT_X8R8G8B8 です",
         "描画用アルファ付き 32bit カラーフォーマットは D_D3DFMT_A8R8G8B8 です",
         "Ｚバッファを作成します.... 成功",
         "プログラマブルシェーダーを使用しません",
     },
     {D3DFMT_R5G6B5, D3DFMT_X8R8G8B8, D3DFMT_A4R4G4B4, D3DFMT_A8R8G8B8, D3DFMT_A1R5G5B5, D3DFMT_A8R8G8B8, D3DFMT_DXT1,
      D3DFMT_DXT2, D3DFMT_DXT3, D3DFMT_DXT4, D3DFMT_DXT5, D3DFMT_X1R5G5B5, D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8},
     D3DFMT_X8R8G8B8,
     D3DFMT_A8R8G8B8,
     32},
    {"no X8R8G8B8 textures and no DXT",
     [](RenderAdapterSettings* a) {
         a->displayFormat = D3DFMT_X8R8G8B8;
         // Only textures are refused. The 32-bit texture slot drops to R5G6B5, while the 32-bit
         // drawing slot stays X8R8G8B8 because draw targets are checked against a list of their
         // own.
         Refuse(&a->refusedTextureFormats,
                {D3DFMT_X8R8G8B8, D3DFMT_DXT1, D3DFMT_DXT2, D3DFMT_DXT3, D3DFMT_DXT4, D3DFMT_DXT5});
     },
     {
         "画面のフォーマットは D3DFMT_X8R8G8B8 です",
         "Ｚバッファのフォーマットは D3DFMT_D16 です",
         "16bit カラーフォーマットは D_D3DFMT_R5G6B5 です",
         "32bit カラーフォーマットは D_D3DFMT_R5G6B5 です",
         "アルファ付き 16bit カラーフォーマットは D_D3DFMT_A4R4G4B4 です",
         "アルファ付き 32bit カラーフォーマットは D_D3DFMT_A8R8G8B8 です",
         "アルファテスト用 16bit カラーフォーマットは D_D3DFMT_A1R5G5B5 です",
         "アルファテスト用 32bit カラーフォーマットは D_D3DFMT_A8R8G8B8 です",
         "ＤＸＴ１テクスチャフォーマットは使えません",
         "ＤＸＴ２テクスチャフォーマットは使えません",
         "ＤＸＴ３テクスチャフォーマットは使えません",
         "ＤＸＴ４テクスチャフォーマットは使えません",
         "ＤＸＴ５テクスチャフォーマットは使えません",
         "描画用 16bit カラーフォーマットは D_D3DFMT_R5G5B5 です",
         "描画用 32bit カラーフォーマットは D_D3DFMT_X8R8G8B8 です",
         "描画用アルファ付き 32bit カラーフォーマットは D_D3DFMT_A8R8G8B8 です",
         "Ｚバッファを作成します.... 成功",
         "プログラマブルシェーダーを使用しません",
     },
     // Without DXT, DXT1 images go into the one-bit-alpha format and DXT2-5 into 32-bit alpha.
     {D3DFMT_R5G6B5, D3DFMT_R5G6B5, D3DFMT_A4R4G4B4, D3DFMT_A8R8G8B8, D3DFMT_A1R5G5B5, D3DFMT_A8R8G8B8, D3DFMT_A1R5G5B5,
      D3DFMT_A8R8G8B8, D3DFMT_A8R8G8B8, D3DFMT_A8R8G8B8, D3DFMT_A8R8G8B8, D3DFMT_X1R5G5B5, D3DFMT_X8R8G8B8,
      D3DFMT_A8R8G8B8},
     D3DFMT_X8R8G8B8,
     D3DFMT_A8R8G8B8,
     32},
    {"a 16-bit desktop, second choices for alpha and Z, no alpha draw target",
     [](RenderAdapterSettings* a) {
         a->displayFormat = D3DFMT_R5G6B5;
         // Each refusal forces one step down: R5G6B5 becomes X1R5G5B5, and both A4R4G4B4 and
         // A1R5G5B5 become A8R8G8B8. The 16-bit drawing slot still gets R5G6B5, since that format
         // is refused as a texture and not as a render target.
         Refuse(&a->refusedTextureFormats, {D3DFMT_R5G6B5, D3DFMT_A4R4G4B4, D3DFMT_A1R5G5B5});
         Refuse(&a->refusedDepthFormats, {D3DFMT_D16});
         // With both alpha formats refused, the last slot becomes D3DFMT_UNKNOWN and the log says
         // that none was found. This does not end the Direct3D path, unlike a missing 16-bit
         // texture or Z-buffer format.
         Refuse(&a->refusedRenderTargetFormats, {D3DFMT_A8R8G8B8, D3DFMT_A4R4G4B4});
     },
     {
         "画面のフォーマットは D3DFMT_R5G6B5 です",
         "Ｚバッファのフォーマットは D3DFMT_D24X8 です",
         "16bit カラーフォーマットは D_D3DFMT_X1R5G5B5 です",
         "32bit カラーフォーマットは D_D3DFMT_X8R8G8B8 です",
         "アルファ付き 16bit カラーフォーマットは D_D3DFMT_A8R8G8B8 です",
         "アルファ付き 32bit カラーフォーマットは D_D3DFMT_A8R8G8B8 です",
         "アルファテスト用 16bit カラーフォーマットは D_D3DFMT_A8R8G8B8 です",
         "アルファテスト用 32bit カラーフォーマットは D_D3DFMT_A8R8G8B8 です",
         "ＤＸＴ１テクスチャフォーマットは D_D3DFMT_DXT1 です",
         "ＤＸＴ２テクスチャフォーマットは D_D3DFMT_DXT2 です",
         "ＤＸＴ３テクスチャフォーマットは D_D3DFMT_DXT3 です",
         "ＤＸＴ４テクスチャフォーマットは D_D3DFMT_DXT4 です",
         "ＤＸＴ５テクスチャフォーマットは D_D3DFMT_DXT5 です",
         "描画用 16bit カラーフォーマットは D3DFMT_R5G6B5 です",
         "描画用 32bit カラーフォーマットは D_D3DFMT_X8R8G8B8 です",
         "使用できる描画用アルファ付き 32bit カラーフォーマットがありませんでした",
         "Ｚバッファを作成します.... 成功",
         "プログラマブルシェーダーを使用しません",
     },
     {D3DFMT_X1R5G5B5, D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8, D3DFMT_A8R8G8B8, D3DFMT_A8R8G8B8, D3DFMT_A8R8G8B8, D3DFMT_DXT1,
      D3DFMT_DXT2, D3DFMT_DXT3, D3DFMT_DXT4, D3DFMT_DXT5, D3DFMT_R5G6B5, D3DFMT_X8R8G8B8, D3DFMT_UNKNOWN},
     D3DFMT_R5G6B5,
     D3DFMT_A8R8G8B8,
     16},
};

// Adds nothing to the harness; it gives these tests a suite name of their own.
class DeviceSetup : public GraphicsHarness {};
}  // namespace

// Runs several complete starts inside one test, so the state that must be fresh for a start is
// renewed by hand: the adapter settings before each case, the graphics state and the log after it.
TEST_F(DeviceSetup, SelectsAndLogsFormatsForEachAdapter) {
    for (const FormatCase& c : FORMAT_CASES) {
        SCOPED_TRACE(c.name);
        ResetRenderAdapterSettings();
        // Refills the harness's copy with the reset values before configure edits it. In the other
        // order the case's own settings would be overwritten.
        GetRenderAdapterSettings(&Adapter());
        c.configure(&Adapter());
        ASSERT_EQ(Start(), 0);
        EXPECT_EQ(g_graphics.deviceMode, DrawingMode::Direct3D);
        EXPECT_TRUE(LogHasSequence(DEVICE_OPENING));
        // Only the prefix is compared; the rest of the line is left open.
        EXPECT_TRUE(LogHasLineStartingWith("Driver:"));
        EXPECT_TRUE(LogHasSequence(c.lines));
        for (int i = 0; i < GRAPH_FORMAT_COUNT; ++i)
            EXPECT_EQ(g_graphics.formats.graph[i], c.graph[i]) << "graph-format index " << i;
        EXPECT_EQ(g_graphics.formats.screenDrawTarget, c.screenDrawTarget);
        EXPECT_EQ(g_graphics.formats.screenAlphaTest, c.screenAlphaTest);
        // In a window the screen takes the desktop's depth.
        EXPECT_EQ(g_graphics.colorDepth, c.colorDepth);
        EXPECT_EQ(GetScreenColorDepth(), c.colorDepth);
        End();
        g_graphics = GraphicsState{};
        // A new log for the next case, so that its checks cannot be met by lines from this one.
        StartLog();
    }
}

// Changes one capability at a time away from its default and checks the value derived from it. The
// second start, on default settings, shows that the flags follow the adapter and are not
// constants.
TEST_F(DeviceSetup, RecordsTheDeviceCapabilities) {
    Adapter().maxTextureWidth = 4096;
    Adapter().maxTextureHeight = 1024;
    Adapter().textureCaps |= D3DPTEXTURECAPS_SQUAREONLY;
    Adapter().primitiveMiscCaps &= ~D3DPMISCCAPS_BLENDOP;
    ASSERT_EQ(Start(), 0);
    // One limit serves both directions, so the smaller side counts: 4096 x 1024 gives 1024.
    EXPECT_EQ(g_graphics.maxTextureSize, 1024);
    EXPECT_EQ(g_graphics.squareTexturesOnly, 1);
    EXPECT_EQ(g_graphics.blendOperationSupported, 0);
    EXPECT_EQ(g_graphics.shaderModel2Adapter, 0);
    EXPECT_EQ(g_graphics.stateCache.diffuseMaterialSource, 255u);
    EXPECT_NE(g_graphics.backBuffer, nullptr);
    EXPECT_NE(g_graphics.swapChain, nullptr);
    EXPECT_NE(GetDirectDrawObject(), nullptr);
    EXPECT_EQ(EnableDialogBoxMode(1), 0);
    End();
    EXPECT_EQ(GetDirectDrawObject(), nullptr);

    // A size of 0 counts as 256.
    g_graphics = GraphicsState{};
    Adapter() = RenderAdapterSettings{};
    // Only the width is 0. It is replaced before the two sides are compared, otherwise the smaller
    // side, and with it the limit, would be 0.
    Adapter().maxTextureWidth = 0;
    ASSERT_EQ(Start(), 0);
    EXPECT_EQ(g_graphics.maxTextureSize, 256);
    EXPECT_EQ(g_graphics.squareTexturesOnly, 0);
    EXPECT_EQ(g_graphics.blendOperationSupported, 1);
    End();
}

namespace {
// One way to lose the Direct3D path. The log lines show at which step it was lost, which the end
// state alone would not tell, as it is the same for every case apart from the screen's depth.
struct FallbackCase {
    const char* name;
    // May be null when noHardware alone causes the fall-back.
    void (*configure)(RenderAdapterSettings* adapter);
    int noHardware;
    std::vector<std::string> lines;
    int screenDepth;  // the window's depth once the device path had read the desktop, else the request
};

// In order of how far the device path gets. The first three cases stop before the desktop's format
// is read and keep the requested 16 bit; from the refused device on, the X8R8G8B8 desktop has been
// read and the software screen has 32 bit.
const FallbackCase FALLBACK_CASES[] = {
    {"hardware drawing switched off", nullptr, 1, {"引き続き初期化処理... 初期化に成功しました"}, 16},
    {"no Direct3DCreate9",
     [](RenderAdapterSettings* a) { a->hideCreateEntry = 1; },
     0,
     {"IDirect3D9 オブジェクトを取得します.... Direct3DCreate9 APIのアドレス取得に失敗しました"},
     16},
    {"no Direct3D object",
     [](RenderAdapterSettings* a) { a->refuseDirect3D = 1; },
     0,
     {"IDirect3D9 オブジェクトを取得します.... IDirect3D9 オブジェクトの取得に失敗しました"},
     16},
    {"device refused",
     [](RenderAdapterSettings* a) { a->refuseDevice = 1; },
     0,
     {"IDirect3DDevice9 オブジェクトを取得します.... Direct3DDevice9 の作成に失敗しました"},
     32},
    {"no vertex processing at all",
     [](RenderAdapterSettings* a) {
         // Refusing these two flags is expected to leave no device, although the hardware flag is
         // not among them.
         a->refusedVertexProcessing = D3DCREATE_SOFTWARE_VERTEXPROCESSING | D3DCREATE_MIXED_VERTEXPROCESSING;
     },
     0,
     {"IDirect3DDevice9 オブジェクトを取得します.... Direct3DDevice9 の作成に失敗しました"},
     32},
    {"no Z-buffer format",
     [](RenderAdapterSettings* a) {
         // All three have to go, because the setup moves on to another format when one is refused;
         // with D16 alone refused it takes D24X8.
         Refuse(&a->refusedDepthFormats, {D3DFMT_D16, D3DFMT_D24X8, D3DFMT_D32});
     },
     0,
     {"画面のフォーマットは D3DFMT_X8R8G8B8 です", "使用できる Zバッファフォーマットが見つかりませんでした"},
     32},
    {"no 16-bit texture format",
     [](RenderAdapterSettings* a) {
         // X1R5G5B5 is the second choice after R5G6B5, so refusing just one of them would still
         // give a device.
         Refuse(&a->refusedTextureFormats, {D3DFMT_R5G6B5, D3DFMT_X1R5G5B5});
     },
     0,
     {"Ｚバッファのフォーマットは D3DFMT_D16 です", "使用できる 16bit カラーフォーマットが見つかりませんでした"},
     32},
    {"no alpha texture format",
     [](RenderAdapterSettings* a) {
         // A8R8G8B8 steps in for both 16-bit alpha formats, so it must be refused along with them
         // for the search to come up empty.
         Refuse(&a->refusedTextureFormats, {D3DFMT_A1R5G5B5, D3DFMT_A8R8G8B8, D3DFMT_A4R4G4B4});
     },
     0,
     {"使用できるアルファ付き 16bit カラーフォーマットが見つかりませんでした"},
     32},
};
}  // namespace

// A failed device path must not fail the start: Start still returns 0, and the program draws into
// memory images instead.
TEST_F(DeviceSetup, FallsBackToTheSoftwareModeInAWindow) {
    for (const FallbackCase& c : FALLBACK_CASES) {
        SCOPED_TRACE(c.name);
        ResetRenderAdapterSettings();
        GetRenderAdapterSettings(&Adapter());
        // A 32-bit desktop differs from the requested 16 bit, so the screen's depth shows which of
        // the two was used. It is set before configure so that a case could still override it.
        Adapter().displayFormat = D3DFMT_X8R8G8B8;
        if (c.configure) c.configure(&Adapter());
        // Has to be set on every pass, since the state was replaced at the end of the previous
        // one, and before Start, which decides by it whether to try Direct3D at all.
        g_graphics.noHardware = c.noHardware;
        ASSERT_EQ(Start(), 0);
        EXPECT_TRUE(LogHasSequence(c.lines));
        EXPECT_EQ(g_graphics.initialised, 1);
        EXPECT_EQ(g_graphics.deviceMode, DrawingMode::Software);
        EXPECT_EQ(g_graphics.device, nullptr);
        EXPECT_EQ(g_graphics.direct3D, nullptr);
        EXPECT_EQ(g_graphics.depthStencil, nullptr);
        EXPECT_NE(g_graphics.directDraw, nullptr);  // the software flip waits for the blank through it
        // Only the DirectDraw object is alive: every object of the failed path went with it.
        EXPECT_EQ(GetRenderLiveObjectCount(), 1);
        EXPECT_EQ(LogHasLineStartingWith("画面モードの変更処理を開始します"), false) << "a window changes no mode";
        if (c.noHardware) {
            EXPECT_FALSE(LogHasLineStartingWith("IDirect3D9 オブジェクトを取得します"));
        }

        const MEMIMG& screen = g_graphics.screenImage;
        ASSERT_TRUE(IsMemImgValid(&screen));
        EXPECT_EQ(screen.width, 640);
        EXPECT_EQ(screen.height, 480);
        EXPECT_EQ(screen.base->formatIndex, c.screenDepth == 16 ? MEMIMG_FORMAT_16 : MEMIMG_FORMAT_32);
        // Drawing goes straight into the screen image, not into a copy of it.
        EXPECT_EQ(g_graphics.softwareTarget, &g_graphics.screenImage);
        // The work images must share the screen's pixel format, so a 32-bit screen needs 32-bit
        // work images too.
        for (const MEMIMG& work : g_graphics.workImages) {
            EXPECT_TRUE(IsMemImgValid(&work));
            EXPECT_EQ(work.base->formatIndex, screen.base->formatIndex);
        }
        End();
        // End frees the pixels but leaves the structure in place, so it can still be asked whether
        // it is valid. This has to come before the state is replaced.
        EXPECT_FALSE(IsMemImgValid(&g_graphics.screenImage));
        g_graphics = GraphicsState{};
        StartLog();
    }
}

// Uses a colour whose 16-bit value is easy to work out: red 31 << 11 is 0xF800, green is 0 and
// blue is 31, together 0xF81F. A 5-5-5 screen would give 0x7C1F, so the pixel layout is tested as
// well.
TEST_F(DeviceSetup, TheSoftwareScreenStartsInTheBackgroundColour) {
    g_system.settings.backgroundColorSet = 1;
    g_system.settings.backgroundRed = 255;
    g_system.settings.backgroundGreen = 0;
    g_system.settings.backgroundBlue = 255;
    // Without the device path the desktop is not read and the screen keeps 16 bit, which the
    // two-byte pixel read below relies on.
    g_graphics.noHardware = 1;
    ASSERT_EQ(Start(), 0);
    const MEMIMG& screen = g_graphics.screenImage;
    ASSERT_TRUE(IsMemImgValid(&screen));
    // The last row starts at pitch * 479. Its last pixel is at bytes 1278 and 1279, low byte
    // first. Checking the far corner shows that the fill reached the end of the image.
    const uint8_t* lastRow = screen.pixels + static_cast<size_t>(screen.base->pitch) * (screen.height - 1);
    EXPECT_EQ(lastRow[2 * (screen.width - 1)] | lastRow[2 * (screen.width - 1) + 1] << 8, 0xF81F);
    End();
    // These settings live in g_system, outside the graphics state, so they are put back here for
    // the tests that follow. Green was set to 0 above and needs no reset.
    g_system.settings.backgroundColorSet = 0;
    g_system.settings.backgroundRed = g_system.settings.backgroundBlue = 0;
}

namespace {
// A failure early enough that no drawing mode can run. Both modes need the renderer module and the
// DirectDraw object, so there is nothing to fall back to.
struct StartFailureCase {
    const char* name;
    void (*configure)(RenderAdapterSettings* adapter);
    const char* renderer;  // ZBLIB_RENDER for the case, null: as it is
    std::vector<std::string> lines;
};

const StartFailureCase START_FAILURE_CASES[] = {
    {"no renderer module", nullptr, "no-such-renderer", {"d3d9.dll の読み込みに失敗しました"}},
    {"no DirectDraw object",
     [](RenderAdapterSettings* a) { a->refuseDirectDraw = 1; },
     nullptr,
     {"DirectDraw オブジェクトの取得を行います....  オブジェクトの取得に失敗しました"}},
    {"DirectDraw object that will not initialise",
     [](RenderAdapterSettings* a) { a->refuseDirectDrawInitialize = 1; },
     nullptr,
     {"DirectDraw オブジェクトの取得を行います....  成功",
      "引き続き初期化処理... DirectDrawオブジェクトの初期化に失敗しました"}},
};
}  // namespace

// After a failed start End is not called: Start itself has to release whatever it had acquired.
// That is why the live object count is 0 here, against 1 after a fall-back.
TEST_F(DeviceSetup, StartFailsWithoutRendererOrDirectDraw) {
    const char* saved = getenv("ZBLIB_RENDER");
    // Copied at once, because setenv may invalidate the string that getenv returned.
    std::string savedRenderer = saved ? saved : "";
    for (const StartFailureCase& c : START_FAILURE_CASES) {
        SCOPED_TRACE(c.name);
        ResetRenderAdapterSettings();
        GetRenderAdapterSettings(&Adapter());
        if (c.configure) c.configure(&Adapter());
        if (c.renderer) setenv("ZBLIB_RENDER", c.renderer, 1);
        // EXPECT and not ASSERT: an ASSERT would leave the test here, with the case's renderer
        // still in the environment.
        EXPECT_EQ(Start(), -1);
        // Unset and empty are different states, so a variable that did not exist is removed again
        // and not set to an empty string.
        if (saved)
            setenv("ZBLIB_RENDER", savedRenderer.c_str(), 1);
        else
            unsetenv("ZBLIB_RENDER");
        EXPECT_TRUE(LogHasSequence(c.lines));
        EXPECT_FALSE(LogHasLineStartingWith("IDirect3D9 オブジェクトを取得します")) << "the software mode is not tried";
        EXPECT_EQ(g_graphics.initialised, 0);
        EXPECT_EQ(g_graphics.renderModule, nullptr);
        EXPECT_EQ(g_graphics.directDraw, nullptr);
        EXPECT_FALSE(IsMemImgValid(&g_graphics.screenImage));
        EXPECT_EQ(GetRenderLiveObjectCount(), 0);
        g_graphics = GraphicsState{};
        StartLog();
    }
}

// In full screen the back buffer follows the requested depth, 16 bit by default, and not the
// desktop's as in a window. The draw and alpha-test formats change with it.
TEST_F(DeviceSetup, FullScreenDeviceTakesA16BitBackBuffer) {
    UseWindowMode(0);
    ASSERT_EQ(Start(), 0);
    EXPECT_EQ(g_graphics.deviceMode, DrawingMode::Direct3D);
    EXPECT_TRUE(LogHasLine("画面のフォーマットは D3DFMT_R5G6B5 です"));
    EXPECT_TRUE(LogHasLine("描画用 16bit カラーフォーマットは D3DFMT_R5G6B5 です"));
    EXPECT_EQ(g_graphics.formats.screenDrawTarget, D3DFMT_R5G6B5);
    EXPECT_EQ(g_graphics.formats.screenAlphaTest, D3DFMT_A1R5G5B5);
    DEVMODEA mode{};
    // EnumDisplaySettingsA requires the structure's size to be filled in before the call.
    mode.dmSize = sizeof(mode);
    ASSERT_TRUE(EnumDisplaySettingsA(nullptr, ENUM_CURRENT_SETTINGS, &mode));
    EXPECT_EQ(mode.dmPelsWidth, 640u);
    EXPECT_EQ(mode.dmPelsHeight, 480u);
    EXPECT_EQ(mode.dmBitsPerPel, 16u);
    End();
}

// Without a device the software mode has to switch the display itself, and End has to undo it. The
// desktop's mode is read before Start so that there is something to compare with afterwards.
TEST_F(DeviceSetup, SoftwareModeChangesTheDisplayAtFullScreenAndRestoresIt) {
    UseWindowMode(0);
    DEVMODEA desktop{};
    desktop.dmSize = sizeof(desktop);
    ASSERT_TRUE(EnumDisplaySettingsA(nullptr, ENUM_CURRENT_SETTINGS, &desktop));
    SetScreenModeSettings(800, 600, 32, -1);
    // Refusing the device sends the start down the software path, where the messages about the
    // mode change come from.
    Adapter().refuseDevice = 1;
    ASSERT_EQ(Start(), 0);
    EXPECT_EQ(g_graphics.deviceMode, DrawingMode::Software);
    EXPECT_TRUE(LogHasSequence(
        {"画面モードの変更処理を開始します 800 x 600  32 bit ", "\t画面解像度を変更します... 成功しました"}));
    DEVMODEA mode{};
    mode.dmSize = sizeof(mode);
    ASSERT_TRUE(EnumDisplaySettingsA(nullptr, ENUM_CURRENT_SETTINGS, &mode));
    EXPECT_EQ(mode.dmPelsWidth, 800u);
    EXPECT_EQ(mode.dmPelsHeight, 600u);
    EXPECT_EQ(mode.dmBitsPerPel, 32u);
    EXPECT_EQ(g_graphics.screenImage.base->formatIndex, MEMIMG_FORMAT_32);
    End();
    ASSERT_TRUE(EnumDisplaySettingsA(nullptr, ENUM_CURRENT_SETTINGS, &mode));
    EXPECT_EQ(mode.dmPelsWidth, desktop.dmPelsWidth);
    EXPECT_EQ(mode.dmPelsHeight, desktop.dmPelsHeight);
    EXPECT_EQ(mode.dmBitsPerPel, desktop.dmBitsPerPel);
}

// Both paths turn down 24 bit, so no adapter refusal is needed: the device path logs the
// unsupported depth, then the software path announces the change and gives up.
TEST_F(DeviceSetup, FullScreenSoftwareModeRefusesADepthOtherThan16Or32) {
    UseWindowMode(0);
    // -1 keeps the default; the log below still shows 640 x 480.
    SetScreenModeSettings(-1, -1, 24, -1);
    EXPECT_EQ(Start(), -1);
    EXPECT_TRUE(
        LogHasLine("IDirect3DDevice9 オブジェクトを取得します.... 非対応のバックバッファービット深度が指定されました"));
    EXPECT_TRUE(LogHasLine("画面モードの変更処理を開始します 640 x 480  24 bit "));
    // The depth is rejected before the display is touched, so the line for the actual change must
    // be missing.
    EXPECT_FALSE(LogHasLineStartingWith("\t画面解像度を変更します"));
    EXPECT_EQ(g_graphics.initialised, 0);
    EXPECT_EQ(GetRenderLiveObjectCount(), 0);
}

// Here the depth is valid and the change is really attempted, so the failure comes one step later
// than for 24 bit. The start must still release everything, the renderer module included.
TEST_F(DeviceSetup, FullScreenSoftwareModeFailsForAModeTheDisplayLacks) {
    UseWindowMode(0);
    SetScreenModeSettings(700, 500, 16, -1);
    Adapter().refuseDevice = 1;
    EXPECT_EQ(Start(), -1);
    EXPECT_TRUE(LogHasSequence({"画面モードの変更処理を開始します 700 x 500  16 bit ",
                                "\t画面解像度を変更します... 画面モードの変更に失敗しました"}));
    EXPECT_EQ(GetRenderLiveObjectCount(), 0);
    EXPECT_EQ(g_graphics.renderModule, nullptr);
}

// The request and the real screen differ here: GetScreenMode reports the 320 x 240 asked for,
// while GetScreenSize, the display mode and the screen image are all 640 x 480.
TEST_F(DeviceSetup, FullScreen320x240IsDrawnOn640x480) {
    UseWindowMode(0);
    SetScreenModeSettings(320, 240, -1, -1);
    Adapter().refuseDevice = 1;
    ASSERT_EQ(Start(), 0);
    EXPECT_EQ(g_graphics.emulated320x240, 1);
    int width = 0, height = 0, depth = 0;
    GetScreenSize(&width, &height);
    EXPECT_EQ(width, 640);
    EXPECT_EQ(height, 480);
    GetScreenMode(&width, &height, &depth);
    EXPECT_EQ(width, 320);
    EXPECT_EQ(height, 240);
    EXPECT_EQ(depth, 16);
    EXPECT_TRUE(LogHasLine("画面モードの変更処理を開始します 640 x 480  16 bit "));
    EXPECT_EQ(g_graphics.screenImage.width, 640);
    End();
}

// Each side is rounded up by itself: 800 becomes 1024 and 600 becomes 1024. The back buffer keeps
// its exact 800 x 600.
TEST_F(DeviceSetup, ZBufferCoversTheScreenInPowersOfTwo) {
    SetScreenModeSettings(800, 600, -1, -1);
    ASSERT_EQ(Start(), 0);
    ASSERT_NE(g_graphics.depthStencil, nullptr);
    EXPECT_EQ(g_graphics.depthStencilWidth, 1024);
    EXPECT_EQ(g_graphics.depthStencilHeight, 1024);
    D3DSURFACE_DESC description{};
    ASSERT_EQ(g_graphics.depthStencil->GetDesc(&description), D3D_OK);
    EXPECT_EQ(description.Width, 1024u);
    EXPECT_EQ(description.Height, 1024u);
    EXPECT_EQ(description.Format, D3DFMT_D16);
    IDirect3DSurface9* current = nullptr;
    ASSERT_EQ(g_graphics.device->GetDepthStencilSurface(&current), D3D_OK);
    EXPECT_EQ(current, g_graphics.depthStencil);
    // GetDepthStencilSurface adds a reference. Without this Release the surface would outlive End.
    current->Release();
    D3DSURFACE_DESC back{};
    g_graphics.backBuffer->GetDesc(&back);
    EXPECT_EQ(back.Width, 800u);
    EXPECT_EQ(back.Height, 600u);
    End();
}

// The result is the smallest power of two not below the value. An exact power stays as it is
// (1024), one more doubles it (1025 gives 2048), and zero or a negative value gives 1.
TEST(DrawingDevice, NextPowerOfTwo) {
    const struct {
        int value, expected;
    } cases[] = {{-5, 1},    {0, 1},      {1, 1},      {2, 2},       {3, 4},
                 {480, 512}, {600, 1024}, {640, 1024}, {1024, 1024}, {1025, 2048}};
    for (const auto& c : cases) EXPECT_EQ(NextPowerOfTwo(c.value), c.expected) << c.value;
}

#ifdef _WIN32
// The system's Direct3D draws into real windows only: on the suite's headless windows the d3d9 back end makes
// no device (or, without a display, no Direct3D object), and the start goes on in software mode, leaving no
// object of the back end behind.
TEST_F(DeviceSetup, SystemDirect3DWithoutASystemWindowFallsBackToSoftwareMode) {
    const char* saved = getenv("ZBLIB_RENDER");
    std::string savedRenderer = saved ? saved : "";
    setenv("ZBLIB_RENDER", "d3d9", 1);
    // The result is kept and checked only after the environment is restored, because a failing
    // ASSERT would leave the test at once.
    int started = Start();
    if (saved)
        setenv("ZBLIB_RENDER", savedRenderer.c_str(), 1);
    else
        unsetenv("ZBLIB_RENDER");
    ASSERT_EQ(started, 0);
    EXPECT_EQ(g_graphics.deviceMode, DrawingMode::Software);
    EXPECT_TRUE(LogHasLineStartingWith("IDirect3D9 オブジェクトを取得します"));
    EXPECT_TRUE(IsMemImgValid(&g_graphics.screenImage));
    End();
    EXPECT_EQ(GetRenderLiveObjectCount(), 0);
}
#endif

}  // namespace zb
