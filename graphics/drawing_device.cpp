// The device objects in the order the start makes them, each step logging
// what it tries and how it went. Any failure on the Direct3D path leaves the
// library in the software mode rather than failing the start; only a missing
// renderer module or DirectDraw object (needed by both modes) fails it.
#include "graphics/drawing_device.h"

#include "core/hooks.h"
#include "core/log.h"
#include "graphics/display_modes.h"
#include "graphics/format_selection.h"
#include "graphics/graphics_parts.h"
#include "graphics/graphics_state.h"
#include "graphics/shader_pack.h"
#include "zblib.h"

namespace zb {
using namespace win32;
using namespace d3d9;
using namespace codec;

namespace {
// Builds and tears down the DirectDraw and Direct3D objects kept in g_graphics. OpenDrawingDevice
// drives it: the renderer module and DirectDraw come first, then the Direct3D object, the device
// and the depth buffer, each relying on the one before. Creating the device also records its
// capabilities and the display format, which the choice of surface formats and other graphics code
// build on. The creating steps release an older object before making a new one, so they can run
// again. CloseDrawingDevice undoes the work in reverse, freeing the module last.
template <typename T>
void ReleaseObject(T*& object) {
    if (object) object->Release();
    object = nullptr;
}

// Everything the Direct3D path made, so that a failure part-way through leaves nothing behind.
void ReleaseDirect3DPath() {
    // Surfaces and the swap chain go before the device, and the device before the Direct3D object
    // that made it. Every pointer ends up null, so a second call does nothing.
    ReleaseObject(g_graphics.depthStencil);
    g_graphics.depthStencilWidth = 0;
    g_graphics.depthStencilHeight = 0;
    ReleaseObject(g_graphics.subBackBuffer);
    ReleaseObject(g_graphics.backBuffer);
    ReleaseObject(g_graphics.swapChain);
    ReleaseObject(g_graphics.device);
    ReleaseObject(g_graphics.direct3D);
}

// The low word of a shader version holds the major number in its high byte and the minor in its
// low byte. 0xFFFE0200 is vertex shader 2.0 and passes; 0xFFFF0104 is pixel shader 1.4 and does
// not.
bool ShaderVersionAtLeast2(uint32_t version) { return (version & 0xFFFF) >= 0x0200; }

int DepthOfFormat(D3DFORMAT format, int otherwise) {
    switch (format) {
        case D3DFMT_X8R8G8B8: return 32;
        case D3DFMT_R5G6B5:
        case D3DFMT_X1R5G5B5:
        case D3DFMT_A1R5G5B5: return 16;
        default: return otherwise;
    }
}

// The presentation parameters of the device: 0, or -1 for a full-screen depth the back buffer cannot have.
int FillPresentParameters(D3DPRESENT_PARAMETERS* parameters) {
    *parameters = {};
    parameters->BackBufferWidth = static_cast<uint32_t>(g_graphics.screenWidth);
    parameters->BackBufferHeight = static_cast<uint32_t>(g_graphics.screenHeight);
    parameters->BackBufferCount = 1;
    parameters->MultiSampleType = D3DMULTISAMPLE_NONE;
    parameters->EnableAutoDepthStencil = 0;
    // The lockable back buffer is also what Direct3D asks for before it allows the dialog box mode
    // that EnableDialogBoxMode turns on.
    parameters->Flags = D3DPRESENTFLAG_LOCKABLE_BACKBUFFER;
    // The copy effect lets Present take source and destination rectangles, which the flip needs
    // for scaled windows and the doubled 320 x 240 picture. It permits only one back buffer.
    parameters->SwapEffect = D3DSWAPEFFECT_COPY;
    parameters->hDeviceWindow = MainWindowHandle();
    parameters->PresentationInterval =
        g_graphics.noVerticalSyncWait ? D3DPRESENT_INTERVAL_IMMEDIATE : D3DPRESENT_INTERVAL_ONE;
    if (IsWindowMode()) {
        // A window shows the desktop's format, so the screen takes the desktop's depth.
        D3DDISPLAYMODE desktop{};
        g_graphics.direct3D->GetAdapterDisplayMode(D3DADAPTER_DEFAULT, &desktop);
        parameters->Windowed = 1;
        parameters->BackBufferFormat = desktop.Format;
        // A desktop format that DepthOfFormat does not know leaves the requested depth unchanged.
        g_graphics.colorDepth = DepthOfFormat(desktop.Format, g_graphics.colorDepth);
        return 0;
    }
    parameters->Windowed = 0;
    parameters->FullScreen_RefreshRateInHz = static_cast<uint32_t>(g_graphics.refreshRate);
    // R5G6B5 is preferred, but some adapters list no full-screen mode for it, and then X1R5G5B5 is
    // used.
    if (g_graphics.colorDepth == 16) {
        parameters->BackBufferFormat = g_graphics.direct3D->GetAdapterModeCount(D3DADAPTER_DEFAULT, D3DFMT_R5G6B5)
                                           ? D3DFMT_R5G6B5
                                           : D3DFMT_X1R5G5B5;
    } else if (g_graphics.colorDepth == 32) {
        parameters->BackBufferFormat = D3DFMT_X8R8G8B8;
    } else {
        return WriteLog("非対応のバックバッファービット深度が指定されました\n");
    }
    return 0;
}

// Creates the device: hardware vertex processing first when the adapter has shader model 2, then software.
int CreateDeviceWithVertexProcessing(D3DPRESENT_PARAMETERS* parameters) {
    D3DCAPS9 adapterCaps{};
    g_graphics.direct3D->GetDeviceCaps(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, &adapterCaps);
    g_graphics.shaderModel2Adapter =
        ShaderVersionAtLeast2(adapterCaps.VertexShaderVersion) && ShaderVersionAtLeast2(adapterCaps.PixelShaderVersion);
    // Without this flag Direct3D 9 switches the calling thread's floating point unit to single
    // precision, which changes the results of the program's own double calculations.
    uint32_t fpu = g_graphics.preserveFpu ? D3DCREATE_FPU_PRESERVE : 0;
    uint32_t first =
        g_graphics.shaderModel2Adapter ? D3DCREATE_MIXED_VERTEXPROCESSING : D3DCREATE_SOFTWARE_VERTEXPROCESSING;
    HWND window = MainWindowHandle();
    if (g_graphics.direct3D->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window, first | fpu, parameters,
                                          &g_graphics.device) == D3D_OK) {
        WriteLog("ハードウエア頂点演算を使用します\n");
        return 0;
    }
    g_graphics.device = nullptr;
    // Cleared so that RecordDeviceCaps reports no version 2 shaders for a device made by the
    // second attempt, whatever its caps say.
    g_graphics.shaderModel2Adapter = 0;
    if (g_graphics.direct3D->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window,
                                          D3DCREATE_SOFTWARE_VERTEXPROCESSING | fpu, parameters,
                                          &g_graphics.device) == D3D_OK) {
        WriteLog("ソフトウエア頂点演算を使用します\n");
        return 0;
    }
    g_graphics.device = nullptr;
    return WriteLog("Direct3DDevice9 の作成に失敗しました\n");
}

// A few cleared frames so the window shows the background at once.
int ClearFirstFramesAndTakeBackBuffer() {
    IDirect3DDevice9* device = g_graphics.device;
    D3DCOLOR background = BackgroundColorXrgb();
    // Four clears but only three presents: the last cleared frame stays in the back buffer as the
    // starting picture for drawing.
    for (int i = 0; i < 4; ++i) {
        device->Clear(0, nullptr, D3DCLEAR_TARGET, background, 1.0f, 0);
        if (i < 3) device->Present(nullptr, nullptr, MainWindowHandle(), nullptr);
    }
    // Both calls add a reference, which ReleaseDirect3DPath gives back. If either fails, both
    // pointers are reset here, and the device itself is released by OpenDrawingDevice.
    if (device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &g_graphics.backBuffer) != D3D_OK ||
        device->GetSwapChain(0, &g_graphics.swapChain) != D3D_OK) {
        ReleaseObject(g_graphics.backBuffer);
        ReleaseObject(g_graphics.swapChain);
        return WriteLog("Direct3DDevice9 の作成に失敗しました\n");
    }
    return 0;
}

// What the rest of the subsystem needs to know about the device.
void RecordDeviceCaps() {
    D3DCAPS9& caps = g_graphics.deviceCaps;
    caps = {};
    g_graphics.device->GetDeviceCaps(&caps);
    // Shader support needs both the adapter check made before creation and the caps of the device
    // actually created.
    g_graphics.vertexShader2 = g_graphics.shaderModel2Adapter && ShaderVersionAtLeast2(caps.VertexShaderVersion);
    g_graphics.pixelShader2 = g_graphics.shaderModel2Adapter && ShaderVersionAtLeast2(caps.PixelShaderVersion);
    g_graphics.blendOperationSupported = (caps.PrimitiveMiscCaps & D3DPMISCCAPS_BLENDOP) != 0;
    int width = caps.MaxTextureWidth ? static_cast<int>(caps.MaxTextureWidth) : 256;
    int height = caps.MaxTextureHeight ? static_cast<int>(caps.MaxTextureHeight) : 256;
    // The smaller side counts, so a limit of 4096 x 2048 becomes 2048 and a square of that size is
    // possible either way. A reported zero is replaced by 256.
    g_graphics.maxTextureSize = width < height ? width : height;
    g_graphics.squareTexturesOnly = (caps.TextureCaps & D3DPTEXTURECAPS_SQUAREONLY) != 0;
    g_graphics.stateCache.diffuseMaterialSource = 255;
    g_graphics.stateCache.specularMaterialSource = 255;
}

// Logs the adapter's identity and the back buffer's format.
void LogAdapterAndDisplayFormat() {
    D3DADAPTER_IDENTIFIER9 identifier{};
    g_graphics.direct3D->GetAdapterIdentifier(D3DADAPTER_DEFAULT, 0, &identifier);
    // Forces a terminator into both fixed-size arrays before they are logged as strings.
    identifier.Driver[sizeof(identifier.Driver) - 1] = 0;
    identifier.Description[sizeof(identifier.Description) - 1] = 0;
    WriteLogFormat("Driver:%s  Description:%s", identifier.Driver, identifier.Description);

    D3DSURFACE_DESC description{};
    g_graphics.backBuffer->GetDesc(&description);
    // Taken from the real back buffer instead of the requested parameters. The sub back buffer is
    // later made in this format, so the two can be copied into each other.
    g_graphics.formats.display = description.Format;
    if (const char* name = DisplayFormatName(description.Format)) {
        WriteLogFormat("画面のフォーマットは %s です", name);
    } else {
        // Kept as it is: selection goes on and the device decides what it can make with it.
        WriteLogFormat("バックバッファが対応していないフォーマット %d です", static_cast<int>(description.Format));
        WriteLogFormat("画面のフォーマットは %u です", static_cast<unsigned>(description.Format));
    }
}
}  // namespace

int NextPowerOfTwo(int value) {
    // Values of 1 or less give 1, and 640 gives 1024. The limit of 1 << 30 stops the shift before
    // it would overflow an int.
    int power = 1;
    while (power < value && power < (1 << 30)) power <<= 1;
    return power;
}

// ---------------------------------------------------------------- the objects
int AcquireDirectDrawObject() {
    ReleaseObject(g_graphics.directDraw);
    WriteLog("DirectDraw オブジェクトの取得を行います....  ");
    if (CreateDirectDrawObject(&g_graphics.directDraw) < 0 || !g_graphics.directDraw) {
        g_graphics.directDraw = nullptr;
        return WriteLog("オブジェクトの取得に失敗しました\n");
    }
    WriteLog("成功\n");
    WriteLog("引き続き初期化処理... ");
    // An object that cannot be initialised is released at once, so directDraw is either usable or
    // null.
    if (g_graphics.directDraw->Initialize(nullptr) < 0) {
        ReleaseObject(g_graphics.directDraw);
        return WriteLog("DirectDrawオブジェクトの初期化に失敗しました\n");
    }
    WriteLog("初期化に成功しました\n");
    g_graphics.directDraw->SetCooperativeLevel(MainWindowHandle(),
                                               DDSCL_NORMAL | (g_graphics.preserveFpu ? DDSCL_FPUPRESERVE : 0));
    return 0;
}

int AcquireDirect3DObject() {
    ReleaseObject(g_graphics.direct3D);
    WriteLog("IDirect3D9 オブジェクトを取得します.... ");
    // The entry point is looked up in the module loaded by OpenDrawingDevice, so renderModule must
    // be set before this runs.
    auto create =
        reinterpret_cast<Direct3DCreate9Function>(GetRenderModuleProc(g_graphics.renderModule, "Direct3DCreate9"));
    if (!create) return WriteLog("Direct3DCreate9 APIのアドレス取得に失敗しました\n");
    // Direct3DCreate9 returns null when the runtime does not support the requested SDK version.
    g_graphics.direct3D = create(D3D_SDK_VERSION);
    if (!g_graphics.direct3D) return WriteLog("IDirect3D9 オブジェクトの取得に失敗しました\n");
    WriteLog("成功\n");
    return 0;
}

int CreateDrawingDevice() {
    // These belong to the old device, so they are released before it.
    ReleaseObject(g_graphics.backBuffer);
    ReleaseObject(g_graphics.swapChain);
    ReleaseObject(g_graphics.device);
    WriteLog("IDirect3DDevice9 オブジェクトを取得します.... ");
    D3DPRESENT_PARAMETERS parameters;
    if (FillPresentParameters(&parameters) != 0) return -1;
    if (CreateDeviceWithVertexProcessing(&parameters) != 0) return -1;

    // A new device starts with Direct3D's default states, so nothing remembered about the previous
    // one holds any more.
    ResetDeviceStateCacheCore();
    g_graphics.device->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
    if (ClearFirstFramesAndTakeBackBuffer() != 0) return -1;
    WriteLog("成功\n");

    // The order matters: the caps need the device, the logging step stores the display format from
    // the back buffer, and the surface formats are chosen last.
    RecordDeviceCaps();
    LogAdapterAndDisplayFormat();
    return SelectSurfaceFormats();
}

int CreateZBuffer() {
    ReleaseObject(g_graphics.depthStencil);
    WriteLog("Ｚバッファを作成します.... ");
    // Powers of two, so that every draw target up to the screen's size can share it.
    int width = NextPowerOfTwo(g_graphics.screenWidth);
    // A 640 x 480 screen gets a 1024 x 512 depth buffer. Direct3D 9 requires the depth buffer to
    // be at least as large as the render target.
    int height = NextPowerOfTwo(g_graphics.screenHeight);
    if (g_graphics.device->CreateDepthStencilSurface(static_cast<uint32_t>(width), static_cast<uint32_t>(height),
                                                     g_graphics.formats.zBuffer, D3DMULTISAMPLE_NONE, 0, 1,
                                                     &g_graphics.depthStencil, nullptr) != D3D_OK) {
        g_graphics.depthStencil = nullptr;
        return WriteLog("Ｚバッファの作成に失敗しました\n");
    }
    g_graphics.depthStencilWidth = width;
    g_graphics.depthStencilHeight = height;
    // It must be attached before the clear, which acts on the current depth buffer. 1.0 is the
    // farthest depth, so anything drawn next passes the test.
    g_graphics.device->SetDepthStencilSurface(g_graphics.depthStencil);
    g_graphics.device->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
    WriteLog("成功\n");
    return 0;
}

// ---------------------------------------------------------------- open and close
int OpenDrawingDevice() {
    g_graphics.renderModule = LoadRenderModule("d3d9.dll");
    if (!g_graphics.renderModule) return WriteLog("d3d9.dll の読み込みに失敗しました\n");
    if (AcquireDirectDrawObject() != 0) {
        FreeRenderModule(g_graphics.renderModule);
        g_graphics.renderModule = nullptr;
        return -1;
    }

    // Software is assumed until the whole Direct3D chain has succeeded, so a failure at any step
    // needs no correction of the mode.
    g_graphics.deviceMode = DrawingMode::Software;
    if (!g_graphics.noHardware) {
        // The short circuit stops at the first failure, as each step uses what the one before it
        // made.
        if (AcquireDirect3DObject() == 0 && CreateDrawingDevice() == 0 && CreateZBuffer() == 0) {
            g_graphics.deviceMode = DrawingMode::Direct3D;
            RunShaderCheck();
            if (g_graphics.shadersInUse) CreateVertexDeclarations();
            return 0;
        }
        ReleaseDirect3DPath();
    }

    // Only full screen needs the display mode changed for software drawing; a window lives with
    // the desktop as it is.
    if (IsWindowMode()) return 0;
    return ChangeDisplayForSoftwareMode();
}

int CloseDrawingDevice() {
    ReleaseSoftwareImagingDeviceResources();
    if (g_graphics.device) {
        // The shaders are unbound while the device still exists, so it holds no reference to them
        // when they are released below.
        g_graphics.device->SetVertexShader(nullptr);
        g_graphics.device->SetPixelShader(nullptr);
    }
    // The cached pointers are cleared before the objects behind them go, so no later comparison
    // can match a dead shader or declaration.
    g_graphics.stateCache.vertexShader = nullptr;
    g_graphics.stateCache.pixelShader = nullptr;
    g_graphics.stateCache.vertexDeclaration = nullptr;
    ReleaseVertexDeclarations();
    ReleaseShaderObjects();
    if (g_graphics.deviceMode == DrawingMode::Software) RestoreDisplayForSoftwareMode();
    ReleaseDirect3DPath();
    ReleaseObject(g_graphics.directDraw);
    // The code behind the Direct3D objects lives in this module, so it may be unloaded only after
    // the last of them has been released.
    if (g_graphics.renderModule) FreeRenderModule(g_graphics.renderModule);
    g_graphics.renderModule = nullptr;
    FreeDisplayModeList();
    return 0;
}

}  // namespace zb

using namespace zb;

// ---------------------------------------------------------------- public functions of the device
IDirectDraw7* GetDirectDrawObject() { return g_graphics.directDraw; }

int EnableDialogBoxMode(int flag) {
    if (g_graphics.deviceMode == DrawingMode::Software || !g_graphics.device) return 0;
    // The mode is switched off first in every case, so a zero flag simply ends here and a repeated
    // enable starts from the off state.
    g_graphics.device->SetDialogBoxMode(0);
    if (flag) g_graphics.device->SetDialogBoxMode(1);
    return 0;
}
